// End screens: the failed flash and its choice, the cut-in, the clear fade,
// the result pages and the commit of best time and clear flag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_play_fixture.h"

namespace {

// Frees the scene's current list and installs a malloc'd copy of items with one spare slot. It
// keeps found_count and found_capacity in step with the new buffer.
void set_finds(StageScene* s, const std::vector<int>& items) {
    std::free(s->found_items);
    s->found_items = static_cast<int*>(std::malloc(sizeof(int) * (items.size() + 1)));
    for (size_t i = 0; i < items.size(); ++i) s->found_items[i] = items[i];
    s->found_count = static_cast<int>(items.size());
    s->found_capacity = static_cast<int>(items.size() + 1);
}

std::vector<int> count_from(int first, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

// Jumps straight into the result phase. As the tests below show, sub-step 0 is the clear fade and
// 1 the result pages. clock_ms 65430 is shown as "65:43".
void enter_result(StageScene* s, int sub_step) {
    s->phase = kStageResult;
    s->sub_step = sub_step;
    s->end_frame = 0;
    s->clock_ms = 65430;
}

// Returns the first 800 × 600 rectangle of that colour drawn this frame, or null.
const DrawRecord* full_screen_rect(int color) {
    for (const auto& d : headless_draws())
        if (d.kind == DrawKind::Rect && d.x1 == 0 && d.y1 == 0 && d.x2 == 800 && d.y2 == 600 && d.color == color)
            return &d;
    return nullptr;
}

TEST(ResultScreen, PagesAtSixteenAndSeventeenFinds) {
    // Sixteen finds fill page 0 exactly; a seventeenth adds "→" and a second page.
    for (int n : {16, 17}) {
        StagePlay play;
        StageScene* s = play.start();
        enter_result(s, 1);
        set_finds(s, count_from(10, n));
        play.mouse_at(100, 100);
        play.frame();
        EXPECT_TRUE(headless_drew_text(" 1.item10"));
        EXPECT_TRUE(headless_drew_text("16.item25"));
        EXPECT_EQ(headless_drew_text("→"), n == 17) << n;
        EXPECT_FALSE(headless_drew_text("←"));

        // A click on the spot of "→" turns the page only when a second page exists; with 16 finds
        // it does nothing.
        play.left_click(750, 400);
        EXPECT_EQ(s->result_page, n == 17 ? 1 : 0) << n;
        play.frame();
        if (n == 17) {
            EXPECT_TRUE(headless_drew_text("17.item26"));
            EXPECT_FALSE(headless_drew_text(" 1.item10"));
            EXPECT_TRUE(headless_drew_text("←"));
            EXPECT_FALSE(headless_drew_text("→"));
            // The "←" at the left edge returns to page 0.
            play.left_click(45, 400);
            EXPECT_EQ(s->result_page, 0);
        }
        // Paging back and forth never leaves the stage.
        EXPECT_FALSE(play.left_stage());
    }
}

TEST(ResultScreen, HeaderLinesAndNewItemsInYellow) {
    StagePlay play;
    play.items[7].price = 30;
    play.items[8].price = 45;
    play.write_tables();
    StageScene* s = play.start();
    enter_result(s, 1);
    // The total 120G matches 30 + 45 + 45 for item 7 and both item 8 entries. Item 7 is not owned
    // and is listed in yellow; item 8 is owned and is listed in white.
    set_finds(s, {2, 7, 8, 8});
    g_save->owned[8] = 1;
    play.frame();
    EXPECT_TRUE(headless_drew_text("STAGE1-1 『ほし』"));
    EXPECT_TRUE(headless_drew_text("クリアタイム　 65:43"));
    EXPECT_TRUE(headless_drew_text("4個(120G)"));
    for (const auto& d : headless_draws()) {
        if (d.text == " 2.item7") {
            EXPECT_EQ(d.color, g_colors->yellow);
        }
        if (d.text == " 3.item8") {
            EXPECT_EQ(d.color, g_colors->white);
        }
    }
}

TEST(ResultScreen, EmptyListStillCommitsTheClear) {
    StagePlay play;
    StageScene* s = play.start(0, kModeTimeAttack);
    enter_result(s, 1);
    play.frame();
    EXPECT_TRUE(headless_drew_text("0個(0G)"));
    EXPECT_FALSE(headless_drew_text("→"));
    // The back label is right-aligned at x 760, so its left edge is 760 less its width at size 22.
    int back_width = headless_text_metric("ステージセレクト画面へ", 22);
    play.left_click(760 - back_width, 560);
    ASSERT_TRUE(play.left_stage());
    EXPECT_EQ(g_save->best_time[0], 65430);
    // The clear flag is set only for the mode that was played; the wild mode of the same stage
    // stays 0.
    EXPECT_EQ(stage_progress(g_save, 0, kModeTimeAttack), kProgressCleared);
    EXPECT_EQ(stage_progress(g_save, 0, kModeWild), 0);
}

TEST(ResultScreen, BestTimeKeepsTheSmaller) {
    struct Case {
        int stored, clock, kept;
    };
    // A stored -1 counts as no record and takes the clock. Otherwise the smaller time is kept, and
    // a tie keeps the stored one.
    const Case cases[] = {{-1, 5000, 5000}, {4000, 5000, 4000}, {5000, 5000, 5000}, {6000, 5000, 5000}};
    for (const Case& c : cases) {
        StagePlay play;
        StageScene* s = play.start();
        enter_result(s, 1);
        s->clock_ms = c.clock;
        g_save->best_time[0] = c.stored;
        // A right click anywhere on the result pages leaves the stage and commits the time.
        play.right_click(400, 300);
        ASSERT_TRUE(play.left_stage());
        EXPECT_EQ(g_save->best_time[0], c.kept) << c.stored;
    }
}

TEST(ClearFade, PressEndsTheFadeSortsAndActsInTheSameFrame) {
    StagePlay play;
    StageScene* s = play.start();
    enter_result(s, 0);
    std::vector<int> finds = count_from(10, 17);
    // The swap puts 26 first and 10 last, so the sort after the fade shows in both ends of the
    // list.
    std::swap(finds[0], finds[16]);
    set_finds(s, finds);
    play.frames(5);
    EXPECT_EQ(s->sub_step, 0);
    play.mouse_at(750, 400);  // on "→"
    play.buttons(1);
    // This one press ends the fade and sorts the finds. Because it is on "→", it also turns to
    // page 1 in the same frame.
    play.frame();
    EXPECT_EQ(s->sub_step, 1);
    EXPECT_EQ(s->result_page, 1);
    EXPECT_EQ(s->found_items[0], 10);
    EXPECT_EQ(s->found_items[16], 26);
}

TEST(ClearFade, EndsAfter180FramesWithThePictureFadedIn) {
    StagePlay play;
    StageScene* s = play.start();
    enter_result(s, 0);
    // After 61 frames the clear picture is drawn fully opaque (blend mode 1, parameter 255) in the
    // box from (250, 240) to (550, 360).
    play.frames(61);
    bool faded_in = false;
    for (const auto& d : headless_draws())
        if (d.image == s->images[kSlotClear]) {
            faded_in = d.blend_mode == 1 && d.blend_param == 255;
            EXPECT_EQ(std::vector<int>({d.x1, d.y1, d.x2, d.y2}), std::vector<int>({250, 240, 550, 360}));
        }
    EXPECT_TRUE(faded_in);
    // After 179 frames the fade is still running; the 180th frame switches to the pages.
    play.frames(118);
    EXPECT_EQ(s->sub_step, 0);
    play.frame();
    EXPECT_EQ(s->sub_step, 1);
}

TEST(FailedScreen, FlashColourAlphaAndBombs) {
    struct Case {
        int exploded, killed_by_hp, color_index;
    };
    // An exploded cell (12) gives a white flash. Death by hit points, with no cell, gives a red
    // flash, and with neither cause the flash is white as well.
    for (Case c : {Case{12, 0, 0}, Case{-1, 1, 1}, Case{-1, 0, 0}}) {
        StagePlay play;
        StageScene* s = play.start();
        s->cells[3] = kCellBomb;
        s->cells[12] = kCellBomb;
        s->phase = kStageFailed;
        s->exploded_cell = c.exploded;
        s->killed_by_hp = c.killed_by_hp;
        int flash = c.color_index ? g_colors->red : g_colors->white;
        std::vector<int> alphas;
        for (int f = 0; f < 240; ++f) {
            play.frame();
            const DrawRecord* d = full_screen_rect(flash);
            ASSERT_NE(d, nullptr) << f;
            alphas.push_back(d->blend_param);
            int bombs = 0;
            for (const auto& b : headless_draws())
                if (b.image == s->icon_bomb && b.x1 != 685) ++bombs;  // the counter's icon aside
            // For the first 120 frames only the exploded bomb is drawn, and none after a death by
            // hit points; from frame 120 both bombs, at cells 3 and 12, are drawn.
            int expected = f < 120 ? (c.exploded >= 0 ? 1 : 0) : 2;
            ASSERT_EQ(bombs, expected) << f;
            if (f == 0 && c.exploded >= 0) {
                for (const auto& b : headless_draws())
                    if (b.image == s->icon_bomb && b.x1 != 685) {
                        EXPECT_EQ(std::vector<int>({b.x1, b.y1, b.x2, b.y2}), std::vector<int>({162, 242, 238, 358}));
                    }
            }
        }
        // The flash alpha rises from 0 to 254 at frame 120, then falls to 3 at frame 239. After
        // the 240 frames the screen reaches sub-step 1.
        EXPECT_EQ(alphas[0], 0);
        EXPECT_EQ(alphas[120], 254);
        EXPECT_EQ(alphas[239], 3);
        EXPECT_EQ(s->sub_step, 1);
    }
}

TEST(FailedScreen, MenuNeedsAPressOfItsOwn) {
    StagePlay play;
    StageScene* s = play.start();
    s->phase = kStageFailed;
    s->exploded_cell = -1;
    play.frames(10);
    play.mouse_at(440, 330);  // where MENU will stand
    play.buttons(1);
    // A press during the flash cuts it short and brings up the choice at once.
    play.frame();
    EXPECT_EQ(s->sub_step, 1);
    play.frames(3);
    play.buttons(0);
    // Holding the same press over MENU does not choose it, and releasing it does not either; a new
    // press is needed.
    play.frame();
    EXPECT_FALSE(play.left_stage());
    play.buttons(1);
    play.frame();
    EXPECT_TRUE(play.left_stage());
    // MENU leaves the stage for the home scene.
    EXPECT_EQ(g_next_scene, kSceneHome);
}

TEST(ClearCutin, SlidesInStandsAndSlidesOut) {
    StagePlay play;
    StageScene* s = play.start();
    s->phase = kStageCleared;
    s->cutin_frame = 1;
    // The cut-in picture is 400 × 100: 800 × 200 on screen, top at y 200.
    std::vector<int> lefts;
    for (int t = 1; t <= 79; ++t) {
        ASSERT_EQ(s->sub_step, 0) << t;
        play.frame();
        for (const auto& d : headless_draws())
            if (d.image == s->images[kSlotCutin]) {
                lefts.push_back(d.x1);
                EXPECT_EQ(d.y1, 200);
                EXPECT_EQ(d.y2, 400);
            }
    }
    ASSERT_EQ(lefts.size(), 79u);
    // The left edge moves 40 px a frame: 760 at frame 1 and 40 at frame 19. It rests at 0 from
    // frame 20 through 59 and reaches -40 at frame 61 on its way out.
    EXPECT_EQ(lefts[0], 760);
    EXPECT_EQ(lefts[18], 40);
    EXPECT_EQ(lefts[19], 0);
    EXPECT_EQ(lefts[58], 0);
    EXPECT_EQ(lefts[60], -40);
    // After 79 frames the cut-in is over, and the time it ended is stamped with the current clock.
    EXPECT_EQ(s->sub_step, 1);
    EXPECT_EQ(s->cutin_end_tick, time_now_ms());
}

}  // namespace
