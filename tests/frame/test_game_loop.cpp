/*
 * Runs the whole program through game_main on the headless kit and checks what the kit recorded:
 * window settings, sleeps, flips, presented frames, sound events, live handle counts and files
 * under savedata. Each pass calls a test script, which can move the mouse, press buttons, advance
 * the clock, switch on kit failures or close the window. Fixture tests start from headless_reset
 * and reset_scene_globals, with small images and sounds written so the scenes load real files. One
 * test skips game_main and drives run_pass directly on the scene globals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {
// Runs game_main with a script called at the start of every pass.
class GameLoopTest : public ::testing::Test {
protected:
    // The headless state and the scene globals are cleared before any file is written. The files
    // use paths relative to the working directory, and dir is built with the fixture before SetUp
    // runs.
    void SetUp() override {
        headless_reset();
        reset_scene_globals();
        write_file("data/img/top_logo.png", tiny_png(400, 200));
        write_file("data/img/icon/flag.png", tiny_png(32, 32));
        write_file("data/img/chara/sora.png", tiny_png(96, 128));
        write_file("data/img/chara/mio.png", tiny_png(96, 128));
        write_file("data/img/window.png", tiny_png(48, 48));
        write_file("data/sound/bgm/main.ogg", tiny_ogg());
        write_file("data/sound/se/system001.ogg", tiny_ogg());
    }
    TempGameDir dir;

    // The script is captured by value, so the hook keeps its own copy after run returns. Once the
    // pass count reaches max_passes the hook closes the window but still runs the script for that
    // pass, so a script that never closes cannot run forever. The result is game_main's own return
    // value.
    int run(std::function<void(int)> script, int max_passes = 2000) {
        headless_set_pass_hook([script, max_passes](int pass) {
            if (pass >= max_passes) headless_close_window();
            script(pass);
        });
        return game_main();
    }

    // Mouse at the centre of title entry k (26-pixel font: tops at 407 + 40k).
    static void point_at_entry(int k) { headless_set_mouse(650, 420 + 40 * k); }
};
}  // namespace

// With kit start-up failing, game_main returns -1 and writes no settings file. The window settings
// were still recorded, so they are applied before the kit starts.
TEST_F(GameLoopTest, StartUpSettingsAndKitFailure) {
    headless_set_init_fails(true);
    EXPECT_EQ(-1, game_main());
    EXPECT_FALSE(file_exists("savedata/system.dat"));
    const auto& w = headless_window_settings();
    EXPECT_EQ(1, w.windowed);
    EXPECT_EQ(800, w.width);
    EXPECT_EQ(600, w.height);
    EXPECT_EQ(16, w.depth);
    EXPECT_EQ(101, w.icon);
    EXPECT_EQ(1, w.keep_running);
    EXPECT_EQ(0, w.log_file);
    EXPECT_EQ("ほしくずディガー", w.title);
}

TEST_F(GameLoopTest, FirstPassDoesNotSleepAndLaterPassesArePaced) {
    // The clock reads 3 ms when the loop starts: still the first pass must
    // not sleep.
    headless_set_time(3);
    // The value starts at 99, not 0, so the check below fails if pass 1 never ran.
    size_t sleeps_after_first_pass = 99;
    EXPECT_EQ(0, run([&](int pass) {
        if (pass == 1) {
            sleeps_after_first_pass = headless_sleeps().size();
            headless_advance_time(5);  // a pass that took 5 ms
        }
        if (pass == 4) headless_close_window();
    }));
    EXPECT_EQ(0u, sleeps_after_first_pass);
    // Later passes sleep what is left of 16 ms.
    const auto& sleeps = headless_sleeps();
    // The sleep after pass 1 is the first one recorded: 16 - 5 = 11 ms. The passes after it take
    // no clock time, so each sleeps the full 16 ms. Closing during pass 4 leaves exactly four
    // flips.
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_EQ(11, sleeps[0]);
    EXPECT_EQ(16, sleeps[1]);
    EXPECT_EQ(4, headless_flip_count());
    EXPECT_FALSE(headless_presented().empty());
}

TEST_F(GameLoopTest, QuitFromTheTitleWritesSettingsAndEndsTheLoop) {
    int quit_pass = -1;
    int result = run([&](int pass) {
        if (pass == 3) {
            point_at_entry(2);
            // Button bit 1 is the left button.
            headless_set_buttons(1);
            quit_pass = pass;
        }
    });
    EXPECT_EQ(0, result);
    // The press pass asks to leave, the next destroys the title and sets
    // scene 3, the one after presents a blank frame and leaves the loop.
    EXPECT_EQ(quit_pass + 3, headless_flip_count());
    EXPECT_TRUE(headless_presented().empty());
    // Quitting writes only the settings file, 84 bytes. The zero live counts show that shutdown
    // released every image, sound and font.
    EXPECT_EQ(84u, read_file("savedata/system.dat").size());
    EXPECT_FALSE(file_exists("savedata/savedata.dat"));
    EXPECT_EQ(0, headless_live_image_count());
    EXPECT_EQ(0, headless_live_sound_count());
    EXPECT_EQ(0, headless_live_font_count());
}

// Entry 0 starts a new game. By pass 6 the home scene must be in its run phase and must be playing
// its first music handle.
TEST_F(GameLoopTest, NewGameStaysInMemoryAndStartsHomeMusic) {
    int home_music = -1;
    run([&](int pass) {
        if (pass == 2) {
            point_at_entry(0);
            headless_set_buttons(1);
        }
        if (pass == 6) {
            EXPECT_EQ(kSceneHome, g_scene);
            EXPECT_EQ(kPhaseRun, g_scene_phase);
            EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
            home_music = g_sounds->music[0];
            EXPECT_EQ(1, sound_is_playing(home_music));
            headless_close_window();
        }
    });
    EXPECT_FALSE(file_exists("savedata/savedata.dat"));
    bool looped = false;
    // The play of main.ogg must carry 3 as its parameter.
    for (const auto& e : headless_sound_events())
        if (e.kind == SoundEventKind::Play && e.path == "data/sound/bgm/main.ogg" && e.param == 3) looped = true;
    EXPECT_TRUE(looped);
}

// Entry 1 (continue) must write the full 1348-byte save file within the passes before pass 5
// closes the window.
TEST_F(GameLoopTest, ContinueCreatesTheSaveFile) {
    run([&](int pass) {
        if (pass == 2) {
            point_at_entry(1);
            headless_set_buttons(1);
        }
        if (pass == 5) headless_close_window();
    });
    EXPECT_EQ(1348u, read_file("savedata/savedata.dat").size());
}

TEST_F(GameLoopTest, MuteSilencesEveryBankSoundBeforeTheFirstFrame) {
    for (int mute : {1, 2}) {
        headless_reset();
        reset_scene_globals();
        SystemSettings s{};
        std::strcpy(s.handle_name, "p");
        s.mute = mute;
        // The settings file is the raw bytes of the struct, so the file layout is the in-memory
        // layout of SystemSettings.
        write_file("savedata/system.dat", std::string(reinterpret_cast<char*>(&s), sizeof s));
        int volume_at_first_pass = -2;
        run([&](int pass) {
            // The volume is read at pass 0, before any frame has been presented, so muting must
            // happen during start-up.
            if (pass == 0) volume_at_first_pass = headless_sound_volume(g_sounds->effects[0]);
            if (pass == 1) headless_close_window();
        });
        // A stored 2 is read as 1 (mute on) since flags are 0 or 1.
        EXPECT_EQ(0, volume_at_first_pass) << mute;
    }
    headless_reset();
    reset_scene_globals();
    SystemSettings s{};
    write_file("savedata/system.dat", std::string(reinterpret_cast<char*>(&s), sizeof s));
    int volume = -2;
    run([&](int pass) {
        if (pass == 0) volume = headless_sound_volume(g_sounds->effects[0]);
        if (pass == 1) headless_close_window();
    });
    // With zeroed settings the first effect keeps full volume, 255.
    EXPECT_EQ(255, volume);
}

TEST_F(GameLoopTest, FailingFlipClearOrMouseEndsTheLoopWithShutDown) {
    for (int which = 0; which < 3; ++which) {
        headless_reset();
        reset_scene_globals();
        // The settings file is removed before each run, so finding it afterwards proves this run's
        // shutdown wrote it.
        std::remove("savedata/system.dat");
        // No script here closes the window. From pass 3 on the chosen kit call fails, and the loop
        // must end by itself with 0.
        EXPECT_EQ(0, run([&](int pass) {
            if (pass == 3) {
                if (which == 0) headless_set_flip_fails(true);
                if (which == 1) headless_set_clear_fails(true);
                if (which == 2) headless_set_mouse_fails(true);
            }
        }));
        EXPECT_TRUE(file_exists("savedata/system.dat")) << which;
    }
}

TEST_F(GameLoopTest, MissingDataLeavesHandlesAtMinusOneAndRunsOn) {
    // This second directory is built after the fixture's dir, so none of the files written in
    // SetUp can be found.
    TempGameDir empty;  // no data at all
    headless_reset();
    reset_scene_globals();
    EXPECT_EQ(0, run([&](int pass) {
        if (pass == 0) {
            EXPECT_EQ(-1, g_item_icons[0]);
            EXPECT_EQ(-1, g_world_images[5]);
            EXPECT_EQ(-1, g_sounds->music[0]);
        }
        if (pass == 30) headless_close_window();
    }));
}

TEST_F(GameLoopTest, MissingSavedataFolderWritesNothingAndRunsOn) {
    // The false argument sets up a directory with no savedata folder. The game must still reach
    // the home scene and must not create the folder.
    TempGameDir bare(false);
    headless_reset();
    reset_scene_globals();
    EXPECT_EQ(0, run([&](int pass) {
        if (pass == 2) {
            point_at_entry(1);  // continue: the save file cannot be created
            headless_set_buttons(1);
        }
        if (pass == 6) {
            EXPECT_EQ(kSceneHome, g_scene);
            EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
            headless_close_window();
        }
    }));
    EXPECT_FALSE(file_exists("savedata"));
}

// This test has no fixture, so it pairs set_up_shared_records with tear_down_shared_records
// itself. Leaving the stage scene for home resets g_stage_index from 5 to 1.
TEST(SceneMachine, StageLeavesOneInTheStageIndex) {
    TempGameDir dir;
    set_up_shared_records();
    g_scene = kSceneStage;
    g_scene_phase = kPhaseCreate;
    g_stage_index = 5;
    run_pass();
    EXPECT_EQ(kPhaseRun, g_scene_phase);
    g_next_scene = kSceneHome;
    g_scene_phase = kPhaseDestroy;
    run_pass();
    EXPECT_EQ(kSceneHome, g_scene);
    EXPECT_EQ(kPhaseCreate, g_scene_phase);
    EXPECT_EQ(1, g_stage_index);
    // Unknown phases do nothing.
    g_scene_phase = 7;
    run_pass();
    EXPECT_EQ(kSceneHome, g_scene);
    g_scene_phase = kPhaseRestart;  // the home scene has no restart
    run_pass();
    EXPECT_EQ(kPhaseRestart, g_scene_phase);
    tear_down_shared_records();
}

TEST_F(GameLoopTest, UnreadableSettingsFileIsNotReplacedByDefaultsAtShutDown) {
    // A link that loops cannot be opened: the game runs on its defaults and
    // leaves the link as it found it.
    ASSERT_EQ(0, symlink("system.dat", "savedata/system.dat"));
    EXPECT_EQ(0, run([&](int pass) {
        if (pass == 0) {
            EXPECT_STREQ("noname", g_system->handle_name);
        }
        if (pass == 3) headless_close_window();
    }));
    struct stat sb;
    // lstat is used because stat would follow the looping link and fail.
    ASSERT_EQ(0, lstat("savedata/system.dat", &sb));
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    // Nothing else was left beside it (no temporary of a write).
    int entries = 0;
    // Exactly one entry means the link alone. No temporary file from a settings write was left
    // behind.
    for (const auto& e : std::filesystem::directory_iterator("savedata")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(1, entries);
}
