#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_fixture.h"

namespace {

FixtureStageRow board(int width, int height, int bombs) {
    FixtureStageRow r;
    r.width = width;
    r.height = height;
    r.bombs = bombs;
    return r;
}

// On a 10 × 10 board of 10 bombs: a wall of bombs down column 8 keeps
// column 9 closed after a flood from the left.
std::vector<int> wall_down_column_8() { return {8, 18, 28, 38, 48, 58, 68, 78, 88, 98}; }

int open_cells(const StageScene* s) {
    return static_cast<int>(std::count(s->cells, s->cells + s->width * s->height, kCellOpen));
}

}  // namespace

// Which board action each button sequence makes under the two click methods.
// 6 × 6 board with bombs at 14 and 15, both flagged, and cell 8 open beside
// them: cell 0 is the target of open and flag, cell 8 of the chord, which
// opens cell 9.
TEST(Board, ClickMethodTable) {
    enum Action { kNone, kOpen, kFlag, kChord };
    struct Case {
        int method;
        int target;
        std::vector<int> buttons;  // bits per frame: 1 left, 2 right
        Action on_last;            // what the last frame does
        const char* what;
    };
    const Case cases[] = {
        {kClickOnRelease, 0, {1}, kNone, "UP: a left press does nothing"},
        {kClickOnRelease, 0, {1, 0}, kOpen, "UP: the release opens"},
        {kClickOnPress, 0, {1}, kOpen, "DOWN: the press opens"},
        {kClickOnPress, 0, {1, 0}, kNone, "DOWN: the release does nothing"},
        {kClickOnRelease, 0, {2}, kFlag, "UP: a right press flags"},
        {kClickOnPress, 0, {2}, kFlag, "DOWN: a right press flags"},
        {kClickOnRelease, 0, {1, 3}, kFlag, "UP: right pressed while left held flags"},
        {kClickOnRelease, 0, {1, 3, 1}, kNone, "UP: right released while left held never opens"},
        {kClickOnRelease, 8, {1, 3, 1}, kChord, "UP: right released while left held chords"},
        {kClickOnRelease, 8, {3, 2}, kChord, "UP: left released while right held chords"},
        {kClickOnPress, 8, {1, 3}, kChord, "DOWN: both held chords"},
        {kClickOnPress, 0, {3}, kNone, "DOWN: both held over a closed cell do nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageFixture f;
        f.write_stages({board(6, 6, 2)});
        g_system->click_method = c.method;
        StageScene* s = f.start();
        s->cells[14] = s->cells[15] = kCellBomb;
        s->flags[14] = s->flags[15] = 1;
        s->cells[8] = kCellOpen;
        s->open_count = 1;
        s->bombs_placed = 1;
        s->clock_ms = time_now_ms();
        f.mouse_to_cell(c.target);
        for (size_t i = 0; i + 1 < c.buttons.size(); ++i) {
            f.buttons(c.buttons[i]);
            f.frame();
        }
        int cell0 = s->cells[0], flag0 = s->flags[0], cell9 = s->cells[9];
        f.buttons(c.buttons.back());
        f.frame();
        Action did = kNone;
        if (c.target == 8) {
            if (s->cells[9] != cell9) did = kChord;
        } else {
            if (s->cells[0] != cell0) did = kOpen;
            if (s->flags[0] != flag0) did = kFlag;
        }
        EXPECT_EQ(c.on_last, did);
    }
}

// The first opening click lays bombs anywhere but on the clicked cell and the
// eight indices around it, taken as plain index arithmetic.
TEST(Board, BombsKeepClearOfTheFirstClick) {
    struct Case {
        int click;
        std::set<int> kept;
        const char* what;
    };
    // 6 × 6: a corner keeps five cells (and the last cell of its row), the
    // left edge keeps the last cells of the rows above and of its own.
    const Case cases[] = {
        {0, {0, 1, 5, 6, 7}, "corner"},
        {12, {5, 6, 7, 11, 12, 13, 17, 18, 19}, "left edge"},
        {14, {7, 8, 9, 13, 14, 15, 19, 20, 21}, "middle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageFixture f;
        f.write_stages({board(6, 6, 27)});
        StageScene* s = f.start();
        std::vector<int> draws;
        for (int i = 0; i < 36; ++i) draws.push_back(i);
        f.script_bombs(draws);
        f.left_click_cell(c.click);
        std::vector<int> expected;
        for (int i = 0; i < 36 && static_cast<int>(expected.size()) < 27; ++i)
            if (!c.kept.count(i)) expected.push_back(i);
        std::vector<int> laid;
        for (int i = 0; i < 36; ++i)
            if (s->cells[i] == kCellBomb) laid.push_back(i);
        EXPECT_EQ(expected, laid);
        for (int k : c.kept) EXPECT_NE(kCellBomb, s->cells[k]) << k;
    }
}

// The flood opens depth first in the order NW, N, NE, W, E, SW, S, SE.
TEST(Board, FloodFillOrder) {
    StageFixture f;
    f.write_stages({board(4, 3, 1)});
    StageScene* s = f.start();
    f.script_bombs({11});
    f.left_click_cell(0);
    const std::vector<int> order{0, 1, 2, 3, 6, 7, 5, 4, 8, 9, 10};
    EXPECT_EQ(order, board_last_opened());
    EXPECT_EQ(11, s->open_count);
    // Every safe cell is open, so the stage is cleared at once.
    EXPECT_EQ(kStageCleared, s->phase);
    EXPECT_EQ(1, s->cutin_frame);
}

TEST(Board, FirstClickOnAFlagLaysBombsButOpensNothing) {
    StageFixture f;
    f.write_stages({board(6, 6, 3)});
    StageScene* s = f.start();
    f.right_click_cell(14);
    EXPECT_EQ(1, s->flags[14]);
    EXPECT_EQ(1, s->flag_count);
    EXPECT_EQ(0, s->no_flag_placed);
    EXPECT_EQ(0, s->pending_attack);  // no charge before the bombs
    f.script_bombs({0, 1, 2});
    f.left_click_cell(14);
    EXPECT_EQ(1, s->bombs_placed);
    EXPECT_EQ(time_now_ms(), s->clock_ms);
    EXPECT_EQ(0, open_cells(s));
}

// Removing a flag once the bombs lie costs a tenth of the maximum hit points,
// truncated toward zero; reaching 0 fails the stage by hit points.
TEST(Board, FlagPenalty) {
    struct Case {
        int before, after;
        bool fails;
    };
    const Case cases[] = {{56, 1, false}, {55, 0, true}, {20, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        StageFixture f;
        g_save->experience = 600;  // level 2: 545 hit points
        f.write_stages({board(10, 10, 10)});
        StageScene* s = f.start();
        ASSERT_EQ(545, s->battle->player.hp);
        f.script_bombs(wall_down_column_8());
        f.left_click_cell(0);
        ASSERT_EQ(1, s->bombs_placed);
        f.frames(60);  // let the combo of the opening run out
        g_save->best_combo = 0;
        s->battle->player.current_hp = c.before;
        f.right_click_cell(99);
        EXPECT_EQ(1, s->flags[99]);
        s->combo = 3;
        headless_clear_sound_events();
        f.right_click_cell(99);
        EXPECT_EQ(0, s->flags[99]);
        EXPECT_EQ(c.after, s->battle->player.current_hp);
        EXPECT_EQ(c.fails ? kStageFailed : kStagePlaying, s->phase);
        EXPECT_EQ(c.fails ? 1 : 0, s->killed_by_hp);
        if (c.fails) {
            EXPECT_EQ(-1, s->exploded_cell);
            EXPECT_EQ(100000, s->clock_ms);
        }
        EXPECT_EQ(0, s->no_flag_removed);
        EXPECT_EQ(0, s->no_damage_taken);
        EXPECT_EQ(3, g_save->best_combo);
        bool strike_sound = false;
        for (const auto& e : headless_sound_events())
            strike_sound |= e.kind == SoundEventKind::Play && e.path == "data/sound/se/attack001.ogg";
        EXPECT_TRUE(strike_sound);
    }
}

TEST(Board, FlagRemovedBeforeTheBombsCostsNothing) {
    StageFixture f;
    StageScene* s = f.start();
    f.right_click_cell(5);
    f.right_click_cell(5);
    EXPECT_EQ(500, s->battle->player.current_hp);
    EXPECT_EQ(0, s->no_flag_removed);
    EXPECT_EQ(0, s->no_damage_taken);
    EXPECT_EQ(0, s->bombs_placed);
}

// A chord whose flag lies on a safe cell opens the unflagged bombs around
// it: the stage fails at the first, keeps that bomb's time and names the
// last bomb opened; the safe neighbours still open.
TEST(Board, ChordOntoAWrongFlag) {
    StageFixture f;
    f.write_stages({board(5, 5, 2)});
    StageScene* s = f.start();
    // Bombs at 1 and 3; cell 7 below them is open and shows 2; the two
    // flags around it lie on the safe cells 6 and 8.
    s->cells[1] = s->cells[3] = kCellBomb;
    s->cells[7] = kCellOpen;
    s->open_count = 1;
    s->bombs_placed = 1;
    s->clock_ms = time_now_ms();
    s->flags[6] = s->flags[8] = 1;
    int start = s->clock_ms;
    f.mouse_to_cell(7);
    f.buttons(1);
    f.frame();
    f.buttons(3);
    f.frame();
    f.buttons(1);
    f.frame();
    EXPECT_EQ(kStageFailed, s->phase);
    EXPECT_EQ(3, s->exploded_cell);
    EXPECT_EQ(time_now_ms() - start, s->clock_ms);
    EXPECT_EQ(kCellOpen, s->cells[2]);   // between the two bombs
    EXPECT_EQ(kCellOpen, s->cells[12]);  // after both bombs
    EXPECT_EQ(kCellBomb, s->cells[1]);
    EXPECT_EQ(0, sound_is_playing(s->images[kSlotMusic]));
}

TEST(Board, ChordNeedsMatchingFlags) {
    StageFixture f;
    g_system->click_method = kClickOnPress;
    f.write_stages({board(5, 5, 2)});
    StageScene* s = f.start();
    s->cells[1] = s->cells[3] = kCellBomb;
    s->cells[7] = kCellOpen;
    s->open_count = 1;
    s->bombs_placed = 1;
    s->clock_ms = time_now_ms();
    s->flags[2] = 1;  // one flag against two bombs
    int open = open_cells(s);
    f.mouse_to_cell(7);
    f.buttons(3);
    f.frames(3);
    EXPECT_EQ(open, open_cells(s));
    EXPECT_EQ(kStagePlaying, s->phase);
}

TEST(Board, SevenBombsAroundAnOpenCellEarnTheTitle) {
    StageFixture f;
    f.write_stages({board(5, 5, 7)});
    StageScene* s = f.start();
    // Around cell 18 (row 3, column 3) every neighbour but 24 holds a bomb.
    f.script_bombs({12, 13, 14, 17, 19, 22, 23});
    f.left_click_cell(0);
    EXPECT_EQ(0, g_save->proofs[19]);
    s->phase = kStagePlaying;
    open_cell(s, 18);
    check_seven_proof(s);
    EXPECT_EQ(1, g_save->proofs[19]);
}

// Narrow boards stretch over 400 × 600; the strip right of the last column
// selects no cell.
TEST(Board, NarrowGeometry) {
    struct Case {
        int width, height, x, y, cell;
    };
    const Case cases[] = {
        {10, 10, 50, 130, 21}, {7, 10, 398, 5, 6}, {7, 10, 399, 5, -1},
        {15, 10, 389, 5, 14},  {15, 10, 390, 5, -1},
    };
    for (const Case& c : cases) {
        StageFixture f;
        f.write_stages({board(c.width, c.height, 1)});
        StageScene* s = f.start();
        EXPECT_EQ(c.cell, board_cell_at(s, c.x, c.y)) << c.width << " " << c.x;
    }
    // 10 × 15: a number on cell (1, 2) is drawn over (44, 86)-(74, 114).
    StageFixture f;
    f.write_stages({board(10, 15, 1)});
    StageScene* s = f.start();
    f.script_bombs({0});
    f.left_click_cell(149);
    ASSERT_EQ(kCellOpen, s->cells[21]);
    s->cells[11] = kCellBomb;  // give cell 21 a count
    f.mouse_at(500, 500);
    f.frame();
    bool seen = false;
    for (const auto& d : headless_draws())
        seen |= d.kind == DrawKind::Stretched && d.image == s->images[kSlotNumberBase + 1] && d.x1 == 44 &&
                d.y1 == 86 && d.x2 == 74 && d.y2 == 114;
    EXPECT_TRUE(seen);
}

TEST(Board, HoverBoxTwiceOnNarrowOnceOnWide) {
    for (int width : {10, 40}) {
        StageFixture f;
        f.write_stages({board(width, 40, 1)});
        StageScene* s = f.start();
        f.mouse_at(50, 130);
        f.frame();
        int boxes = 0;
        for (const auto& d : headless_draws())
            boxes += d.kind == DrawKind::Rect && d.color == g_colors->red && d.blend_param == 80;
        EXPECT_EQ(width <= 20 ? 2 : 1, boxes) << width;
        (void)s;
    }
}

// Wide boards scroll by the arrows (on the press, then every 4th frame from
// the 20th) and by the keys (on the press, then every 3rd from the 20th),
// within 0 .. width − 19 and 0 .. height − 29.
TEST(Board, WideBoardScrolling) {
    StageFixture f;
    f.write_stages({board(40, 40, 10)});
    StageScene* s = f.start();
    f.mouse_at(390, 570);  // down arrow
    f.buttons(1);
    std::vector<int> moved_on;
    for (int frame = 1; frame <= 28; ++frame) {
        int before = s->scroll_row;
        f.frame();
        if (s->scroll_row != before) moved_on.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{1, 20, 24, 28}), moved_on);
    f.buttons(0);
    f.frame();

    s->scroll_row = 0;
    f.mouse_at(700, 500);
    f.key(kKeyDown, true);
    moved_on.clear();
    for (int frame = 1; frame <= 27; ++frame) {
        int before = s->scroll_row;
        f.frame();
        if (s->scroll_row != before) moved_on.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{1, 21, 24, 27}), moved_on);
    f.frames(200);
    EXPECT_EQ(11, s->scroll_row);
    f.key(kKeyDown, false);
    s->scroll_column = 5;
    f.key(kKeyRight, true);
    f.key(kKeyA, true);  // opposite keys cancel out
    f.frames(100);
    EXPECT_EQ(5, s->scroll_column);
    f.key(kKeyA, false);
    f.frames(200);
    EXPECT_EQ(21, s->scroll_column);
    f.key(kKeyRight, false);
    f.key(kKeyW, true);
    f.key(kKeyLeft, true);
    f.frames(300);
    EXPECT_EQ(0, s->scroll_row);
    EXPECT_EQ(0, s->scroll_column);
}

TEST(Board, WideBoardWindowAndThumb) {
    StageFixture f;
    f.write_stages({board(40, 40, 10)});
    StageScene* s = f.start();
    s->scroll_row = 11;
    EXPECT_EQ(-1, board_cell_at(s, 100, 590));  // the horizontal bar
    EXPECT_EQ(-1, board_cell_at(s, 385, 100));  // the vertical bar
    EXPECT_EQ(39 * 40 + 18, board_cell_at(s, 379, 579));
    s->scroll_row = 5;
    f.mouse_at(390, 300);
    f.frame();
    bool thumb = false;
    int hover = 0;
    for (const auto& d : headless_draws()) {
        thumb |= d.kind == DrawKind::Rect && d.x1 == 380 && d.y1 == 229 && d.x2 == 400 && d.y2 == 309;
        hover += d.kind == DrawKind::Rect && d.color == g_colors->red && d.blend_param == 80;
    }
    EXPECT_TRUE(thumb);
    EXPECT_EQ(0, hover);
}

TEST(Board, TimeAttackLimit) {
    StageFixture f;
    FixtureStageRow r = board(10, 10, 10);
    r.time_limit = 60;
    f.write_stages({r});
    FixtureMonsterRow weak;
    weak.attack = 1;
    f.write_monsters({weak});
    StageScene* s = f.start(0, kModeTimeAttack);
    f.frames(100);  // the limit does not run before the first click
    f.script_bombs(wall_down_column_8());
    f.left_click_cell(0);
    int start = s->clock_ms;
    while (time_span_ms(time_now_ms() + 16, start) < 60000) {
        f.frame();
        ASSERT_EQ(kStagePlaying, s->phase);
    }
    f.frame();
    EXPECT_EQ(kStageFailed, s->phase);
    EXPECT_EQ(60000, s->clock_ms);
    EXPECT_EQ(-1, s->exploded_cell);
    EXPECT_EQ(0, s->killed_by_hp);
}

TEST(Board, NoBombsClearsOnTheFirstClick) {
    StageFixture f;
    f.write_stages({board(8, 8, 0)});
    StageScene* s = f.start();
    f.left_click_cell(27);
    EXPECT_EQ(64, open_cells(s));
    EXPECT_EQ(kStageCleared, s->phase);
}
