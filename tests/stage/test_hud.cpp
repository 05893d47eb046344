// The head-up display: title bar, timer, counters, bars and message box.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_play_fixture.h"

namespace {

// Returns the first text draw of exactly this string in the current frame, or null.
const DrawRecord* text_draw(const std::string& text) {
    for (const auto& d : headless_draws())
        if (d.kind == DrawKind::Text && d.text == text) return &d;
    return nullptr;
}

// The filled red rectangle whose top edge is y, or null.
const DrawRecord* bar_at(int y, int color) {
    for (const auto& d : headless_draws())
        if (d.kind == DrawKind::Rect && d.flag == 1 && d.y1 == y && d.color == color) return &d;
    return nullptr;
}

TEST(Hud, TitleUsesWorldAndLastDigitOfTheStageNumber) {
    // 203 gives world 2 and stage 3. 212 gives "2-2" because only the last digit of the number is
    // used.
    for (auto [number, label] : {std::pair<int, const char*>{203, "STAGE2-3 ほし"}, {212, "STAGE2-2 ほし"}}) {
        StagePlay play;
        play.stages[0].number = number;
        play.write_tables();
        play.start();
        play.frame();
        const DrawRecord* d = text_draw(label);
        ASSERT_NE(d, nullptr) << label;
        EXPECT_EQ(d->x1, 415);
        // The top edge is 14: half the text size 22 above the centre line at y 25.
        EXPECT_EQ(d->y1, 25 - 22 / 2);
    }
}

TEST(Hud, TimerTextAndTimeAttackColour) {
    struct Case {
        int mode, clock;
        const char* text;
        bool red;
    };
    // Milliseconds show as seconds and hundredths, so 83456 gives "83:45". Time attack appends the
    // 100 s limit and turns red at 83456 but not at 79999. A clock of 100000 shows "100:00".
    const Case cases[] = {{kModeNormal, 83456, "83:45", false},
                          {kModeTimeAttack, 83456, "83:45/100:00", true},
                          {kModeTimeAttack, 79999, "79:99/100:00", false},
                          {kModeNormal, 100000, "100:00", false}};
    for (const Case& c : cases) {
        StagePlay play;
        play.stages[0].time_limit = 100;
        play.write_tables();
        StageScene* s = play.start(0, c.mode);
        s->phase = kStageFailed;  // a stopped clock shows clock_ms itself
        s->sub_step = 1;
        s->clock_ms = c.clock;
        clear_screen(nullptr);
        draw_timer(s);
        const DrawRecord* d = text_draw(c.text);
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(d->x2, 555) << c.text;  // right-aligned
        EXPECT_EQ(d->color, c.red ? g_colors->red : g_colors->white) << c.text;
    }
}

TEST(Hud, RunningTimerCountsFromTheFirstOpeningClick) {
    StagePlay play;
    StageScene* s = play.start();
    // A running clock holds its start time, so the shown time is the current time less clock_ms.
    s->clock_ms = time_now_ms() - 83456;
    clear_screen(nullptr);
    draw_timer(s);
    EXPECT_TRUE(headless_drew_text("83:45"));
}

TEST(Hud, HitPointAndStatBars) {
    StagePlay play;
    play.monsters = {PlayMonsterRow{}};
    play.write_tables();
    // 600 experience gives level 2 with a maximum of 545 hit points.
    g_save->experience = 600;
    StageScene* s = play.start();
    Combatant& p = s->battle->player;
    Combatant& m = s->battle->monster;
    set_current_hp(&p, 300);
    s->bombs_placed = 1;
    m.monster_id = 0;
    m.hp = 545;
    m.current_hp = 300;

    struct Case {
        int value, player_red_x2, monster_red_x1, orange;
    };
    // At y 244, the player's attack bar grows right from x 500 and the monster's grows left from x
    // 700. 60 gives 4 px and 300 gives the full 100 px. 450 keeps the red bars full and adds a 50
    // px orange bar at y 248 on each side.
    const Case cases[] = {{60, 504, 696, 0}, {300, 600, 600, 0}, {450, 600, 600, 50}};
    for (const Case& c : cases) {
        p.attack = m.attack = c.value;
        clear_screen(nullptr);
        draw_status_panel(s);
        const DrawRecord* hp = bar_at(224, g_colors->red);
        ASSERT_NE(hp, nullptr);
        EXPECT_EQ(hp->x2 - hp->x1, 55);  // the player's: 300 of 545
        int red_bars = 0, orange_bars = 0;
        for (const auto& d : headless_draws()) {
            if (d.kind != DrawKind::Rect || d.flag != 1) continue;
            if (d.y1 == 224 && d.color == g_colors->red && d.x2 == 700) {
                // The monster's hit-point bar at y 224 ends at x 700 and starts at 644 for 300 of
                // 545.
                EXPECT_EQ(d.x1, 644);
            }
            if (d.y1 == 244 && d.color == g_colors->red) {
                ++red_bars;
                if (d.x1 == 500) {
                    EXPECT_EQ(d.x2, c.player_red_x2) << c.value;
                }
                if (d.x2 == 700) {
                    EXPECT_EQ(d.x1, c.monster_red_x1) << c.value;
                }
            }
            if (d.y1 == 248 && d.color == g_colors->orange) {
                ++orange_bars;
                EXPECT_EQ(d.x2 - d.x1, c.orange) << c.value;
            }
        }
        EXPECT_EQ(red_bars, 2) << c.value;
        EXPECT_EQ(orange_bars, c.orange ? 2 : 0) << c.value;
    }
}

// A stat far below 50 (a monster table may hold one) gives a bar of negative
// length, which is not drawn on either side; the length is worked out without
// overflowing.
TEST(Hud, StatFarBelowFiftyDrawsNoBar) {
    StagePlay play;
    play.monsters = {PlayMonsterRow{}};
    play.write_tables();
    StageScene* s = play.start();
    Combatant& p = s->battle->player;
    Combatant& m = s->battle->monster;
    s->bombs_placed = 1;
    m.monster_id = 0;
    // Checks a large negative stat and the smallest int; neither may draw an attack bar at y 244
    // or 248.
    for (int value : {-30000000, -2147483647 - 1}) {
        p.attack = m.attack = value;
        clear_screen(nullptr);
        draw_status_panel(s);
        for (const auto& d : headless_draws()) {
            bool attack_bar = d.kind == DrawKind::Rect && d.flag == 1 && (d.y1 == 244 || d.y1 == 248);
            EXPECT_FALSE(attack_bar) << value << ": bar from " << d.x1 << " to " << d.x2;
        }
    }
}

TEST(Hud, MonsterHalfBeforeTheFirstClickShowsOnlyItsIcons) {
    StagePlay play;
    play.monsters = {PlayMonsterRow{}};
    play.write_tables();
    StageScene* s = play.start();
    s->battle->monster.monster_id = 0;  // present, but the bombs are not laid
    std::strcpy(s->battle->monster.name, "スライム");
    clear_screen(nullptr);
    // Until bombs are placed, the monster's name is hidden and only its three stat icons at x 700
    // are drawn.
    draw_status_panel(s);
    EXPECT_FALSE(headless_drew_text("スライム"));
    int icons = 0;
    for (const auto& d : headless_draws())
        if (d.x1 == 700 && (d.image == s->icon_hp || d.image == s->icon_attack || d.image == s->icon_defense)) ++icons;
    EXPECT_EQ(icons, 3);
}

TEST(Hud, CountersOfUnknownCellsAndBombsLeft) {
    StagePlay play;
    StageScene* s = play.start();  // 5 × 5 with 5 bombs
    s->cells[0] = kCellOpen;
    s->cells[1] = kCellOpen;
    for (int i = 10; i < 16; ++i) s->flags[i] = 1;
    // The board keeps these counts as cells open and flags go up.
    s->open_count = 2;
    s->flag_count = 6;
    clear_screen(nullptr);
    draw_unknown_count(s);
    draw_bombs_left(s);
    // 25 cells less 2 open and 6 flagged leave 17 unknown cells. 5 bombs less 6 flags shows as -1.
    EXPECT_TRUE(headless_drew_text("17マス"));
    EXPECT_TRUE(headless_drew_text(" -1/5"));
}

TEST(Hud, MessageBoxShowsButtonHoverOverConsumableName) {
    StagePlay play;
    play.items[2].name = "ポーション";
    play.write_tables();
    g_save->stock[2] = 1;
    play.start();
    // Hovering over nothing shows the name of the selected consumable.
    play.mouse_at(100, 100);
    play.frame();
    EXPECT_TRUE(headless_drew_text("ポーション"));
    // Hovering over a button at (720, 570) shows its label in place of the consumable name.
    play.mouse_at(720, 570);
    play.frame();
    EXPECT_TRUE(headless_drew_text("リトライ"));
    EXPECT_FALSE(headless_drew_text("ポーション"));
}

}  // namespace
