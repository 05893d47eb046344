/*
 * Checks the per-frame input counters in g_input. update_mouse reads the headless buttons and
 * position, and update_key_counters reads a 256-entry key array. A button counts the frames it is
 * held, reads -1 on the frame it is released and 0 after that. A key counts up while down and
 * drops straight to 0. The shared records are set up and torn down around each test.
 */
#include <gtest/gtest.h>

#include "frame/records.h"
#include "platform/headless/headless.h"
#include "tests/support/test_env.h"

namespace {
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { set_up_shared_records(); }
    void TearDown() override { tear_down_shared_records(); }
    // Feeds one frame of mouse input (bit 1 left, bit 2 right) and returns the left-button
    // counter.
    int pass_left(int bits) {
        headless_set_buttons(bits);
        EXPECT_EQ(0, update_mouse());
        return g_input->buttons[kButtonLeft];
    }
};
}  // namespace

TEST_F(InputTest, ButtonCounterFollowsPressHoldAndRelease) {
    // Up at the start reads 0, never -1; then press, hold, release, idle,
    // and a press right after a release reads 1 again.
    const int bits[] = {0, 1, 1, 1, 0, 0, 1, 0, 1};
    // Example: the pass with bits 0 after three held passes reads -1, the next idle pass reads 0,
    // and a press right after a -1 restarts at 1.
    const int expect[] = {0, 1, 2, 3, -1, 0, 1, -1, 1};
    for (size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i) EXPECT_EQ(expect[i], pass_left(bits[i])) << "pass " << i;
}

TEST_F(InputTest, KeyCountersGrowAndDropToZeroWithoutRelease) {
    unsigned char keys[256] = {};
    keys[kKeyZ] = 1;
    update_key_counters(keys);
    EXPECT_EQ(1, g_input->keys[kKeyZ]);
    update_key_counters(keys);
    EXPECT_EQ(2, g_input->keys[kKeyZ]);
    keys[kKeyZ] = 0;
    update_key_counters(keys);
    EXPECT_EQ(0, g_input->keys[kKeyZ]);
    EXPECT_EQ(0, g_input->keys[kKeyX]);
}

TEST_F(InputTest, RightPressIsAClickWhileLeftIsHeld) {
    for (int i = 0; i < 5; ++i) pass_left(1);
    EXPECT_FALSE(clicked_this_frame());
    pass_left(1 | 2);
    // After the left button has been held for five frames, pressing the right button still counts
    // as a click, and the right counter starts at 1.
    EXPECT_TRUE(clicked_this_frame());
    EXPECT_EQ(1, g_input->buttons[kButtonRight]);
}

TEST_F(InputTest, MouseReadFailureLeavesButtonsAlone) {
    pass_left(1);
    headless_set_mouse_fails(true);
    headless_set_buttons(0);
    EXPECT_EQ(-1, update_mouse());
    // On a failed read the counter keeps its held value of 1, even though the buttons are now up.
    EXPECT_EQ(1, g_input->buttons[kButtonLeft]);
}

TEST_F(InputTest, MousePositionIsNotClamped) {
    headless_set_mouse(-5, 640);
    update_mouse();
    EXPECT_EQ(-5, g_input->mouse_x);
    EXPECT_EQ(640, g_input->mouse_y);
}
