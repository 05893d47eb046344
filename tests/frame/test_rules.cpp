/*
 * Tests the game rules against the shared records: level from experience, saturating integer
 * arithmetic, equipment stats from g_items values, stage unlocking from cleared rows, and the
 * proof flags set by award_proofs. SetUp resets g_save, so each test starts from a fresh save.
 * clear_row marks one stage row as cleared in a given mode through stage_progress.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {
class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_up_shared_records();
        reset_save_data(g_save);
    }
    void TearDown() override { tear_down_shared_records(); }
    void clear_row(int row, int mode = kModeNormal) { stage_progress(g_save, row, mode) = 1; }
};
}  // namespace

TEST_F(RulesTest, LevelBoundaries) {
    const struct {
        int exp, level;
    } cases[] = {{0, 1}, {599, 1}, {600, 2}, {1799, 2}, {1800, 3}, {3599, 3}, {3600, 4}, {2147483647, 2675}};
    for (const auto& c : cases) {
        g_save->experience = c.exp;
        EXPECT_EQ(c.level, level_for_experience(g_save)) << c.exp;
    }
}

TEST(SaturateTest, ClampsToTheIntRange) {
    const struct {
        long long a, b;
        int sum;
    } sums[] = {
        {INT_MAX, 0, INT_MAX},       {INT_MAX, 1, INT_MAX},        {INT_MAX - 1, 1, INT_MAX},
        {INT_MIN, 0, INT_MIN},       {INT_MIN, -1, INT_MIN},       {INT_MIN + 1, -1, INT_MIN},
        {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN},  {INT_MAX, INT_MIN, -1},
        {-5, 3, -2},
    };
    // Each pair is checked two ways: with add_saturating on ints, and as an exact 64-bit sum
    // clamped by saturate_to_int. INT_MAX + INT_MIN is exactly -1, so it is not clamped.
    for (const auto& c : sums) {
        EXPECT_EQ(c.sum, add_saturating(static_cast<int>(c.a), static_cast<int>(c.b))) << c.a << " + " << c.b;
        EXPECT_EQ(c.sum, saturate_to_int(c.a + c.b)) << c.a << " + " << c.b;
    }
    EXPECT_EQ(INT_MAX, saturate_to_int(LLONG_MAX));
    EXPECT_EQ(INT_MIN, saturate_to_int(LLONG_MIN));

    const struct {
        double v;
        int clamped;
    } doubles[] = {
        {1e300, INT_MAX},  {2147483647.0, INT_MAX}, {2147483646.9, 2147483646}, {2147483648.0, INT_MAX},
        {-1e300, INT_MIN}, {-2147483648.0, INT_MIN}, {-2147483647.5, -2147483647}, {-2147483649.0, INT_MIN},
        {2.9, 2},          {-2.9, -2},              {0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {-std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), INT_MAX}, {-std::numeric_limits<double>::infinity(), INT_MIN},
    };
    // Doubles are truncated toward zero (2.9 gives 2, -2.9 gives -2). Values outside the int range
    // and infinities clamp to the nearest limit, and NaN of either sign gives 0.
    for (const auto& c : doubles) EXPECT_EQ(c.clamped, saturate_to_int(c.v)) << c.v;
}

TEST_F(RulesTest, AddExperienceCountsLevelsGained) {
    g_save->experience = 599;
    // Going from 599 to 600 crosses into level 2 and returns 1. Adding 3600 to 0 lands on the
    // level 4 threshold and returns 3.
    EXPECT_EQ(1, add_experience(1));
    EXPECT_EQ(0, add_experience(1));
    g_save->experience = 0;
    EXPECT_EQ(3, add_experience(3600));
    g_save->experience = 2147483000;
    EXPECT_EQ(0, add_experience(100000));  // saturates instead of wrapping
    EXPECT_EQ(2147483647, g_save->experience);
}

TEST_F(RulesTest, EquipmentStats) {
    g_items[120].value = 60;
    g_items[167].value = 25;
    g_items[170].value = 50;
    g_items[168].value = 10;
    g_items[140].value = 70;
    g_items[150].value = 33;
    g_items[172].value = 100;
    // The expected values fit base + base × accessory value / 100. Example: 60 with accessory 170
    // (value 50) gives 90, and with 167 (25) gives 75.
    EXPECT_EQ(60, equipped_attack());  // bare hands
    g_save->equipped[kSlotAccessory] = 170;
    EXPECT_EQ(90, equipped_attack());
    g_save->equipped[kSlotGlove] = 120;
    g_save->equipped[kSlotAccessory] = 167;
    EXPECT_EQ(75, equipped_attack());
    g_save->equipped[kSlotClothes] = 140;
    g_save->equipped[kSlotAccessory] = 168;
    // Defence and speed follow the same pattern: 70 with value 10 gives 77, and 33 with value 100
    // gives 66.
    EXPECT_EQ(77, equipped_defense());
    EXPECT_EQ(60, equipped_attack());  // a defence accessory leaves attack alone
    g_save->equipped[kSlotBoots] = 150;
    g_save->equipped[kSlotAccessory] = 172;
    EXPECT_EQ(66, equipped_speed());
    g_save->equipped[kSlotAccessory] = 175;
    // Accessory 175's value is never set here, and speed stays at the boots' 33.
    EXPECT_EQ(33, equipped_speed());
}

TEST_F(RulesTest, StageAvailability) {
    // With a fresh save only stages 0 and 4 are open. Indexes outside the table, such as -1 and
    // 20, are refused.
    EXPECT_TRUE(is_stage_available(0));
    EXPECT_TRUE(is_stage_available(4));
    EXPECT_FALSE(is_stage_available(1));
    EXPECT_FALSE(is_stage_available(20));
    EXPECT_FALSE(is_stage_available(-1));
    EXPECT_EQ(2, count_available_stages());
    clear_row(1);
    EXPECT_FALSE(is_stage_available(8));
    clear_row(5);
    // Stage 8 stays shut after row 1 alone and opens once row 5 is cleared.
    EXPECT_TRUE(is_stage_available(8));  // row 7 not needed
    clear_row(8);
    EXPECT_FALSE(is_stage_available(10));  // needs row 9
    clear_row(9);
    EXPECT_TRUE(is_stage_available(10));
    EXPECT_TRUE(is_stage_available(12));
    EXPECT_FALSE(is_stage_available(11));
    clear_row(7);
    EXPECT_TRUE(is_stage_available(11));
    clear_row(13);
    // Stage 10 needs rows 8 and 9, stage 11 also needs row 7, and row 13 opens stage 16.
    EXPECT_TRUE(is_stage_available(16));
    // A wild-mode clear does not count.
    clear_row(2, kModeWild);
    EXPECT_FALSE(is_stage_available(3));
    EXPECT_TRUE(stages_normal_cleared(5, 4));
}

TEST_F(RulesTest, AwardProofsSetsDependentFlagsInOneWalk) {
    for (int row = 0; row < kStageRowCount; ++row)
        for (int mode = 0; mode < 3; ++mode) clear_row(row, mode);
    // Every row is cleared in all three modes. This sets flags 0 to 9 in a single call, while the
    // other listed flags stay unset.
    award_proofs();
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(1, g_save->proofs[n]) << n;
    for (int n : {10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26}) EXPECT_EQ(0, g_save->proofs[n]) << n;
}

TEST_F(RulesTest, AwardProofsItemsCombosAndPlayTime) {
    for (int i = 0; i <= 81; ++i) g_save->owned[i] = 1;
    for (int i = 167; i <= 182; ++i) g_save->owned[i] = 1;
    for (int i = 82; i <= 114; ++i) g_save->owned[i] = 2;
    for (int m = 0; m < kMonsterRowCount; ++m) g_save->kills[m] = 1;
    g_save->best_combo = 50;
    // The saved play time plus the 10 ms that pass after g_play_time_base reaches exactly
    // 36000000.
    g_save->play_time = 36000000 - 10;
    g_play_time_base = time_now_ms();
    headless_advance_time(10);
    award_proofs();
    // Full ownership, one kill of every monster, a best combo of 50 and that play time set these
    // flags. Flags 17, 24, 25 and 26 stay unset.
    for (int n : {11, 12, 13, 14, 15, 16, 23}) EXPECT_EQ(1, g_save->proofs[n]) << n;
    for (int n : {17, 24, 25, 26}) EXPECT_EQ(0, g_save->proofs[n]) << n;
}

TEST_F(RulesTest, FlagTwentySixWaitsForTheFlagsSetElsewhere) {
    for (int n = 0; n <= 25; ++n) g_save->proofs[n] = 1;
    g_save->proofs[19] = 0;
    // award_proofs never sets flag 19 itself. While flag 19 is 0, flag 26 stays 0 even with every
    // other flag up to 25 set.
    award_proofs();
    EXPECT_EQ(0, g_save->proofs[26]);
    EXPECT_EQ(0, g_save->proofs[19]);
    g_save->proofs[19] = 1;
    award_proofs();
    EXPECT_EQ(1, g_save->proofs[26]);
}
