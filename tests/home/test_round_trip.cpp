// The main road through the scene machine: title, new game, hub, stage select,
// stage row 0 played to its result, and back to stage select with the autosave.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "home/home_scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"
#include "tests/support/stage_play_fixture.h"

namespace {

void pass() {
    headless_advance_time(16);
    run_pass();
}

void click_pass(int x, int y) {
    headless_set_mouse(x, y);
    headless_set_buttons(1);
    pass();
    headless_set_buttons(0);
    pass();
}

// Passes until the scene machine runs the scene, at most a few.
void settle(int scene) {
    for (int i = 0; i < 5 && !(g_scene == scene && g_scene_phase == kPhaseRun); ++i) pass();
    ASSERT_EQ(scene, g_scene);
    ASSERT_EQ(kPhaseRun, g_scene_phase);
}

}  // namespace

TEST(RoundTrip, NewGameFirstStageAndBackWithTheAutosave) {
    StagePlay play;
    play.stages.resize(5);
    for (int row = 0; row < 5; ++row) play.stages[row].number = 101 + row;
    play.write_tables();
    write_fixture_media();
    ASSERT_EQ(1, g_system->autosave);

    g_scene = kSceneTitle;
    g_scene_phase = kPhaseCreate;
    settle(kSceneTitle);
    click_pass(650, 420);  // "初めから"
    settle(kSceneHome);
    EXPECT_FALSE(file_exists(kSaveDataPath));

    pass();
    EXPECT_TRUE(headless_drew_text("ステージセレクト"));
    click_pass(250, 200);
    EXPECT_TRUE(headless_drew_text("Stage1-1"));
    EXPECT_TRUE(headless_drew_text("Stage1-5"));  // row 4, open from the start

    // Row 0 is open: one click starts it in normal mode.
    click_pass(100, 30);
    settle(kSceneStage);
    EXPECT_EQ(0, g_stage_index);
    EXPECT_EQ(kModeNormal, g_play_mode);

    // A 5 x 5 board: the first click lays a wall of bombs down the middle
    // column and floods the left; a click on the right clears the rest.
    std::vector<int> script = {2, 7, 12, 17, 22};
    for (int i = 0; i < 10; ++i) script.push_back(99);  // no find
    headless_script_random(script);
    click_pass(40, 60);
    headless_script_random(std::vector<int>(10, 99));
    click_pass(360, 60);

    // Through the cut-in and the clear picture to the result; a right click
    // there commits it and asks for the home scene.
    for (int i = 0; i < 3000 && g_scene == kSceneStage; ++i) {
        headless_set_buttons(i % 10 == 0 ? 2 : 0);
        pass();
    }
    headless_set_buttons(0);
    settle(kSceneHome);  // the pass that built the home scene
    int entered_at = time_now_ms();

    pass();
    EXPECT_TRUE(headless_drew_text("Stage1-1"));  // stage select at once
    EXPECT_TRUE(headless_drew_text("Stage1-2"));  // row 1 is now available
    EXPECT_EQ(1, g_stage_index);

    ASSERT_TRUE(file_exists(kSaveDataPath));
    SaveData saved{};
    std::string bytes = read_file(kSaveDataPath);
    ASSERT_EQ(sizeof saved, bytes.size());
    memcpy(&saved, bytes.data(), sizeof saved);
    EXPECT_EQ(kProgressCleared, stage_progress(&saved, 0, kModeNormal));
    EXPECT_NE(-1, saved.best_time[0]);
    EXPECT_EQ(0, memcmp(&saved, g_save, sizeof saved));
    // The whole run so far is saved play time, and the base moved to the write.
    EXPECT_EQ(entered_at, saved.play_time);
    EXPECT_EQ(saved.play_time, g_play_time_base);

    g_next_scene = kSceneQuit;
    g_scene_phase = kPhaseDestroy;
    run_pass();
}
