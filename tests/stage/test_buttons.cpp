// The stage buttons and the confirmation dialog under both click methods.
#include <gtest/gtest.h>

#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_play_fixture.h"

namespace {

constexpr int kYesX = 300, kNoX = 500, kAnswerY = 320;

// Opens a dialog with a press on a button and lets the button go there.
void open_dialog(StagePlay& play, int button_x) {
    // The press opens the dialog. The release that follows happens over the button, not over an
    // answer, so it answers nothing (compare ReleaseOfTheOpeningPressAnswersOnlyOnAnAnswer).
    play.left_click(button_x, 570);
}

TEST(StageButtons, PressAreasOpenTheirDialog) {
    struct Case {
        int x, y, sub_step, kind;
    };
    // Retry answers from x 704 to 751 and return from 752 to 799, with y from 552 to 599. x 703
    // and y 551 lie just outside and open nothing, leaving confirm_kind at −1.
    const Case cases[] = {{703, 570, 0, -1}, {704, 552, 1, kConfirmRetry}, {751, 599, 1, kConfirmRetry},
                          {752, 570, 1, kConfirmReturn}, {799, 599, 1, kConfirmReturn}, {760, 551, 0, -1}};
    for (const Case& c : cases) {
        StagePlay play;
        StageScene* s = play.start();
        s->confirm_kind = -1;
        play.mouse_at(c.x, c.y);
        play.buttons(1);
        play.frame();  // the press opens the dialog, even under the release method
        EXPECT_EQ(s->sub_step, c.sub_step) << c.x << "," << c.y;
        EXPECT_EQ(s->confirm_kind, c.kind) << c.x << "," << c.y;
    }
}

TEST(StageButtons, AnswersFollowTheClickMethod) {
    struct Case {
        int method, kind, x;
        bool on_press;  // the frame on which the outcome is expected
        int phase_after, sub_step_after;
    };
    // Yes on retry restarts the scene. Yes on return destroys it and heads for home. No closes the
    // dialog and play goes on. Under the release method, the outcome waits for the frame in which
    // the button goes up.
    const Case cases[] = {
        {kClickOnRelease, kConfirmRetry, kYesX, false, kPhaseRestart, 1},
        {kClickOnRelease, kConfirmReturn, kYesX, false, kPhaseDestroy, 1},
        {kClickOnRelease, kConfirmRetry, kNoX, false, kPhaseRun, 0},
        {kClickOnPress, kConfirmRetry, kYesX, true, kPhaseRestart, 1},
        {kClickOnPress, kConfirmReturn, kYesX, true, kPhaseDestroy, 1},
        {kClickOnPress, kConfirmReturn, kNoX, true, kPhaseRun, 0},
    };
    for (const Case& c : cases) {
        StagePlay play;
        g_system->click_method = c.method;
        StageScene* s = play.start();
        open_dialog(play, c.kind == kConfirmRetry ? 720 : 770);
        ASSERT_EQ(s->sub_step, 1);
        ASSERT_EQ(g_scene_phase, kPhaseRun);

        play.mouse_at(c.x, kAnswerY);
        play.buttons(1);
        play.frame();
        // An answer shows either as a change of scene phase or as the dialog closing (sub_step
        // back to 0).
        bool acted_on_press = g_scene_phase != kPhaseRun || s->sub_step == 0;
        EXPECT_EQ(acted_on_press, c.on_press) << c.method << " " << c.kind << " " << c.x;
        if (!c.on_press) {
            play.buttons(0);
            play.frame();
        }
        EXPECT_EQ(g_scene_phase, c.phase_after) << c.method << " " << c.kind << " " << c.x;
        EXPECT_EQ(s->sub_step, c.sub_step_after);
        if (c.phase_after == kPhaseDestroy) {
            EXPECT_EQ(g_next_scene, kSceneHome);
        }
    }
}

TEST(StageButtons, ReleaseOfTheOpeningPressAnswersOnlyOnAnAnswer) {
    StagePlay play;
    StageScene* s = play.start();
    // Under the default release method, the press that opens the dialog answers it when it is let
    // go over Yes.
    play.mouse_at(720, 570);
    play.buttons(1);
    play.frame();
    play.mouse_at(kYesX, kAnswerY);  // moved onto "はい" while held
    play.buttons(0);
    play.frame();
    EXPECT_EQ(g_scene_phase, kPhaseRestart);
    EXPECT_EQ(s->sub_step, 1);
}

TEST(StageButtons, RightPressClosesTheDialogButYesStillActs) {
    StagePlay play;
    g_system->click_method = kClickOnPress;
    StageScene* s = play.start();
    open_dialog(play, 720);
    // A right press anywhere closes the dialog but leaves confirm_kind set. A press of both
    // buttons over Yes still restarts.
    play.right_click(50, 50);
    EXPECT_EQ(s->sub_step, 0);
    EXPECT_EQ(s->confirm_kind, kConfirmRetry);

    open_dialog(play, 720);
    play.mouse_at(kYesX, kAnswerY);
    play.buttons(3);
    play.frame();
    EXPECT_EQ(s->sub_step, 0);
    EXPECT_EQ(g_scene_phase, kPhaseRestart);
}

TEST(StageButtons, OpenDialogStopsTheBoardButNotTheClock) {
    StagePlay play;
    StageScene* s = play.start(0, kModeTimeAttack);
    // In time attack the limit starts with the first opening click. While the dialog is open,
    // board clicks change no cell and cause no restart, yet the clock keeps running until the
    // stage fails within 70 seconds of frames.
    play.left_click(40, 60);  // first opening click starts the clock
    ASSERT_EQ(s->bombs_placed, 1);
    open_dialog(play, 770);
    std::vector<int> before(s->cells, s->cells + 25);
    play.left_click(40, 540);  // clicks on the board while the dialog is open
    play.left_click(360, 60);
    EXPECT_EQ(std::vector<int>(s->cells, s->cells + 25), before);
    EXPECT_EQ(play.restarts(), 0);
    play.frames_until([&] { return s->phase != kStagePlaying; }, 60 * 70);
    EXPECT_EQ(s->phase, kStageFailed);
    EXPECT_EQ(s->sub_step, 1);  // the time-out opens RETRY and MENU at once
}

TEST(StageButtons, HoverTextOnlyWhilePlaying) {
    StagePlay play;
    StageScene* s = play.start();
    play.mouse_at(770, 570);
    play.frame();
    // The hover text for the return button shows while playing, even with its dialog open. Once
    // the stage has failed it is no longer drawn.
    EXPECT_TRUE(headless_drew_text("ステージセレクトへ"));
    open_dialog(play, 770);
    play.frame();
    EXPECT_TRUE(headless_drew_text("ステージセレクトへ"));
    EXPECT_TRUE(headless_drew_text("ステージ選択に戻りますか？"));
    s->phase = kStageFailed;
    s->sub_step = 1;
    play.frame();
    EXPECT_FALSE(headless_drew_text("ステージセレクトへ"));
}

}  // namespace
