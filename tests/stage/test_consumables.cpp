// Consumables in a stage: choosing the slot, heals, boosts and their time-out.
#include <gtest/gtest.h>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_play_fixture.h"

namespace {

// Counts only Play events whose sound is the given effect's, so a test clears the sound log just
// before the action it checks. Plays from start-up then never reach the count.
int effect_plays(int effect) {
    int n = 0;
    for (const auto& e : headless_sound_events())
        if (e.kind == SoundEventKind::Play && e.sound == g_sounds->effects[effect]) ++n;
    return n;
}

void tap(StagePlay& play, int key) { play.key_tap(key); }

TEST(Consumables, HealTruncatesAndStopsAtTheMaximum) {
    struct Case {
        int current, after;
    };
    // From 100 hit points the heal lands on 263. From 500 it would pass the level-2 maximum, so it
    // stops at 545.
    for (Case c : {Case{100, 263}, Case{500, 545}}) {
        StagePlay play;
        g_save->experience = 600;  // level 2: 545 hit points
        g_save->stock[1] = 2;
        StageScene* s = play.start();
        ASSERT_EQ(s->battle->player.hp, 545);
        ASSERT_EQ(s->selected_consumable, 1);
        // Lowers the hit points below the maximum; at full hit points a heal is refused, as the
        // next test shows.
        set_current_hp(&s->battle->player, c.current);
        headless_clear_sound_events();
        tap(play, kKeyZ);
        EXPECT_EQ(s->battle->player.current_hp, c.after);
        EXPECT_EQ(g_save->stock[1], 1);
        EXPECT_EQ(effect_plays(kSeItem), 1);
    }
}

TEST(Consumables, HealAtFullHitPointsIsRefused) {
    StagePlay play;
    g_save->stock[0] = 1;
    StageScene* s = play.start();
    headless_clear_sound_events();
    // Clicking the picture tries the selected consumable as Z does. At full hit points nothing is
    // spent, the selection stays on 0 and no item sound plays.
    play.left_click(480, 150);  // the heroine's picture
    EXPECT_EQ(g_save->stock[0], 1);
    EXPECT_EQ(s->selected_consumable, 0);
    EXPECT_EQ(effect_plays(kSeItem), 0);
}

TEST(Consumables, BoostsReplaceEachOtherAndTimeOut) {
    StagePlay play;
    g_save->stock[3] = 1;
    g_save->stock[4] = 1;
    g_save->stock[5] = 1;
    StageScene* s = play.start();
    Combatant& p = s->battle->player;
    ASSERT_EQ(p.attack, 60);
    ASSERT_EQ(p.defense, 45);
    ASSERT_EQ(p.speed, 30);

    // This use spends the only stock of item 3, so the selection moves on to the next stocked
    // slot, 4.
    tap(play, kKeyZ);  // item 3
    EXPECT_EQ(p.attack, 72);
    EXPECT_EQ(s->selected_consumable, 4);

    headless_advance_time(5000);
    tap(play, kKeyZ);  // item 4 ends the attack boost
    int used_at = s->boost_tick;
    EXPECT_EQ(p.attack, 60);
    EXPECT_EQ(p.defense, 54);

    // The comment on the next line places that frame's step exactly 15000 ms after the use, and
    // the boost is still in force then.
    headless_set_time(used_at + 15000 - 16);
    play.frame();  // 15000 ms after the use: still in force
    EXPECT_EQ(p.defense, 54);
    // One more frame passes 15000 ms. The defense falls back to 45 and boost_tick returns to 0,
    // which marks that no boost is running.
    play.frame();
    EXPECT_EQ(p.defense, 45);
    EXPECT_EQ(s->boost_tick, 0);

    tap(play, kKeyZ);  // item 5
    EXPECT_EQ(p.speed, 60);
    // Slots 3, 4 and 5 are all spent, so no stocked slot is left and the selection becomes -1.
    EXPECT_EQ(s->selected_consumable, -1);
}

TEST(Consumables, CyclingSkipsEmptySlotsAndEmptiesWhenAllIsUsed) {
    StagePlay play;
    g_save->stock[2] = 1;
    g_save->stock[5] = 1;
    StageScene* s = play.start();
    // Start selects the lowest stocked slot; X then skips the empty slots 3 and 4.
    ASSERT_EQ(s->selected_consumable, 2);
    tap(play, kKeyX);
    EXPECT_EQ(s->selected_consumable, 5);
    // A click on the slot cycles as X does, wrapping past 5 back to 2.
    play.left_click(680, 570);  // the slot
    EXPECT_EQ(s->selected_consumable, 2);

    // Lowers the hit points so that the heal in slot 2 is accepted rather than refused.
    set_current_hp(&s->battle->player, 10);
    tap(play, kKeyZ);
    EXPECT_EQ(s->selected_consumable, 5);
    tap(play, kKeyZ);
    EXPECT_EQ(s->selected_consumable, -1);
    // With nothing in stock, X has nothing to move to and leaves -1.
    tap(play, kKeyX);
    EXPECT_EQ(s->selected_consumable, -1);

    // X and Z in one frame select the next one and use it.
    g_save->stock[0] = 1;
    g_save->stock[3] = 1;
    s->selected_consumable = 0;
    headless_set_key(kKeyX, true);
    headless_set_key(kKeyZ, true);
    // X runs first and moves from 0 to 3, the next stocked slot; Z then uses item 3, and slot 0
    // keeps its stock.
    play.frame();
    EXPECT_EQ(g_save->stock[3], 0);
    EXPECT_EQ(g_save->stock[0], 1);
}

TEST(Consumables, SlotShowsIconAndStock) {
    StagePlay play;
    play.items[4].icon = 7;
    // Writes the tables again so the icon change is read when the stage starts.
    play.write_tables();
    g_save->stock[4] = 12;
    play.start();
    play.frame();
    EXPECT_TRUE(headless_drew_text("x12"));
    bool icon = false;
    for (const auto& d : headless_draws())
        if (d.image == g_item_icons[7] && d.x1 == 656 && d.y1 == 552 && d.x2 == 704 && d.y2 == 600) icon = true;
    EXPECT_TRUE(icon);
}

}  // namespace
