/*
 * Tests the home scene's stage-select screen by driving frames through the headless fixture and
 * reading the results from scene_, from globals such as g_scene_phase, g_stage_index and
 * g_stage_list_scroll, from the effects played and from the recorded draws. A click on a listed
 * position branches on that row's progress and on the money: a cleared row opens the mode dialog,
 * an opened row starts the stage, and a closed row opens either the buy dialog or the no-money
 * notice. The tests also cover the held scroll strip, the arrow keys and the detail panel. Tests
 * that change the stage table rewrite data/map.csv and then call forget_table_rows before the next
 * frame.
 */
#include <climits>
#include <string>
#include <vector>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "tests/support/home_fixture.h"

namespace {

// The stage label drawn at list position p (y 60 * p + 10), or "".
std::string label_at_position(int p) {
    // Looks only at the records of the latest frame and returns the first text drawn at the label
    // column with that position's y.
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.x1 == 25 && r.y1 == 60 * p + 10) return r.text;
    // Nothing drawn at that position, as happens when fewer rows are available than positions.
    return "";
}

int text_color(const char* text) {
    // Returns the colour of the first text record whose string matches exactly, or 0 when the last
    // frame drew no such text.
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.text == text) return r.color;
    return 0;
}

// Rows 0-11 cleared in normal mode: rows 0-12 are available (13 rows).
void clear_first_twelve_rows() {
    // Only normal-mode progress is set; the other modes keep the fixture's values.
    for (int row = 0; row < 12; ++row) stage_progress(g_save, row, kModeNormal) = kProgressCleared;
}

}  // namespace

class StageSelectTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        create_scene();
        // The screen is set directly instead of being reached through the menu, so the first frame
        // already runs the stage-select update.
        scene_.screen = kHomeStageSelect;
    }
};

TEST_F(StageSelectTest, NewGameShowsRowsZeroAndFourAndNothingScrolls) {
    // (100, 10) lies inside position 0, so hovering it selects row 0.
    frame_at(100, 10);
    EXPECT_EQ("Stage1-1", label_at_position(0));
    EXPECT_EQ("Stage2-1", label_at_position(1));
    EXPECT_EQ("", label_at_position(2));
    EXPECT_EQ(0, scene_.selection);

    frame_at(100, 70);
    // y 70 falls in position 1 (60 to 119), which shows row 4, so selection holds the row index
    // and not the position.
    EXPECT_EQ(4, scene_.selection);

    headless_set_key(kKeyDown, true);
    // The Down key and a press on the strip in the same frame: with only two rows available,
    // everything fits and the scroll stays at 0.
    frame_at(390, 500, 1);
    headless_set_key(kKeyDown, false);
    EXPECT_EQ(0, g_stage_list_scroll);

    clear_effects();
    // y 130 is position 2, where nothing is listed: no dialog, no scene change and no sound.
    click(100, 130);  // the third position is empty
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kPhaseCreate, g_scene_phase);
    EXPECT_TRUE(effects_played().empty());
}

TEST_F(StageSelectTest, ClickOutcomesByProgressAndMoney) {
    // Row 0 cleared, so row 1 is shown (position 1) and not yet opened; its price is 200.
    stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
    struct Case {
        int position;
        int money;
        int sub_state;
        int phase;
        int effect;
    } cases[] = {
        {1, 200, 2, kPhaseCreate, kSeClick},    // enough money: the opening dialog
        {1, 199, 3, kPhaseCreate, kSeNoMoney},  // one short: the notice
        {2, 0, 0, kPhaseDestroy, kSeStart},     // row 4, opened: starts in normal mode
        {0, 0, 1, kPhaseCreate, kSeClick},      // row 0, cleared: the mode dialog
    };
    // Maps each position to its row for this progress: with row 0 cleared, the list shows rows 0,
    // 1 and 4.
    const int rows[] = {0, 1, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The state is reset on each pass, because the previous case may have left a dialog open
        // or the scene phase at destroy.
        scene_.sub_state = 0;
        g_scene_phase = kPhaseCreate;
        g_next_scene = 0;
        g_play_mode = 2;
        g_save->money = c.money;
        clear_effects();
        // 60 * p + 30 is the middle of position p; button 1 is held for this frame only.
        frame_at(100, 60 * c.position + 30, 1);
        EXPECT_EQ(c.sub_state, scene_.sub_state);
        EXPECT_EQ(c.phase, g_scene_phase);
        EXPECT_EQ(rows[c.position], g_stage_index);
        EXPECT_EQ(std::vector<int>{c.effect}, effects_played());
        if (c.phase == kPhaseDestroy) {
            EXPECT_EQ(kSceneStage, g_next_scene);
            EXPECT_EQ(kModeNormal, g_play_mode);
        }
        // No outcome charges money on the click itself; opening a row is paid only through the
        // dialog's "はい".
        EXPECT_EQ(c.money, g_save->money);
        // Releases the button so that the next case begins with a fresh press.
        frame_at(100, 60 * c.position + 30, 0);
    }
}

TEST_F(StageSelectTest, OpeningPaysThePriceAndMoneyStaysWithinTheIntRange) {
    // Row 1 (price 200 in the fixture) shown at position 1. A damaged table's
    // negative price adds money, up to the largest int.
    struct Case {
        int price;
        int money;
        int money_after;
    } cases[] = {
        {200, 200, 0},             // exactly the price leaves no money
        {INT_MIN, 1000, INT_MAX},  // would wrap past the largest int
        {-5, INT_MAX - 2, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        std::vector<std::string> lines = {"name,description,number,width,height,bombs,time,rank,stars,price"};
        for (int row = 0; row < kStageRowCount; ++row) lines.push_back(fixture_stage_line(row));
        lines[2] = lines[2].substr(0, lines[2].rfind(',') + 1) + std::to_string(c.price);
        write_file("data/map.csv", crlf_lines(lines));
        forget_table_rows();  // the game reads a table once; this one changed under it
        // Row 1 is closed again, because the previous pass opened and started it.
        stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
        stage_progress(g_save, 1, kModeNormal) = kProgressClosed;
        // The previous pass ended by starting the stage, which left the phase at destroy.
        g_scene_phase = kPhaseCreate;
        g_save->money = c.money;
        // y 90 is position 1, which shows row 1.
        click(100, 90);
        ASSERT_EQ(2, scene_.sub_state);
        frame_at(300, 300);
        EXPECT_TRUE(drew(("ステージを開拓しますか？(" + std::to_string(c.price) + "G)").c_str()));
        // The panel keeps showing the clicked row while the dialog is open.
        EXPECT_TRUE(drew("ステージ未開拓"));
        EXPECT_EQ(1, scene_.selection);

        clear_effects();
        click(300, 300);  // "はい"
        EXPECT_EQ(0, scene_.sub_state);
        // The money is clamped: 1000 - INT_MIN would overflow an int, so the expected result is
        // INT_MAX. Likewise, INT_MAX - 2 + 5 stops at INT_MAX.
        EXPECT_EQ(c.money_after, g_save->money);
        EXPECT_EQ(kProgressOpen, stage_progress(g_save, 1, kModeNormal));
        EXPECT_EQ(std::vector<int>{kSeBought}, effects_played());

        // The next click on it starts it.
        click(100, 90);
        EXPECT_EQ(kPhaseDestroy, g_scene_phase);
        EXPECT_EQ(1, g_stage_index);
    }
}

TEST_F(StageSelectTest, OpeningDialogNoAndRightClickChangeNothing) {
    stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
    g_save->money = 500;
    // Both ways of dismissing the buy dialog are checked from the same starting state.
    for (bool right : {false, true}) {
        click(100, 90);
        ASSERT_EQ(2, scene_.sub_state);
        clear_effects();
        if (right) right_click(300, 300);
        else click(500, 300);  // "いいえ"
        EXPECT_EQ(0, scene_.sub_state);
        EXPECT_EQ(kHomeStageSelect, scene_.screen);
        EXPECT_EQ(500, g_save->money);
        // The row stays closed and no money is taken, so cancelling leaves no trace.
        EXPECT_EQ(kProgressClosed, stage_progress(g_save, 1, kModeNormal));
        EXPECT_TRUE(effects_played().empty());
    }
}

TEST_F(StageSelectTest, NoMoneyNoticeClosesOnAnyClick) {
    stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
    // The money is left at the fixture's value, which is too little for row 1's price, so the
    // click opens the notice (sub-state 3) instead of the buy dialog.
    click(100, 90);
    ASSERT_EQ(3, scene_.sub_state);
    frame_at(10, 10);
    EXPECT_TRUE(drew("所持金が足りません！"));
    // (10, 10) lies far from any button and still closes the notice.
    click(10, 10);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeStageSelect, scene_.screen);
}

TEST_F(StageSelectTest, ModeDialogStartsTheChosenModeAndRightClickCancels) {
    stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
    // y 30 is position 0, which is row 0; since it is cleared, the click opens the mode dialog.
    click(100, 30);
    ASSERT_EQ(1, scene_.sub_state);
    // A right click cancels the dialog without starting anything.
    right_click(500, 300);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kPhaseCreate, g_scene_phase);

    click(100, 30);
    clear_effects();
    // x 211 lies just left of the first mode picture, so the click hits no mode and the dialog
    // stays open.
    click(211, 300);  // left of the first picture: nothing
    EXPECT_EQ(1, scene_.sub_state);
    // The corner pixel still counts as inside the third mode: its label turns orange while the
    // others stay white.
    frame_at(587, 377);  // bottom-right corner of the third mode
    EXPECT_EQ(g_colors->orange, text_color("タイムアタック"));
    EXPECT_EQ(g_colors->white, text_color("ノーマル"));
    // Pressing on that same corner starts row 0 in time-attack mode with the start sound.
    frame_at(587, 377, 1);
    EXPECT_EQ(kPhaseDestroy, g_scene_phase);
    EXPECT_EQ(kSceneStage, g_next_scene);
    EXPECT_EQ(kModeTimeAttack, g_play_mode);
    EXPECT_EQ(0, g_stage_index);
    EXPECT_EQ(std::vector<int>{kSeStart}, effects_played());
}

TEST_F(StageSelectTest, HeldStripRepeatsOnFrameOneThenEveryThirdFromTwentyOne) {
    clear_first_twelve_rows();
    // With 13 rows and 10 positions, the scroll can reach at most 13 - 10 = 3.
    ASSERT_EQ(13, count_available_stages());
    std::vector<int> moved_on;
    int last = g_stage_list_scroll;
    for (int counter = 1; counter <= 30; ++counter) {
        // The button is held on the down strip every frame. The scroll moves on the first held
        // frame and then, from frame 21 on, on every third frame; it would move again on frames 27
        // and 30, but it has already stopped at 3 by then.
        frame_at(390, 450, 1);
        if (g_stage_list_scroll != last) moved_on.push_back(counter);
        last = g_stage_list_scroll;
    }
    EXPECT_EQ((std::vector<int>{1, 21, 24}), moved_on);  // stops at 13 - 10
    EXPECT_EQ(3, g_stage_list_scroll);
    // One sound for each of the three moves.
    EXPECT_EQ(3u, effects_played().size());
    frame_at(390, 450, 0);
    // With the scroll at 3, position 9 shows the thirteenth available row, which is row 12
    // ("Stage4-1").
    EXPECT_EQ("Stage4-1", label_at_position(9));  // the thirteenth shown row is row 12

    // The Up key by the same rule, silently.
    clear_effects();
    // The mouse rests off the strip, so only the key moves the scroll: frames 1 and 21 take it
    // from 3 to 1, and the loop ends before frame 24.
    headless_set_key(kKeyUp, true);
    moved_on.clear();
    for (int counter = 1; counter <= 22; ++counter) {
        frame_at(600, 300);
        if (g_stage_list_scroll != last) moved_on.push_back(counter);
        last = g_stage_list_scroll;
    }
    headless_set_key(kKeyUp, false);
    EXPECT_EQ((std::vector<int>{1, 21}), moved_on);
    EXPECT_EQ(1, g_stage_list_scroll);
    EXPECT_TRUE(effects_played().empty());
}

TEST_F(StageSelectTest, ScrollSurvivesIntoTheNextHomeScene) {
    clear_first_twelve_rows();
    headless_set_key(kKeyDown, true);
    // A Down press of one frame moves the scroll by one, and the release frame adds nothing more.
    frame_at(600, 300);
    headless_set_key(kKeyDown, false);
    frame_at(600, 300);
    EXPECT_EQ(1, g_stage_list_scroll);
    // The scroll is a global, so it outlives the scene. The recreated scene is expected on stage
    // select with position 0 showing row 1 ("Stage1-2").
    home_scene_destroy(&scene_);
    g_stage_index = 1;
    create_scene();
    frame_at(600, 300);
    EXPECT_EQ(kHomeStageSelect, scene_.screen);
    EXPECT_EQ("Stage1-2", label_at_position(0));
    // A click on the first position picks the row shown there.
    stage_progress(g_save, 1, kModeNormal) = kProgressCleared;
    // Row 1 is now cleared, so a click at position 0 opens the mode dialog for row 1.
    click(100, 30);
    EXPECT_EQ(1, g_stage_index);
    EXPECT_EQ(1, scene_.sub_state);
}

TEST_F(StageSelectTest, StripAndKeysDoNotScrollWhileADialogIsOpen) {
    clear_first_twelve_rows();
    // This opens the mode dialog on row 0 before any scrolling is tried.
    click(100, 30);
    ASSERT_EQ(1, scene_.sub_state);
    headless_set_key(kKeyDown, true);
    frame_at(390, 450, 1);
    headless_set_key(kKeyDown, false);
    EXPECT_EQ(0, g_stage_list_scroll);
    // The strip's filled orange highlight at x 380 must not be drawn while the dialog is open.
    for (const DrawRecord& r : headless_draws())
        EXPECT_FALSE(r.kind == DrawKind::Rect && r.flag == 1 && r.x1 == 380 && r.color == g_colors->orange);
}

TEST_F(StageSelectTest, PanelShowsBestTimeAsSecondsAndHundredths) {
    struct Case {
        int best;
        const char* shown;
    } cases[] = {{-1, "--:--"}, {83456, "83:45"}, {59990, "59:99"}, {123456, "123:45"}, {0, "0:00"}};
    for (const Case& c : cases) {
        g_save->best_time[0] = c.best;
        frame_at(100, 10);
        EXPECT_TRUE(drew(c.shown)) << c.shown;
        for (const DrawRecord& r : headless_draws())
            if (r.kind == DrawKind::Text && r.text == c.shown) {
                // The time is right-aligned: at size 16, its left edge plus its width ends at x
                // 760.
                EXPECT_EQ(760, r.x1 + headless_text_metric(c.shown, 16));
            }
    }
    // The remaining lines come from the fixture's row 0: its name, its 10×10 size, 10 shown as the
    // mine rate, and a 100-second limit.
    EXPECT_TRUE(drew("STAGE1-1  『S0』"));
    EXPECT_TRUE(drew("10×10"));
    EXPECT_TRUE(drew("地雷率  10％"));
    EXPECT_TRUE(drew("100秒"));
}

TEST_F(StageSelectTest, PanelOfAnUnopenedRowShowsOnlyItsPrice) {
    stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
    g_save->money = 77;
    // Hovering position 1 (row 1, not yet opened) shows only the opening price next to the current
    // money of 77, with no best-record section.
    frame_at(100, 90);
    EXPECT_TRUE(drew("ステージ未開拓"));
    EXPECT_TRUE(drew("開拓資金　200G/(所持金：77G)"));
    EXPECT_FALSE(drew("ベストレコード"));
}

TEST_F(StageSelectTest, TrophiesFollowTheClearsOfEachMode) {
    // Row 4 is cleared in normal and time-attack modes. The test expects trophy tiles 0 and 2 to
    // be drawn once each, tile 1 not at all, and tile 2 at x 330.
    stage_progress(g_save, 4, kModeNormal) = kProgressCleared;
    stage_progress(g_save, 4, kModeTimeAttack) = kProgressCleared;
    frame_at(600, 300);
    EXPECT_EQ(1, image_draws(scene_.trophy_tiles[0]));
    EXPECT_EQ(0, image_draws(scene_.trophy_tiles[1]));
    EXPECT_EQ(1, image_draws(scene_.trophy_tiles[2]));
    for (const DrawRecord& r : headless_draws())
        if (r.image == scene_.trophy_tiles[2]) {
            EXPECT_EQ(330, r.x1);
        }
}

TEST_F(StageSelectTest, WorldPictureKeepsItsAspectAndAMissingOneIsSkipped) {
    frame_at(100, 10);
    bool found = false;
    for (const DrawRecord& r : headless_draws()) {
        if (r.image != g_world_images[0]) continue;
        found = true;
        EXPECT_EQ(420, r.x1);
        // The 400×150 picture is scaled to 360 wide, which makes it 135 high; it sits with its
        // bottom at 580, so its top is at 445.
        EXPECT_EQ(580 - 135, r.y1);  // 400x150 at 360 wide
        EXPECT_EQ(0, r.flag);
    }
    EXPECT_TRUE(found);

    // A stage number whose world has no picture draws the rest of the panel.
    write_file("data/map.csv", crlf_lines({"h", "S0,desc0,901,10,10,10,100,1,1,100"}));
    forget_table_rows();  // the game reads a table once; this one changed under it
    frame_at(100, 10);
    EXPECT_TRUE(drew("STAGE9-1  『S0』"));
}

TEST_F(StageSelectTest, RightClickReturnsToTheMenuEvenWithALeftClickInTheSameFrame) {
    stage_progress(g_save, 0, kModeNormal) = kProgressCleared;
    g_save->money = 1000;
    // Buttons value 3 means left and right together. The right click wins: back to the menu with
    // no dialog open and no money spent on the unopened row.
    frame_at(100, 90, 3);  // left on an unopened row and right together
    EXPECT_EQ(kHomeMenu, scene_.screen);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(1000, g_save->money);
}
