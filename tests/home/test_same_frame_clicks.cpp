// A left and a right click in the same frame on a sub-screen's base state:
// the left click's action happens and the right click then goes back to the
// main menu, except that nothing is opened on the way out. The equipment
// screen differs: its picker opens and the right click closes it again.
#include <functional>
#include <string>
#include <vector>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"

namespace {

// Every stage row cleared: all twenty are shown, so the list scrolls.
void clear_every_stage() {
    // stage_progress yields a writable entry, so assigning to it marks the row cleared in normal
    // mode.
    for (int row = 0; row < kStageRowCount; ++row) stage_progress(g_save, row, kModeNormal) = kProgressCleared;
}

// One sub-screen click. The screen and setup prepare a fresh scene, and the left click lands at x,
// y while key is held. effects lists the sounds the frame must play, and check looks at what the
// click left. ends_on defaults to the main menu; only the equipment case overrides it.
struct Case {
    const char* what;
    int screen;
    std::function<void(HomeScene&)> setup;
    int x, y;   // where the left click lands
    int key;    // a key held in that frame, or -1
    std::vector<int> effects;
    std::function<void(const HomeScene&)> check;  // what the left click left behind
    int ends_on = kHomeMenu;                      // the screen after the frame
};

// Scene globals such as the stage index, play mode and list scroll are reset around the test, so
// none leaks in from or out to other tests.
class SameFrameClicksTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        reset_scene_globals();
    }
    void TearDown() override {
        reset_scene_globals();
        HomeTest::TearDown();
    }
};

constexpr int kNoKey = -1;
// setup is always called, so cases with nothing to prepare pass this no-op. check, by contrast,
// may be nullptr.
auto nothing = [](HomeScene&) {};

}  // namespace

TEST_F(SameFrameClicksTest, LeftActionThenBackUnlessItWouldOpenSomething) {
    const Case cases[] = {
        // ---- Stage select ----
        {"stage select: unopened row with the money (opening dialog)", kHomeStageSelect,
         [](HomeScene&) {
             stage_progress(g_save, 0, kModeNormal) = kProgressCleared;  // shows row 1 at position 1
             g_save->money = 1000;
             // A marker value: if it is still 7 afterwards, no stage was started.
             g_stage_index = 7;
         },
         100, 90, kNoKey, {},
         [](const HomeScene&) {
             // Money unchanged and row 1 still closed show that the opening dialog was opened,
             // then left without paying.
             EXPECT_EQ(1000, g_save->money);
             EXPECT_EQ(kProgressClosed, stage_progress(g_save, 1, kModeNormal));
             EXPECT_EQ(7, g_stage_index);
         }},
        {"stage select: unopened row without the money (notice)", kHomeStageSelect,
         [](HomeScene&) {
             stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
             g_save->money = 0;
         },
         100, 90, kNoKey, {}, [](const HomeScene&) { EXPECT_EQ(0, g_stage_index); }},
        {"stage select: row cleared in normal mode (mode dialog)", kHomeStageSelect,
         [](HomeScene&) { stage_progress(g_save, 0, kModeNormal) = kProgressCleared; }, 100, 30, kNoKey, {},
         [](const HomeScene&) { EXPECT_EQ(kPhaseCreate, g_scene_phase); }},
        {"stage select: opened row starts its stage", kHomeStageSelect,
         [](HomeScene&) { g_play_mode = kModeWild; }, 100, 90, kNoKey, {kSeStart},
         [](const HomeScene&) {
             // With no rows cleared, the row at y 90 is row 4, which is open from the start.
             // Starting it resets the wild mode set above to normal.
             EXPECT_EQ(4, g_stage_index);
             EXPECT_EQ(kModeNormal, g_play_mode);
             EXPECT_EQ(kSceneStage, g_next_scene);
             EXPECT_EQ(kPhaseDestroy, g_scene_phase);
         }},
        {"stage select: lower strip scrolls", kHomeStageSelect, [](HomeScene&) { clear_every_stage(); }, 390, 450,
         kNoKey, {kSeClick}, [](const HomeScene&) { EXPECT_EQ(1, g_stage_list_scroll); }},
        {"stage select: Down key scrolls", kHomeStageSelect, [](HomeScene&) { clear_every_stage(); }, 600, 300,
         kKeyDown, {}, [](const HomeScene&) { EXPECT_EQ(1, g_stage_list_scroll); }},
        {"stage select: Up key scrolls", kHomeStageSelect,
         [](HomeScene&) {
             clear_every_stage();
             g_stage_list_scroll = 5;
         },
         600, 300, kKeyUp, {}, [](const HomeScene&) { EXPECT_EQ(4, g_stage_list_scroll); }},

        // ---- Equipment ----
        {"equipment: a slot (picker)", kHomeEquipment,
         [](HomeScene& s) {
             s.selection = 2;
             s.page = 1;
         },
         76, 80, kNoKey, {kSeClick},
         [](const HomeScene& s) {
             // The click on the glove slot moved selection from 2 and page from 1 to the picker's
             // start. The right click then closed the picker but stayed on equipment.
             EXPECT_EQ(kSlotGlove, s.selection);  // the glove's picker was opened, then closed
             EXPECT_EQ(0, s.page);
             int x = 0, y = 0;
             mouse_position(&x, &y);
             EXPECT_EQ(430, x);  // the cursor went over the picker's first row
             EXPECT_EQ(50, y);
         },
         kHomeEquipment},

        // ---- Shop (item 0 costs 10) ----
        {"shop: affordable row without Z (purchase dialog)", kHomeShop,
         [](HomeScene&) {
             g_save->owned[0] = 1;
             g_save->money = 100;
         },
         100, 50, kNoKey, {},
         [](const HomeScene& s) {
             EXPECT_EQ(100, g_save->money);
             // No purchase is pending once the right click has closed the dialog.
             EXPECT_EQ(-1, s.pending_pick);
         }},
        {"shop: row too dear (notice)", kHomeShop,
         [](HomeScene&) {
             g_save->owned[0] = 1;
             g_save->money = 5;
         },
         100, 50, kNoKey, {}, [](const HomeScene& s) { EXPECT_EQ(-1, s.pending_pick); }},
        {"shop: affordable row with Z buys at once", kHomeShop,
         [](HomeScene&) {
             g_save->owned[0] = 1;
             g_save->money = 100;
         },
         100, 50, kKeyZ, {kSeBought},
         [](const HomeScene&) {
             // Holding Z skips the dialog: 100 - 10 = 90 money left, and one more owned and one in
             // stock.
             EXPECT_EQ(90, g_save->money);
             EXPECT_EQ(2, g_save->owned[0]);
             EXPECT_EQ(1, g_save->stock[0]);
         }},
        {"shop: back arrow turns the page", kHomeShop, [](HomeScene& s) { s.page = 1; }, 100, 580, kNoKey, {},
         [](const HomeScene& s) { EXPECT_EQ(0, s.page); }},

        // ---- Net ranking ----
        {"net ranking: handle-name button (text entry)", kHomeNetRanking, nothing, 230, 300, kNoKey, {},
         [](const HomeScene&) { EXPECT_EQ(0, headless_live_text_input_count()); }},
        {"net ranking: send button (ends on a notice)", kHomeNetRanking, nothing, 400, 300, kNoKey, {},
         [](const HomeScene&) {
             // Leaving the screen in the same frame means no request is sent and proof 10 stays
             // unset.
             EXPECT_TRUE(headless_urls_fetched().empty());
             EXPECT_EQ(0, g_save->proofs[10]);
         }},
        {"net ranking: ranking page button opens the browser", kHomeNetRanking, nothing, 570, 380, kNoKey,
         {kSeClick}, [](const HomeScene&) { EXPECT_EQ(1u, headless_urls_opened().size()); }},

        // ---- Data screen: every entry opens a list ----
        {"data: item list", kHomeData, nothing, 206, 300, kNoKey, {}, nullptr},
        {"data: monster list (faces)", kHomeData, nothing, 352, 300, kNoKey, {},
         [](const HomeScene& s) {
             // Each face slot was freed and reset to -1 when the right click closed the list.
             for (int face : s.monster_faces) EXPECT_EQ(-1, face);
         }},
        {"data: title list", kHomeData, nothing, 498, 300, kNoKey, {}, nullptr},

        // ---- System screen ----
        {"system: autosave OFF toggles", kHomeSystem, [](HomeScene&) { g_system->autosave = 1; }, 545, 58,
         kNoKey, {kSeClick}, [](const HomeScene&) { EXPECT_EQ(0, g_system->autosave); }},
        {"system: save button (save dialog)", kHomeSystem, nothing, 200, 410, kNoKey, {},
         [](const HomeScene&) { EXPECT_FALSE(file_exists(kSaveDataPath)); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh save and fresh globals, so a purchase, a scroll or an
        // autosave toggle from one case cannot shape the next.
        reset_save_data(g_save);
        reset_scene_globals();
        create_scene();
        scene_.screen = c.screen;
        c.setup(scene_);
        // A first frame without buttons lets the scene see the cursor at the click point before
        // the press.
        frame_at(c.x, c.y, 0);
        // Clears sounds from creation and the hover frame, so only the click frame's effects are
        // compared.
        clear_effects();
        if (c.key != kNoKey) headless_set_key(c.key, true);
        // Buttons 3 is 1 | 2: left and right pressed in the same frame.
        frame_at(c.x, c.y, 3);
        if (c.key != kNoKey) headless_set_key(c.key, false);

        EXPECT_EQ(c.ends_on, scene_.screen);
        // Whatever the left click opened, the right click must have closed it: no dialog, list or
        // picker remains.
        EXPECT_EQ(0, scene_.sub_state);
        EXPECT_EQ(c.effects, effects_played());
        if (c.check) c.check(scene_);

        // The menu shows with nothing open and no back button.
        if (c.ends_on == kHomeMenu) {
            // One more empty frame shows what the menu draws now: the menu label, and no draw of
            // the back picture.
            frame_at(0, 0, 0);
            EXPECT_TRUE(drew("ステージセレクト"));
            EXPECT_EQ(0, image_draws(scene_.back_image));
        }
        // Each case's scene is destroyed here, so the next case builds its own. scene_alive_
        // records that it is gone.
        home_scene_destroy(&scene_);
        scene_alive_ = false;
    }
}
