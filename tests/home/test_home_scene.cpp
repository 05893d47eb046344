/*
 * Tests the home scene on the headless platform through the HomeTest fixture. Each test either
 * drives the scene machine with run_pass or builds the scene directly with create_scene, then
 * checks recorded draws, sound events, the save file and the live image, font and text-input
 * counts. The play-time tests set the stored play time, the base and the headless clock before
 * create_scene, because the scene reads them when it is built; g_stage_index 1 stands for a return
 * from a stage. Tests that destroy the scene themselves clear scene_alive_ afterwards.
 */
#include <filesystem>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"

namespace {

// Counts stretched draws of the back-button picture in headless_draws(). A draw is faded when it
// uses blend mode 1 with parameter 80, and opaque otherwise. Both out-counters are optional, and
// each counted draw goes to exactly one of them.
int retry_draws(int* alpha80 = nullptr, int* opaque = nullptr) {
    int count = 0;
    for (const DrawRecord& r : headless_draws()) {
        if (r.kind != DrawKind::Stretched || headless_image_path(r.image) != "data/img/retry.png") continue;
        ++count;
        bool faded = r.blend_mode == 1 && r.blend_param == 80;
        if (faded && alpha80) ++*alpha80;
        if (!faded && opaque) ++*opaque;
    }
    return count;
}

// A file of the wrong size fails the EXPECT but still returns the zeroed record, so the caller's
// checks report mismatches instead of copying a short buffer.
SaveData read_save_file() {
    SaveData record{};
    std::string bytes = read_file(kSaveDataPath);
    EXPECT_EQ(sizeof record, bytes.size());
    if (bytes.size() == sizeof record) memcpy(&record, bytes.data(), sizeof record);
    return record;
}

}  // namespace

using HomeSceneTest = HomeTest;

TEST_F(HomeSceneTest, EnteredFromTheTitleThroughTheMachineShowsTheMenuAndSavesNothing) {
    g_scene = kSceneHome;
    g_scene_phase = kPhaseCreate;
    // Index 0 takes the entry path: main menu and no save. The return tests below use 1, which
    // opens stage select.
    g_stage_index = 0;
    run_pass();  // creates the scene and starts the home music
    EXPECT_EQ(kPhaseRun, g_scene_phase);
    bool music_started = false;
    for (const SoundEvent& e : headless_sound_events())
        if (e.kind == SoundEventKind::Play && e.sound == g_sounds->music[0] && e.param == 3) music_started = true;
    EXPECT_TRUE(music_started);

    // On sub-screens the back button lies under this point. The main menu draws no retry picture
    // even with the cursor here.
    headless_set_mouse(760, 560);
    run_pass();
    EXPECT_TRUE(drew("ステージセレクト"));
    EXPECT_TRUE(drew("システム"));
    EXPECT_EQ(0, retry_draws());
    EXPECT_FALSE(file_exists(kSaveDataPath));

    // Leave through the machine so that the scene is destroyed.
    g_next_scene = kSceneQuit;
    // Asking for the quit scene with the destroy phase makes the next pass tear the home scene
    // down through the machine.
    g_scene_phase = kPhaseDestroy;
    run_pass();
}

TEST_F(HomeSceneTest, ReturnFromAStageOpensStageSelectAndAutosavesThePlayTime) {
    g_save->play_time = 5000;
    g_save->money = 1234;
    g_play_time_base = 1000;
    headless_set_time(4000);
    g_stage_index = 1;
    create_scene();
    EXPECT_EQ(kHomeStageSelect, scene_.screen);
    ASSERT_TRUE(file_exists(kSaveDataPath));
    SaveData saved = read_save_file();
    // The autosave adds the unsaved span to the record: 5000 + (4000 - 1000) = 8000. The base then
    // moves to the clock, 4000.
    EXPECT_EQ(8000, saved.play_time);
    EXPECT_EQ(1234, saved.money);
    EXPECT_EQ(8000, g_save->play_time);
    EXPECT_EQ(4000, g_play_time_base);
    EXPECT_TRUE(effects_played().empty());  // the autosave is silent

    // The saved span is never counted twice.
    headless_set_time(6000);
    // 8000 saved + (6000 - 4000) since the new base = 10000, so the span up to 4000 is not counted
    // again.
    EXPECT_EQ(10000, current_play_time());
}

TEST_F(HomeSceneTest, ReturnFromAStageWithAutosaveOffLeavesTheFileAndTheClockAlone) {
    g_system->autosave = 0;
    write_file(kSaveDataPath, "old");
    g_save->play_time = 5000;
    g_play_time_base = 1000;
    headless_set_time(4000);
    g_stage_index = 1;
    create_scene();
    EXPECT_EQ(kHomeStageSelect, scene_.screen);
    EXPECT_EQ("old", read_file(kSaveDataPath));
    EXPECT_EQ(5000, g_save->play_time);
    EXPECT_EQ(1000, g_play_time_base);
    headless_set_time(9000);
    // Nothing was moved, so the whole span still counts from the old base: 5000 + (9000 - 1000) =
    // 13000.
    EXPECT_EQ(13000, current_play_time());
}

TEST_F(HomeSceneTest, AutosaveWithoutASavedataFolderKeepsRecordAndBase) {
    // Without the folder the save write fails, and a failed write must leave the record and the
    // base untouched.
    std::filesystem::remove_all("savedata");
    g_save->play_time = 5000;
    g_play_time_base = 1000;
    headless_set_time(4000);
    g_stage_index = 1;
    create_scene();
    EXPECT_EQ(kHomeStageSelect, scene_.screen);
    EXPECT_FALSE(file_exists(kSaveDataPath));
    // Nothing was written, so nothing is moved from the unsaved part.
    EXPECT_EQ(5000, g_save->play_time);
    EXPECT_EQ(1000, g_play_time_base);
    // 5000 + (4000 - 1000), the same total an autosave-free return gives.
    EXPECT_EQ(8000, current_play_time());
}

TEST_F(HomeSceneTest, BackButtonFadedInBaseStateOpaqueUnderTheMouseAbsentInDialogs) {
    create_scene();
    frame_at(10, 10);
    EXPECT_EQ(0, retry_draws());  // main menu: no back button

    scene_.screen = kHomeEquipment;
    frame_at(10, 10);
    int faded = 0, opaque = 0;
    EXPECT_EQ(1, retry_draws(&faded, &opaque));
    EXPECT_EQ(1, faded);

    frame_at(740, 540);
    faded = opaque = 0;
    // Under the cursor the button is drawn twice: the faded base copy and an opaque copy on top.
    EXPECT_EQ(2, retry_draws(&faded, &opaque));
    EXPECT_EQ(1, faded);
    EXPECT_EQ(1, opaque);
    EXPECT_EQ(opaque, retry_draws() - faded);
    // The opaque one is drawn last, over the sub-screen.
    EXPECT_EQ("data/img/retry.png", headless_image_path(headless_draws().back().image));

    scene_.sub_state = 1;  // the picker is open
    frame_at(740, 540);
    EXPECT_EQ(0, retry_draws());
}

TEST_F(HomeSceneTest, BackButtonClickReturnsToTheMenuOnlyInTheBaseState) {
    create_scene();
    scene_.screen = kHomeShop;
    // The bottom-right corner pixel still lies inside the button.
    click(799, 599);
    EXPECT_EQ(kHomeMenu, scene_.screen);
    // Cleared so that the empty-effects check below covers only the two clicks that must do
    // nothing.
    clear_effects();

    scene_.screen = kHomeStageSelect;
    scene_.sub_state = 1;  // mode dialog: the back button is not there
    click(740, 540);
    EXPECT_EQ(kHomeStageSelect, scene_.screen);

    scene_.sub_state = 0;
    // Together with the 740 click above, this places the button's left edge between x 735 and 740.
    click(735, 540);  // just left of the button
    EXPECT_EQ(kHomeStageSelect, scene_.screen);
    EXPECT_TRUE(effects_played().empty());
}

TEST_F(HomeSceneTest, ClosingANoticeOverTheBackButtonAlsoReturnsToTheMenu) {
    create_scene();
    scene_.screen = kHomeStageSelect;
    scene_.sub_state = 3;  // the no-money notice
    // The click both dismisses the notice and lands on the back button, so it takes two steps at
    // once.
    click(760, 560);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeMenu, scene_.screen);
}

TEST_F(HomeSceneTest, DataListBackButtonReturnsToTheDataMenuAndFreesTheFaces) {
    create_scene();
    scene_.screen = kHomeData;
    scene_.sub_state = 2;  // the monster list
    // Every face slot gets a live image, so leaving the list must free each one. The first and the
    // one at index 32 are probed.
    for (int& face : scene_.monster_faces) face = load_image("data/img/icon/hp.png", 0);
    int first_face = scene_.monster_faces[0], last_face = scene_.monster_faces[32];
    ASSERT_TRUE(headless_image_alive(first_face));
    click(760, 560);
    EXPECT_EQ(kHomeData, scene_.screen);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_FALSE(headless_image_alive(first_face));
    EXPECT_FALSE(headless_image_alive(last_face));
}

TEST_F(HomeSceneTest, DestroyReleasesEveryImageAndFontTheSceneLoaded) {
    int images_before = headless_live_image_count();
    int fonts_before = headless_live_font_count();
    create_scene();
    // 10 single pictures, 9 tiles, 6 menu pictures, 12 heroine tiles, the back button.
    EXPECT_EQ(images_before + 38, headless_live_image_count());
    EXPECT_EQ(fonts_before + 3, headless_live_font_count());
    // Slot icons are the shared item icons, not copies. The loop at the end checks that destroy
    // leaves them alive.
    EXPECT_EQ(g_item_icons[3], scene_.slot_layouts[0].icon);
    EXPECT_EQ(g_item_icons[6], scene_.slot_layouts[3].icon);
    home_scene_destroy(&scene_);
    scene_alive_ = false;
    EXPECT_EQ(images_before, headless_live_image_count());
    EXPECT_EQ(fonts_before, headless_live_font_count());
    for (int icon : g_item_icons) EXPECT_TRUE(headless_image_alive(icon));
}

// Shut-down can destroy the scene with the monster list or the name entry open.
TEST_F(HomeSceneTest, DestroyAlsoReleasesOpenFacesAndTheNameField) {
    int images_before = headless_live_image_count();
    create_scene();
    scene_.screen = kHomeData;
    scene_.sub_state = 2;  // the monster list
    for (int& face : scene_.monster_faces) face = load_image("data/img/icon/hp.png", 0);
    // The field is made by hand, as if the name entry were open. Destroy must release it along
    // with the faces.
    scene_.text_input = text_input_create(15, 0, 1, 0, 0);
    ASSERT_EQ(1, headless_live_text_input_count());
    home_scene_destroy(&scene_);
    scene_alive_ = false;
    EXPECT_EQ(images_before, headless_live_image_count());
    EXPECT_EQ(0, headless_live_text_input_count());
}

TEST_F(HomeSceneTest, MissingPicturesAndFontsDoNotStopTheScene) {
    std::filesystem::remove_all("data/img/menu");
    std::filesystem::remove("data/img/retry.png");
    create_scene();
    // A picture that fails to load is kept as -1, and the scene goes on drawing its text.
    EXPECT_EQ(-1, scene_.menu_images[0]);
    frame_at(250, 200);
    EXPECT_TRUE(drew("ステージセレクト"));
    scene_.screen = kHomeShop;
    // A shop frame under the back button with the button picture gone. The test passes only if the
    // scene keeps running.
    frame_at(760, 560);
}
