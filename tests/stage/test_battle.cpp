/*
 * Tests of the stage's battle: maximum hit points per level, damage dealt and taken, the monster's
 * gauge, accessories that change a strike, experience, levels and drops, monster candidates and
 * face loading. Each test builds a StageFixture, writes monster or stage rows before starting the
 * stage, then either calls attack_monster and attack_player directly or runs frames. It checks the
 * scene, g_save and the headless sound and image records. headless_script_random fixes the random
 * rolls, so drops and accessory effects land on known values.
 */
#include <gtest/gtest.h>

#include <climits>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_fixture.h"

namespace {

// A stage whose bombs are laid and whose monster (a fixture row) is present.
StageScene* fight(StageFixture& f, FixtureMonsterRow monster, int mode = kModeNormal) {
    // The row must be written before start so the stage reads it; bombs_placed and clock_ms are
    // then set as a first opening click would set them, so the battle runs as if play were under
    // way.
    f.write_monsters({monster});
    StageScene* s = f.start(0, mode);
    s->bombs_placed = 1;
    s->clock_ms = time_now_ms();
    f.bring_monster();
    return s;
}

// True if any recorded sound event is a Play of exactly this path.
bool played(const char* path) {
    for (const auto& e : headless_sound_events())
        if (e.kind == SoundEventKind::Play && e.path == path) return true;
    return false;
}

}  // namespace

TEST(Battle, MaxHitPointsByLevel) {
    // Pairs of {level, maximum hit points}: 500 at level 1, then steps of 45 or 46 (545, 590,
    // 636), reaching 5000 at level 100.
    const int expected[][2] = {{1, 500}, {2, 545}, {3, 590}, {4, 636}, {10, 909}, {100, 5000}};
    for (const auto& e : expected) EXPECT_EQ(e[1], max_hp_for_level(e[0])) << e[0];
}

// Attack 60 against defence 30: one cell at combo 0 deals 120, three cells
// at combo 2 deal 460, and the same as the finishing blow 2300.
TEST(Battle, DamageFormula) {
    struct Case {
        int power, combo, finishing, damage;
    };
    // Each case is {power, combo, finishing, damage}. The finishing blow multiplies the same
    // attack by five: 460 × 5 = 2300.
    const Case cases[] = {{1, 0, 0, 120}, {3, 2, 0, 460}, {3, 2, 1, 2300}};
    for (const Case& c : cases) {
        StageFixture f;
        FixtureMonsterRow m;
        m.hp = 5000;
        StageScene* s = fight(f, m);
        // The level-1 player's attack must be 60 for the expected damages to hold.
        ASSERT_EQ(60, s->battle->player.attack);
        s->pending_attack = c.power;
        s->combo = c.combo;
        // Whatever the damage, each attack adds one to the combo, spends pending_attack and starts
        // both the attack and combo-text animations at frame 1.
        attack_monster(s, c.finishing);
        EXPECT_EQ(5000 - c.damage, s->battle->monster.current_hp) << c.power << " " << c.combo;
        EXPECT_EQ(c.combo + 1, s->combo);
        EXPECT_EQ(0, s->pending_attack);
        EXPECT_EQ(1, s->player_attack_frame);
        EXPECT_EQ(1, s->combo_text_frame);
    }
}

// The 120 dealt against defence 30 becomes 3600 against defence 0, thirty times as much, as if the
// defence were 1. INT_MAX attack and power at combo 50 on a finishing blow must clamp the monster
// to 0 rather than overflow, and the defeat animation starts.
TEST(Battle, DamageSaturatesAndZeroDefenceCountsAsOne) {
    StageFixture f;
    FixtureMonsterRow m;
    m.hp = 100000;
    m.defense = 0;
    StageScene* s = fight(f, m);
    s->pending_attack = 1;
    attack_monster(s, 0);
    EXPECT_EQ(100000 - 3600, s->battle->monster.current_hp);
    s->battle->player.attack = INT_MAX;
    s->pending_attack = INT_MAX;
    s->combo = 50;
    attack_monster(s, 1);
    EXPECT_EQ(0, s->battle->monster.current_hp);
    EXPECT_EQ(1, s->defeat_frame);
}

// Started without fight, so no monster is present. The attack is still spent, the combo still
// grows and the attack time is recorded, but no attack animation starts.
TEST(Battle, AnAttackWithoutAMonsterStillCountsForTheCombo) {
    StageFixture f;
    StageScene* s = f.start();
    s->pending_attack = 4;
    attack_monster(s, 0);
    EXPECT_EQ(1, s->combo);
    EXPECT_EQ(0, s->pending_attack);
    EXPECT_EQ(0, s->player_attack_frame);
    EXPECT_EQ(time_now_ms(), s->last_attack_tick);
}

// Monster attack 40 against defence 30 costs 53; doubled in wild mode, 213.
TEST(Battle, StrikeFormula) {
    // Setting the gauge to 300 stands for a full gauge: at 0.75 a frame it is reached on frame 400
    // (see GaugeTiming). The strike moves the combo of 4 into best_combo, resets combo and gauge
    // to 0 and clears no_damage_taken.
    for (int mode : {kModeNormal, kModeWild}) {
        StageFixture f;
        StageScene* s = fight(f, FixtureMonsterRow{}, mode);
        ASSERT_EQ(mode == kModeWild ? 80 : 40, s->battle->monster.attack);
        s->combo = 4;
        s->monster_gauge = 300.0;
        attack_player(s);
        EXPECT_EQ(500 - (mode == kModeWild ? 213 : 53), s->battle->player.current_hp);
        EXPECT_EQ(0, s->combo);
        EXPECT_EQ(4, g_save->best_combo);
        EXPECT_EQ(0.0, s->monster_gauge);
        EXPECT_EQ(0, s->no_damage_taken);
        EXPECT_EQ(1, s->monster_attack_frame);
        EXPECT_TRUE(played("data/sound/se/attack001.ogg"));
    }
}

// An attack of 2000000000 against 500 hit points clamps the player to 0. The stage fails by hit
// points with no exploded cell, the clock set to 100000 and the music stopped.
TEST(Battle, StrikeSaturatesAndCanKill) {
    StageFixture f;
    FixtureMonsterRow m;
    m.attack = 2000000000;
    StageScene* s = fight(f, m);
    s->monster_gauge = 300.0;
    attack_player(s);
    EXPECT_EQ(0, s->battle->player.current_hp);
    EXPECT_EQ(kStageFailed, s->phase);
    EXPECT_EQ(0, s->sub_step);
    EXPECT_EQ(1, s->killed_by_hp);
    EXPECT_EQ(-1, s->exploded_cell);
    EXPECT_EQ(100000, s->clock_ms);
    EXPECT_EQ(0, sound_is_playing(s->images[kSlotMusic]));
}

// Speed 30 against 20 fills 0.75 a frame: the strike comes on the 400th
// frame after the monster arrives.
TEST(Battle, GaugeTiming) {
    // 300 / 0.75 = 400 frames. The loop allows one frame more, so a strike on frame 401 would
    // still be caught as wrong. The strike costs 53, so 500 − 53 = 447 remain.
    StageFixture f;
    StageScene* s = fight(f, FixtureMonsterRow{});
    int struck_on = 0;
    for (int frame = 1; frame <= 401 && struck_on == 0; ++frame) {
        f.frame();
        if (s->battle->player.current_hp < 500) struck_on = frame;
    }
    EXPECT_EQ(400, struck_on);
    EXPECT_EQ(447, s->battle->player.current_hp);
}

// A killing strike with accessory 182 leaves 1 hit point on a roll of 0-4;
// at exactly 1 hit point it is never survived. Accessory 173 misses on 0.
TEST(Battle, StrikeAccessories) {
    // Five hit points are below the 53 a default strike costs, so every case with hp_before 5 is a
    // killing strike. 182 survives on rolls 0–4 and 181 on rolls 0–1. When 173 hits on a roll of
    // 1, it takes the usual 53 (200 → 147).
    struct Case {
        int accessory, hp_before;
        std::vector<int> rolls;
        int hp_after;
        const char* what;
    };
    const Case cases[] = {
        {182, 5, {4}, 1, "182 survives on 4"},
        {182, 5, {5}, 0, "182 falls on 5"},
        {181, 5, {1}, 1, "181 survives on 1"},
        {181, 5, {2}, 0, "181 falls on 2"},
        {182, 1, {0}, 0, "never at 1 hit point"},
        {173, 200, {0}, 200, "173 misses on 0"},
        {173, 200, {1}, 147, "173 hits on 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageFixture f;
        g_save->equipped[kSlotAccessory] = c.accessory;
        StageScene* s = fight(f, FixtureMonsterRow{});
        s->battle->player.current_hp = c.hp_before;
        s->combo = 2;
        s->monster_gauge = 300.0;
        // Scripts the rolls attack_player draws.
        headless_script_random(c.rolls);
        attack_player(s);
        EXPECT_EQ(c.hp_after, s->battle->player.current_hp);
        EXPECT_EQ(c.hp_after == 0 ? kStageFailed : kStagePlaying, s->phase);
        // A miss still ends the combo, empties the gauge and counts as damage.
        EXPECT_EQ(0, s->combo);
        EXPECT_EQ(0.0, s->monster_gauge);
        EXPECT_EQ(0, s->no_damage_taken);
    }
}

// Level 2 starts at 600 and level 3 at 1800. Current hit points rise by as much as the maximum
// does: 300 + 45 = 345 and 300 + 90 = 390. With accessory 179 at value 20, 55 × 1.2 = 66.
TEST(Battle, DefeatGivesKillsExperienceAndLevels) {
    struct Case {
        int experience_before, monster_experience, accessory, accessory_value;
        int experience_after, hp_after, max_after;
    };
    const Case cases[] = {
        {599, 1, -1, 0, 600, 345, 545},      // level 1 to 2
        {599, 1201, -1, 0, 1800, 390, 590},  // two levels at once
        {0, 55, 179, 20, 66, 300, 500},      // +20 % experience
        {0, 55, 175, 20, 55, 300, 500},      // other accessories give nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monster_experience);
        StageFixture f;
        g_save->experience = c.experience_before;
        g_save->equipped[kSlotAccessory] = c.accessory;
        // With no accessory (−1), item 0's value is written instead, so the index stays in range.
        g_items[c.accessory < 0 ? 0 : c.accessory].value = c.accessory_value;
        FixtureMonsterRow m;
        m.hp = 1;
        m.experience = c.monster_experience;
        StageScene* s = fight(f, m);
        s->battle->player.current_hp = 300;
        s->pending_attack = 1;
        // 99 lies above every drop chance in DropChances (at most 20), so no drop is made and
        // drop_flight_frame stays 0.
        headless_script_random({99});  // no drop
        attack_monster(s, 0);
        EXPECT_EQ(c.experience_after, g_save->experience);
        EXPECT_EQ(c.max_after, s->battle->player.hp);
        EXPECT_EQ(c.hp_after, s->battle->player.current_hp);
        EXPECT_EQ(c.max_after > 500 ? 1 : 0, s->level_up_frame);
        EXPECT_EQ(1, g_save->kills[0]);
        EXPECT_EQ(1, s->defeat_frame);
        EXPECT_EQ(0, s->drop_flight_frame);
        EXPECT_TRUE(played("data/sound/se/attack002.ogg"));
    }
}

// 5 % in normal and time attack, 10 % in wild, +5 and +10 with 175 and 176.
TEST(Battle, DropChances) {
    // A drop happens when roll + 1 ≤ chance. Testing chance − 1 and chance straddles that bound:
    // in normal mode a roll of 4 drops and a roll of 5 does not. 176 in wild mode gives 10 + 10 =
    // 20.
    struct Case {
        int mode, accessory, chance;
    };
    const Case cases[] = {{kModeNormal, -1, 5},     {kModeTimeAttack, -1, 5}, {kModeWild, -1, 10},
                          {kModeWild, 176, 20},     {kModeNormal, 175, 10}};
    for (const Case& c : cases) {
        for (int roll : {c.chance - 1, c.chance}) {
            SCOPED_TRACE(testing::Message() << c.mode << " " << c.accessory << " roll " << roll);
            StageFixture f;
            g_save->equipped[kSlotAccessory] = c.accessory;
            FixtureMonsterRow m;
            m.hp = 1;
            m.drop_item = 90;
            StageScene* s = fight(f, m, c.mode);
            s->pending_attack = 1;
            headless_script_random({roll});
            attack_monster(s, 0);
            bool dropped = roll + 1 <= c.chance;
            EXPECT_EQ(dropped ? 1 : 0, s->drop_flight_frame);
            if (dropped) {
                EXPECT_EQ(90, s->dropped_item);
            }
        }
    }
}

TEST(Battle, LastMonsterBareHandedEarnsTitle18) {
    StageFixture f;
    FixtureMonsterRow m;
    m.hp = 1;
    StageScene* s = fight(f, m);
    // The id is changed after the monster is brought. The kill is counted under the id held at the
    // moment of defeat, and title 18 is granted.
    s->battle->monster.monster_id = 32;
    s->pending_attack = 1;
    attack_monster(s, 0);
    EXPECT_EQ(1, g_save->proofs[18]);
    EXPECT_EQ(1, g_save->kills[32]);
}

// Stage rank 3 against monster ranks {1, 2, 3, 4, 5, 3}. Rows 1, 2, 3 and 5 lie within one rank;
// rows 0 and 4 are excluded, and −1 ends the list.
TEST(Battle, CandidatesWithinOneRank) {
    StageFixture f;
    FixtureStageRow st;
    st.rank = 3;
    f.write_stages({st});
    std::vector<FixtureMonsterRow> rows(6);
    const int ranks[] = {1, 2, 3, 4, 5, 3};
    for (int i = 0; i < 6; ++i) rows[i].rank = ranks[i];
    f.write_monsters(rows);
    StageScene* s = f.start();
    const int expected[] = {1, 2, 3, 5, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], s->monster_candidates[i]);
}

// A stage without candidates brings no monster; attacks are spent.
TEST(Battle, NoCandidateBringsNoMonster) {
    // The only monster row has rank 9, so no candidate exists. The bomb wall down column 8 leaves
    // cell 9 closed after the first click's flood, so it can take a second opening click.
    StageFixture f;
    FixtureMonsterRow far;
    far.rank = 9;
    f.write_monsters({far});
    StageScene* s = f.start();
    EXPECT_EQ(-1, s->monster_candidates[0]);
    f.script_bombs({8, 18, 28, 38, 48, 58, 68, 78, 88, 98});
    f.left_click_cell(0);
    ASSERT_EQ(kStagePlaying, s->phase);
    f.frames(60);
    f.left_click_cell(9);  // a second attack, during no appear effect either
    EXPECT_EQ(kStagePlaying, s->phase);
    EXPECT_EQ(-1, s->battle->monster.monster_id);
    EXPECT_EQ(0, s->battle->monster.current_hp);
}

TEST(Battle, MonsterFaceLoadedAndRefusedOutsideItsFolder) {
    // Only a plain name is loaded, from data/img/face/<name>.png. Names holding ".." or a slash
    // leave the face slot at 0. clear_monster empties the slot, and a loaded face image is freed.
    for (const char* face : {"slime", "../slime", "a/b"}) {
        StageFixture f;
        FixtureMonsterRow m;
        m.face = face;
        StageScene* s = fight(f, m);
        bool plain = std::string(face) == "slime";
        if (plain) {
            EXPECT_EQ("data/img/face/slime.png", headless_image_path(s->images[kSlotMonsterFace]));
        } else {
            EXPECT_EQ(0, s->images[kSlotMonsterFace]) << face;
        }
        int face_image = s->images[kSlotMonsterFace];
        clear_monster(s);
        EXPECT_EQ(0, s->images[kSlotMonsterFace]);
        if (plain) {
            EXPECT_FALSE(headless_image_alive(face_image));
        }
    }
}
