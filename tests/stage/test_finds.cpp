// Item finds: the chance per opened cell, the candidates a stage allows, the
// pickup log with its flights and listing, and a monster's drop.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "stage/finds.h"
#include "tests/support/stage_play_fixture.h"

namespace {

int count_draws_of(int image) {
    int n = 0;
    for (const auto& d : headless_draws())
        if (d.image == image) ++n;
    return n;
}

const DrawRecord* first_draw_of(int image) {
    for (const auto& d : headless_draws())
        if (d.image == image) return &d;
    return nullptr;
}

TEST(Finds, ChanceBoundaryByModeAndAccessory) {
    struct Case {
        int mode, accessory, value, roll;  // roll: the value random_int(99) gives
        bool found;
    };
    // Normal mode finds at roll 9 but not 10, and wild fails at 10 as well; time attack finds
    // below 20. Accessory 177 with value 15 moves the time-attack bound to 35, and 178 with value
    // 5 moves the normal bound to 15. Accessory 176 with value 50 does not help at roll 10.
    const Case cases[] = {
        {kModeNormal, -1, 0, 9, true},           {kModeNormal, -1, 0, 10, false},
        {kModeWild, -1, 0, 10, false},           {kModeTimeAttack, -1, 0, 19, true},
        {kModeTimeAttack, -1, 0, 20, false},     {kModeTimeAttack, 177, 15, 34, true},
        {kModeTimeAttack, 177, 15, 35, false},   {kModeNormal, 178, 5, 14, true},
        {kModeNormal, 178, 5, 15, false},        {kModeNormal, 176, 50, 10, false},
        {kModeTimeAttack, 177, 2147483647, 99, true},  // a huge bonus finds in every cell
    };
    for (const Case& c : cases) {
        StagePlay play;
        play.items[c.accessory < 0 ? 167 : c.accessory].value = c.value;
        play.write_tables();
        g_save->equipped[kSlotAccessory] = c.accessory;
        StageScene* s = play.start(0, c.mode);
        // The first scripted value is the chance roll; the second is left for the item pick that
        // follows a find.
        headless_script_random({c.roll, 0});
        // Cell 7 stands for the opened cell. A find is logged with this cell and the current time.
        roll_item_find(s, 7);
        EXPECT_EQ(s->found_count, c.found ? 1 : 0) << c.mode << " " << c.accessory << " " << c.roll;
        EXPECT_EQ(s->pickup_count, c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(s->pickup_log[0].cell, 7);
            EXPECT_EQ(s->pickup_log[0].tick, time_now_ms());
        }
    }
}

TEST(Finds, CandidatesByStageNumberAndRank) {
    StagePlay play;
    play.stages[0].rank = 2;
    play.items[1].unlock = 2;      // consumable at the stage's rank
    play.items[7].unlock = 3;      // ore above it: no
    play.items[8].unlock = 1;      // ore below it
    play.items[117].unlock = 1;    // glove by rank: never
    play.items[140].unlock = 0;    // clothes by rank: never
    play.items[150].unlock = 101;  // boots bound to this stage
    play.items[170].unlock = 2;    // accessory by rank
    play.items[30].unlock = 102;   // bound to another stage
    play.write_tables();
    StageScene* s = play.start();

    // Candidates come in table order. Item 1 is at the stage's rank, 8 is below it, 150 is bound
    // to stage number 101 and 170 is at the rank.
    const int expected[] = {1, 8, 150, 170};
    for (int k = 0; k < 4; ++k) {
        headless_script_random({k});
        EXPECT_EQ(pick_found_item(s), expected[k]);
        // The draw asks random_int for one less than the candidate count, here 3 for four
        // candidates.
        EXPECT_EQ(headless_random_calls().back().first, 3);  // drawn among four
    }
}

TEST(Finds, NoCandidateOrNoItemFileFindsItemZero) {
    StagePlay play;
    StageScene* s = play.start();
    size_t draws = headless_random_calls().size();
    EXPECT_EQ(pick_found_item(s), 0);  // no item of rank 1 or bound to 101
    // With no candidate, the pick returns 0 without drawing a random number.
    EXPECT_EQ(headless_random_calls().size(), draws);

    play.items[9].unlock = 1;
    play.write_tables();
    // Without the item file, the pick returns 0 even though item 9 now qualifies.
    std::remove("data/item.csv");
    EXPECT_EQ(pick_found_item(s), 0);
}

// One click on a board without bombs opens 600 cells, each with a find.
TEST(Finds, FloodOfSixHundredFindsKeepsThemAllAndTheNewestHundredInTheLog) {
    StagePlay play;
    play.stages[0] = PlayStageRow{"広い", 101, 20, 30, 0, 60, 1, 3, 0};
    // Added to the normal mode's 10 %, this accessory value of 90 makes every opened cell find.
    play.items[177].value = 90;  // find chance 100 %
    play.items[10].unlock = 1;
    play.items[11].unlock = 1;
    play.write_tables();
    g_save->equipped[kSlotAccessory] = 177;
    StageScene* s = play.start();
    play.mouse_to_cell(0);
    play.buttons(1);
    play.frame();
    play.buttons(0);
    // The release opens cell 0, and the flood opens all 600 cells in that frame.
    play.frame();

    ASSERT_EQ(s->found_count, 600);
    ASSERT_EQ(s->pickup_count, kPickupLogSize);
    // The log keeps only the newest kPickupLogSize entries; with 600 finds these are found_items
    // 500 to 599, in order.
    for (int i = 0; i < kPickupLogSize; ++i) ASSERT_EQ(s->pickup_log[i].item, s->found_items[500 + i]);
    for (int i = 0; i < s->found_count; ++i) ASSERT_TRUE(s->found_items[i] == 10 || s->found_items[i] == 11);
    // With every cell open, the stage is cleared in the same frame.
    EXPECT_EQ(s->phase, kStageCleared);

    // Once they have landed, the bag lists ten of them.
    headless_advance_time(600);
    play.frame();
    int listed = 0;
    for (const auto& d : headless_draws())
        if (d.kind == DrawKind::Text && (d.text == "item10" || d.text == "item11")) ++listed;
    EXPECT_EQ(listed, 10);
    // The bag lists only ten names but shows the count of all 600.
    EXPECT_TRUE(headless_drew_text("600個"));
}

TEST(Finds, EntryFliesThenIsListedThenLeaves) {
    StagePlay play;
    play.stages[0] = PlayStageRow{"ほし", 101, 10, 15, 5, 60, 1, 3, 0};
    play.write_tables();
    StageScene* s = play.start();
    // The entry holds item 6 at cell 32 (row 3, column 2 on the 10-wide board) and was found now.
    s->pickup_log[0] = {6, 3 * 10 + 2, time_now_ms()};
    s->pickup_count = 1;

    struct Case {
        int age;
        bool flying, listed, kept;
    };
    // The entry is drawn flying from age 0 to 499 ms. At exactly 500 it is neither flying nor
    // listed. It is listed from 501 to 4999 and purged at 5000.
    const Case cases[] = {{0, true, false, true},    {499, true, false, true},  {500, false, false, true},
                          {501, false, true, true},  {4999, false, true, true}, {5000, false, false, false}};
    int found_at = s->pickup_log[0].tick;
    for (const Case& c : cases) {
        headless_set_time(found_at + c.age);
        clear_screen(nullptr);
        draw_item_flights(s);
        EXPECT_EQ(count_draws_of(s->icon_ball), c.flying ? 1 : 0) << c.age;
        if (c.age == 0) {
            const DrawRecord* d = first_draw_of(s->icon_ball);
            ASSERT_NE(d, nullptr);
            // At age 0 the ball is a 32 × 32 icon from (80, 120) to (112, 152).
            EXPECT_EQ(std::vector<int>({d->x1, d->y1, d->x2, d->y2}), std::vector<int>({80, 120, 112, 152}));
        }
        clear_screen(nullptr);
        draw_bag(s);
        EXPECT_EQ(headless_drew_text("item6"), c.listed) << c.age;
        purge_pickup_log(s);
        EXPECT_EQ(s->pickup_count, c.kept ? 1 : 0) << c.age;
    }
}

TEST(Finds, DropLandsInTheBagAndIsListedAtOnce) {
    StagePlay play;
    StageScene* s = play.start();
    s->dropped_item = 90;
    s->drop_flight_frame = 1;
    // Runs 39 draw calls, for flight frames 1 to 39. On the first, the ball is at (698, 140).
    for (int f = 1; f < 40; ++f) {
        clear_screen(nullptr);
        draw_drop_flight(s);
        if (f == 1) {
            const DrawRecord* d = first_draw_of(s->icon_ball);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->x1, 698);
            EXPECT_EQ(d->y1, 140);
        }
    }
    // After the 39th call the flight ends. The drop then enters both the find list and the pickup
    // log, with cell 0.
    EXPECT_EQ(s->drop_flight_frame, 0);
    ASSERT_EQ(s->found_count, 1);
    EXPECT_EQ(s->found_items[0], 90);
    ASSERT_EQ(s->pickup_count, 1);
    EXPECT_EQ(s->pickup_log[0].cell, 0);

    // One millisecond later the drop is not drawn flying but is already listed, unlike a cell
    // find, which flies for 500 ms first.
    headless_advance_time(1);
    clear_screen(nullptr);
    draw_item_flights(s);
    EXPECT_EQ(count_draws_of(s->icon_ball), 0);
    draw_bag(s);
    EXPECT_TRUE(headless_drew_text("item90"));
}

TEST(Finds, DropOfAnItemOutsideTheTableIsNeverFound) {
    StagePlay play;
    StageScene* s = play.start();
    // kItemCount is one past the last item index. Ending the flight at frame 39 adds nothing to
    // either list.
    s->dropped_item = kItemCount;
    s->drop_flight_frame = 39;
    draw_drop_flight(s);
    EXPECT_EQ(s->drop_flight_frame, 0);
    EXPECT_EQ(s->found_count, 0);
    EXPECT_EQ(s->pickup_count, 0);
}

}  // namespace
