// Whole tries of a small stage, driven frame by frame from the first click to
// the committed result or to a failure, with the save record read afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_play_fixture.h"

namespace {

// A 5 × 5 board whose middle column is all bombs: the first click on the left
// floods the two left columns, a click on the right floods the rest.
constexpr int kWall[] = {2, 7, 12, 17, 22};
constexpr int kNoFind = 99;  // a roll of 100: never a find
constexpr int kFind = 0;     // a roll of 1: always a find

struct WallStage : StagePlay {
    explicit WallStage(int stars = 3) {
        stages[0].stars = stars;
        items[3].unlock = 1;                    // a consumable found from rank 1
        items[6] = {"鉄鉱石", 1, 1, 1, 0, 200, 0};  // an ore found from rank 1
        items[116].unlock = 1;                  // a glove bound by rank: never found
        items[120].unlock = 101;                // a glove bound to this stage
        items[120].price = 500;
        write_tables();
    }

    // Rolls for ten opened cells: a find with the given pick at each listed
    // position, none elsewhere.
    static std::vector<int> rolls(std::vector<std::pair<int, int>> finds) {
        std::vector<int> out;
        for (int i = 0; i < 10; ++i) {
            auto it = std::find_if(finds.begin(), finds.end(), [&](auto& f) { return f.first == i; });
            if (it == finds.end()) {
                out.push_back(kNoFind);
            } else {
                out.push_back(kFind);
                out.push_back(it->second);
            }
        }
        return out;
    }

    // First click on the left half: lays the wall and floods the left side.
    void open_left(std::vector<std::pair<int, int>> finds) {
        std::vector<int> script(std::begin(kWall), std::end(kWall));
        for (int v : rolls(finds)) script.push_back(v);
        headless_script_random(script);
        mouse_to_cell(0);
        left_click_at_mouse();
    }
    void open_right(std::vector<std::pair<int, int>> finds) {
        headless_script_random(rolls(finds));
        mouse_to_cell(4);
        left_click_at_mouse();
    }
    void left_click_at_mouse() {
        buttons(1);
        frame();
        buttons(0);
        frame();
    }
};

TEST(StagePlay, ClearedTryIsCommittedFieldByField) {
    WallStage play;
    g_save->stock[3] = 0;
    g_save->money = 1000;
    g_save->owned[6] = 2;
    SaveData before = *g_save;
    StageScene* s = play.start(0, kModeWild);

    // Candidates in index order are items 3, 6 and 120.
    play.open_left({{0, 1}, {3, 0}});
    ASSERT_EQ(s->phase, kStagePlaying);
    int start_tick = s->clock_ms;
    EXPECT_EQ(s->found_count, 2);

    headless_advance_time(4000);
    play.open_right({{0, 2}, {1, 1}});
    ASSERT_EQ(s->phase, kStageCleared);
    int clear_time = s->clock_ms;
    EXPECT_EQ(clear_time, time_now_ms() - start_tick);
    EXPECT_GT(clear_time, 4000);

    // Cut-in, finishing blow, the wait, then the clear picture.
    ASSERT_TRUE(play.frames_until([&] { return s->phase == kStageResult; }));
    EXPECT_EQ(s->sub_step, 0);
    ASSERT_TRUE(play.frames_until([&] { return s->sub_step == 1; }));
    EXPECT_EQ(std::vector<int>(s->found_items, s->found_items + s->found_count), (std::vector<int>{3, 6, 6, 120}));
    play.frame();
    EXPECT_TRUE(headless_drew_text("4個(900G)"));

    // Nothing reaches the save record before the commit.
    EXPECT_EQ(g_save->money, before.money);
    EXPECT_EQ(g_save->best_time[0], -1);

    play.right_click(100, 100);
    ASSERT_TRUE(play.left_stage());
    EXPECT_EQ(g_next_scene, kSceneHome);

    SaveData expected = before;
    expected.owned[3] += 1;
    expected.owned[6] += 2;
    expected.owned[120] += 1;
    expected.stock[3] += 1;
    expected.money += 200 + 200 + 500;
    expected.best_time[0] = clear_time;
    stage_progress(&expected, 0, kModeWild) = kProgressCleared;
    expected.experience = g_save->experience;  // no monster: unchanged, checked below
    expected.best_combo = g_save->best_combo;
    EXPECT_EQ(g_save->experience, before.experience);
    EXPECT_EQ(0, std::memcmp(&expected, g_save, sizeof(SaveData)));
    EXPECT_EQ(stage_progress(g_save, 0, kModeNormal), before.progress[0]);
}

TEST(StagePlay, TitlesOnlyForStagesOfFourStars) {
    for (int stars : {3, 4}) {
        WallStage play(stars);
        play.start();
        play.open_left({});
        play.open_right({});
        ASSERT_TRUE(play.frames_until([&] { return play.scene->phase == kStageResult; }));
        play.right_click(10, 10);  // ends the fade and commits in the same frame
        ASSERT_TRUE(play.left_stage());
        int expect = stars >= 4 ? 1 : 0;
        EXPECT_EQ(g_save->proofs[20], expect) << stars;
        EXPECT_EQ(g_save->proofs[21], expect) << stars;
        EXPECT_EQ(g_save->proofs[22], expect) << stars;
    }
}

TEST(StagePlay, FlagsPlacedOrRemovedWithholdTheirTitles) {
    WallStage play(4);
    StageScene* s = play.start();
    play.open_left({});
    // A flag on a bomb is placed and kept: only the no-flag title is lost.
    play.right_click(2 * 80 + 40, 60);
    ASSERT_EQ(s->flags[2], 1);
    play.open_right({});
    ASSERT_TRUE(play.frames_until([&] { return s->phase == kStageResult; }));
    play.right_click(10, 10);
    ASSERT_TRUE(play.left_stage());
    EXPECT_EQ(g_save->proofs[22], 0);
    EXPECT_EQ(g_save->proofs[20], 1);
    EXPECT_EQ(g_save->proofs[21], 1);
}

// What each failure keeps: no finds, no best time, no clear, but the stock
// used during the try stays used.
TEST(StagePlay, FailuresKeepNothingOfTheFinds) {
    enum Cause { kBomb, kFlagPenalty, kTimeOut };
    for (Cause cause : {kBomb, kFlagPenalty, kTimeOut}) {
        WallStage play;
        g_save->stock[4] = 1;
        SaveData before = *g_save;
        StageScene* s = play.start(0, cause == kTimeOut ? kModeTimeAttack : kModeNormal);
        play.open_left({{0, 1}, {1, 1}});
        ASSERT_EQ(s->found_count, 2);
        headless_set_key(kKeyZ, true);  // uses the selected boost (item 4)
        play.frame();
        headless_set_key(kKeyZ, false);
        ASSERT_EQ(g_save->stock[4], 0);

        if (cause == kBomb) {
            play.mouse_to_cell(7);
            play.left_click_at_mouse();
            EXPECT_EQ(s->exploded_cell, 7);
            EXPECT_EQ(s->killed_by_hp, 0);
        } else if (cause == kFlagPenalty) {
            set_current_hp(&s->battle->player, 1);
            play.right_click(2 * 80 + 40, 60);  // place a flag
            play.right_click(2 * 80 + 40, 60);  // remove it: the penalty takes the last point
            EXPECT_EQ(s->killed_by_hp, 1);
        } else {
            play.frames_until([&] { return s->phase != kStagePlaying; }, 60 * 70);
            EXPECT_EQ(s->clock_ms, 60 * 1000);
        }
        ASSERT_EQ(s->phase, kStageFailed) << cause;

        // The flash runs its 240 frames, then RETRY and MENU: MENU leaves.
        play.frames(240);
        ASSERT_EQ(s->sub_step, 1);
        play.mouse_at(430, 320);
        play.buttons(1);
        play.frame();
        play.buttons(0);
        ASSERT_TRUE(play.left_stage());

        SaveData expected = before;
        expected.stock[4] = 0;
        expected.best_combo = g_save->best_combo;
        EXPECT_EQ(0, std::memcmp(&expected, g_save, sizeof(SaveData))) << cause;
    }
}

TEST(StagePlay, MonsterStrikeFailsWithRedFlashAndRetryRestarts) {
    WallStage play;
    play.monsters = {PlayMonsterRow{}};
    play.monsters[0].attack = 1000;  // one strike takes every hit point
    play.monsters[0].speed = 3000;   // the gauge fills at once
    play.write_tables();
    StageScene* s = play.start();
    play.open_left({});
    ASSERT_TRUE(play.frames_until([&] { return s->phase == kStageFailed; }, 400));
    EXPECT_EQ(s->killed_by_hp, 1);
    EXPECT_EQ(s->sub_step, 0);

    // The flash is red; the first frame after the failure is near transparent.
    play.frame();
    auto draws = headless_draws();
    auto flash = std::find_if(draws.begin(), draws.end(), [](const DrawRecord& d) {
        return d.kind == DrawKind::Rect && d.x1 == 0 && d.y1 == 0 && d.x2 == 800 && d.y2 == 600 &&
               d.color == g_colors->red;
    });
    ASSERT_NE(flash, draws.end());
    EXPECT_EQ(flash->blend_mode, 1);

    // A press where RETRY will stand cuts the flash short; its release restarts.
    int retry_width = headless_text_metric("RETRY", 45);
    play.mouse_at(380 - retry_width / 2, 330);
    play.buttons(1);
    play.frame();
    EXPECT_EQ(s->sub_step, 1);
    play.buttons(0);
    play.frame();
    play.frame();
    EXPECT_EQ(play.restarts(), 1);
    EXPECT_FALSE(play.left_stage());
    EXPECT_EQ(s->phase, kStagePlaying);
    EXPECT_EQ(s->found_count, 0);
}

}  // namespace
