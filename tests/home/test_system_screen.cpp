/*
 * Tests the settings screen of the home scene, whose three rows each offer two options (autosave,
 * click method and mute), together with the manual-save dialog. A later pair of whole-game runs
 * checks that a mute chosen there is stored at exit and applied in the next run. The fixture
 * starts with autosave on, click on release and mute off, opens the scene straight on the settings
 * screen and builds one frame, so that draw records exist before the first check. Helpers find an
 * option's box by its coordinates, gather every sound's volume, and read the save file back as the
 * raw bytes of SaveData.
 */
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"

namespace {

// Option o of row k: its box's top-left corner.
int option_x(int o) { return 440 + 100 * o; }
// The option boxes' fills are drawn 3 pixels above this y (see box_filled).
int row_y(int k) { return 53 + 30 * k; }
constexpr int kSaveX = 200, kSaveY = 410;  // the "セーブする" button
constexpr int kYesX = 300, kNoX = 500, kDialogY = 300;

class SystemScreenTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        g_system->autosave = 1;
        g_system->click_method = kClickOnRelease;
        g_system->mute = 0;
        create_scene();
        scene_.screen = kHomeSystem;
        // Builds one frame so that the first assertions have draw records to inspect.
        frame_at(0, 0);
    }

    // True when the frame being built filled option o's box of row k in this colour.
    bool box_filled(int k, int o, int color) const {
        // Only filled rectangles (flag 1) of the latest frame are checked, matching both the box's
        // corner and the colour.
        for (const DrawRecord& r : headless_draws())
            if (r.kind == DrawKind::Rect && r.flag == 1 && r.x1 == option_x(o) && r.y1 == row_y(k) - 3 &&
                r.color == color)
                return true;
        return false;
    }
    std::vector<int> bank_volumes() const {
        std::vector<int> v;
        // Music comes first, then effects; the tests expect 12 sounds in total.
        for (int i = 0; i < g_sounds->music_count; ++i) v.push_back(headless_sound_volume(g_sounds->music[i]));
        for (int i = 0; i < g_sounds->effect_count; ++i) v.push_back(headless_sound_volume(g_sounds->effects[i]));
        return v;
    }
    SaveData save_file() const {
        SaveData s{};
        std::string bytes = read_file(kSaveDataPath);
        EXPECT_EQ(sizeof s, bytes.size());
        // On a size mismatch, the struct stays zeroed and the EXPECT above reports the failure.
        if (bytes.size() == sizeof s) std::memcpy(&s, bytes.data(), sizeof s);
        return s;
    }
};

}  // namespace

TEST_F(SystemScreenTest, DefaultsShowOnUpAndOffAsChosen) {
    EXPECT_TRUE(box_filled(0, 0, g_colors->white));   // autosave "ＯＮ"
    EXPECT_TRUE(box_filled(1, 1, g_colors->white));   // click method "ＵＰ"
    EXPECT_TRUE(box_filled(2, 1, g_colors->white));   // mute "ＯＦＦ"
    EXPECT_FALSE(box_filled(0, 1, g_colors->white));
    frame_at(option_x(1) + 5, row_y(0) + 5);          // hovering the other option
    EXPECT_TRUE(box_filled(0, 1, g_colors->orange));
}

TEST_F(SystemScreenTest, ClickingTheOtherOptionFlipsTheSettingAndClickingTheChosenOneDoesNothing) {
    struct Case {
        int row, option, dx;  // dx: where in the option's area (the box or the word)
        int* setting;
        int expected;
        bool sound;
    };
    // The cases run in order and share state: the second case relies on the first having already
    // turned autosave off.
    const Case cases[] = {
        {0, 1, 5, &g_system->autosave, 0, true},       // "ＯＦＦ"
        {0, 1, 5, &g_system->autosave, 0, false},      // again: already chosen
        {0, 0, 45, &g_system->autosave, 1, true},      // "ＯＮ", clicked on its word
        {1, 0, 5, &g_system->click_method, 1, true},   // "DOWN"
        {1, 1, 55, &g_system->click_method, 0, true},  // "ＵＰ", at the word's far end
        {1, 1, 61, &g_system->click_method, 0, false}, // just outside the area
    };
    for (const Case& c : cases) {
        clear_effects();
        // Option 1 of row 1 starts at x 540: dx 55 still hits its word, while dx 61 falls outside
        // its area.
        click(option_x(c.option) + c.dx, row_y(c.row) + 5);
        EXPECT_EQ(c.expected, *c.setting) << c.row << "," << c.option << "," << c.dx;
        EXPECT_EQ(c.sound ? std::vector<int>{kSeClick} : std::vector<int>{}, effects_played())
            << c.row << "," << c.option << "," << c.dx;
    }
    EXPECT_FALSE(file_exists(kSystemPath));  // settings reach the file at shut-down only
}

TEST_F(SystemScreenTest, MuteSilencesEverySoundAtOnceAndUnmuteRestoresFullVolume) {
    // Effect 3 is lowered first, so unmuting is shown to restore full volume (255) rather than the
    // earlier 100.
    sound_set_volume(100, g_sounds->effects[3]);
    click(option_x(0) + 5, row_y(2) + 5);  // "ＯＮ"
    EXPECT_EQ(1, g_system->mute);
    // All 12 sounds drop to 0 with one click.
    EXPECT_EQ(std::vector<int>(12, 0), bank_volumes());

    click(option_x(1) + 5, row_y(2) + 5);  // "ＯＦＦ"
    EXPECT_EQ(0, g_system->mute);
    EXPECT_EQ(std::vector<int>(12, 255), bank_volumes());
}

TEST_F(SystemScreenTest, TwoManualSavesInARowCountEachSpanOnce) {
    g_save->play_time = 1000;
    g_save->money = 77;
    g_play_time_base = 0;
    headless_set_time(5000);
    clear_effects();
    // The first save: play time 1000 + (5000 - 0) = 6000 is written, and the base moves to 5000.
    click(kSaveX, kSaveY);
    EXPECT_EQ(1, scene_.sub_state);
    EXPECT_TRUE(effects_played().empty());  // opening the dialog is silent
    // A frame without a click, so that the dialog's question gets drawn.
    frame_at(kYesX, kDialogY);
    EXPECT_TRUE(drew("セーブします。よろしいですか？"));
    click(kYesX, kDialogY);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(6000, save_file().play_time);
    EXPECT_EQ(77, save_file().money);
    EXPECT_EQ(5000, g_play_time_base);
    EXPECT_EQ(std::vector<int>{kSeStart}, effects_played());

    // The second save adds only the new span: 6000 + (8000 - 5000) = 9000. The in-memory play time
    // and the base follow it.
    headless_set_time(8000);
    click(kSaveX, kSaveY);
    click(kYesX, kDialogY);
    EXPECT_EQ(9000, save_file().play_time);
    EXPECT_EQ(9000, g_save->play_time);
    EXPECT_EQ(8000, g_play_time_base);
}

TEST_F(SystemScreenTest, NoAndRightClickCloseTheDialogWithoutSaving) {
    headless_set_time(5000);
    click(kSaveX, kSaveY);
    click(kNoX, kDialogY);
    EXPECT_EQ(0, scene_.sub_state);
    click(kSaveX, kSaveY);
    right_click(kYesX, kDialogY);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeSystem, scene_.screen);
    EXPECT_FALSE(file_exists(kSaveDataPath));
    EXPECT_EQ(0, g_save->play_time);
    EXPECT_EQ(0, g_play_time_base);

    // With no dialog open, a right click leaves the settings screen for the menu.
    right_click();
    EXPECT_EQ(kHomeMenu, scene_.screen);
}

TEST_F(SystemScreenTest, FailedSaveSoundsTheErrorAndChangesNothing) {
    // With the save directory gone, the write fails. The error sound plays, and neither the play
    // time nor the base moves.
    std::filesystem::remove_all("savedata");
    g_save->play_time = 1000;
    headless_set_time(5000);
    clear_effects();
    click(kSaveX, kSaveY);
    click(kYesX, kDialogY);
    EXPECT_EQ(std::vector<int>{kSeNoMoney}, effects_played());
    EXPECT_EQ(1000, g_save->play_time);
    EXPECT_EQ(0, g_play_time_base);
    EXPECT_FALSE(file_exists(kSaveDataPath));
}

// ---- Across two runs of the whole game ----

namespace {

int run_game(std::function<void(int)> script) {
    // The hook runs on every pass. From pass 200 on it closes the window, so that a script that
    // never closes it cannot keep the game running.
    headless_set_pass_hook([script](int pass) {
        if (pass >= 200) headless_close_window();
        script(pass);
    });
    return game_main();
}

// Presses at (x, y) on pass `at` and releases on the next pass.
void click_on_pass(int pass, int at, int x, int y) {
    if (pass == at) {
        headless_set_mouse(x, y);
        headless_set_buttons(1);
    }
    // Releasing on the following pass completes the click, including for the click-on-release
    // setting.
    if (pass == at + 1) headless_set_buttons(0);
}

}  // namespace

TEST(SystemScreenRuns, MuteChosenOnTheSystemScreenHoldsInTheNextRun) {
    TempGameDir dir;
    write_fixture_stage_table();
    write_fixture_media();
    write_file("data/img/top_logo.png", tiny_png(400, 200));
    write_file("data/img/icon/flag.png", tiny_png(32, 32));
    write_file("data/img/chara/sora.png", tiny_png(96, 128));

    headless_reset();
    reset_scene_globals();
    int mute_in_game = -1;
    // A new game on pass 2, the settings screen on pass 8, and mute "ＯＮ" on pass 12 (option 0 of
    // row 2). Pass 15 records the setting and closes the window.
    EXPECT_EQ(0, run_game([&](int pass) {
        click_on_pass(pass, 2, 650, 420);   // the title's "初めから"
        click_on_pass(pass, 8, 550, 400);   // the main menu's "システム"
        click_on_pass(pass, 12, 445, 115);  // mute "ＯＮ"
        if (pass == 15) {
            mute_in_game = g_system->mute;
            headless_close_window();
        }
    }));
    EXPECT_EQ(1, mute_in_game);
    SystemSettings stored{};
    // The settings file holds exactly one SystemSettings struct, written at shut-down with mute
    // set.
    std::string bytes = read_file(kSystemPath);
    ASSERT_EQ(sizeof stored, bytes.size());
    std::memcpy(&stored, bytes.data(), sizeof stored);
    EXPECT_EQ(1, stored.mute);
    EXPECT_FALSE(file_exists(kSaveDataPath));  // the save file is not written at exit

    headless_reset();
    reset_scene_globals();
    int music_volume = -2, effect_volume = -2;
    // The second run reads two volumes on its first pass and closes. Both are 0, because the
    // stored mute is already in effect at start.
    run_game([&](int pass) {
        if (pass == 0) {
            music_volume = headless_sound_volume(g_sounds->music[0]);
            effect_volume = headless_sound_volume(g_sounds->effects[0]);
            headless_close_window();
        }
    });
    EXPECT_EQ(0, music_volume);
    EXPECT_EQ(0, effect_volume);
}
