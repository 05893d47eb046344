#include <gtest/gtest.h>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_fixture.h"

namespace {

// 10 × 10 board with a wall of bombs down column 8: the first click on the
// left floods without clearing, and column 9 stays closed for later clicks.
StageScene* opened(StageFixture& f) {
    f.write_stages({FixtureStageRow{}});
    StageScene* s = f.start();
    f.script_bombs({8, 18, 28, 38, 48, 58, 68, 78, 88, 98});
    f.left_click_cell(0);
    return s;
}

const DrawRecord* find_text(const std::string& text) {
    for (const auto& d : headless_draws())
        if (d.kind == DrawKind::Text && d.text == text) return &d;
    return nullptr;
}

}  // namespace

// The first attack finds no monster and starts the appear effect; the
// monster arrives at the end of its 39th frame.
TEST(Effects, MonsterArrivesAfter39Frames) {
    StageFixture f;
    StageScene* s = opened(f);
    EXPECT_EQ(1, s->appear_frame);
    f.frames(38);
    EXPECT_EQ(-1, s->battle->monster.monster_id);
    f.frame();
    EXPECT_EQ(0, s->battle->monster.monster_id);
    EXPECT_EQ(0, s->appear_frame);
    EXPECT_EQ(100, s->battle->monster.current_hp);
}

// An attack during the appear effect brings the monster in at once and hits it.
TEST(Effects, AttackCutsTheAppearEffectShort) {
    StageFixture f;
    StageScene* s = opened(f);
    f.frames(5);
    f.left_click_cell(9);
    EXPECT_EQ(0, s->appear_frame);
    EXPECT_EQ(0, s->battle->monster.monster_id);
    EXPECT_LT(s->battle->monster.current_hp, 100);
}

// A defeated monster stays for 29 frames, or until the next attack.
TEST(Effects, DefeatEffect) {
    for (bool cut_short : {false, true}) {
        StageFixture f;
        FixtureMonsterRow m;
        m.hp = 1;
        f.write_monsters({m});
        StageScene* s = opened(f);
        f.frames(39);
        ASSERT_EQ(0, s->battle->monster.monster_id);
        s->pending_attack = 1;
        headless_script_random({99});
        attack_monster(s, 0);
        ASSERT_EQ(1, s->defeat_frame);
        if (cut_short) {
            f.mouse_to_cell(19);
            f.buttons(1);
            f.frame();
            f.buttons(0);
            f.frame();  // the release opens 19: the defeat ends at once
            EXPECT_EQ(-1, s->battle->monster.monster_id);
            EXPECT_EQ(0, s->defeat_frame);
            continue;
        }
        f.frames(28);
        EXPECT_EQ(0, s->battle->monster.monster_id);
        f.frame();
        EXPECT_EQ(-1, s->battle->monster.monster_id);
        EXPECT_EQ(0, s->images[kSlotMonsterFace]);
    }
}

// The gauge stands still during an attack effect, which empties it at its end.
TEST(Effects, GaugeRestsDuringAttackEffects) {
    StageFixture f;
    FixtureMonsterRow m;
    m.hp = 5000;
    f.write_monsters({m});
    StageScene* s = opened(f);
    f.frames(39);
    f.frames(10);
    double before = s->monster_gauge;
    ASSERT_GT(before, 0.0);
    s->pending_attack = 1;
    attack_monster(s, 0);
    EXPECT_EQ(0.0, s->monster_gauge);
    s->monster_gauge = 100.0;
    f.frames(19);
    EXPECT_EQ(100.0, s->monster_gauge);
    // Frame 20 of the effect ends it in the draw and empties the gauge; the
    // update of the same frame fills it again.
    f.frame();
    EXPECT_EQ(0, s->player_attack_frame);
    EXPECT_EQ(0.75, s->monster_gauge);
}

// The first attack of a run shows no combo text; the second rises from y 96
// to y 86 over 30 frames.
TEST(Effects, ComboText) {
    StageFixture f;
    StageScene* s = opened(f);
    f.frame();
    EXPECT_EQ(nullptr, find_text("1Combo!"));
    f.left_click_cell(9);
    ASSERT_EQ(2, s->combo);
    f.frame();  // the attack came in the update; the text shows from the next draw
    ASSERT_NE(nullptr, find_text("2Combo!"));
    EXPECT_EQ(96, find_text("2Combo!")->y1);
    f.frames(27);
    EXPECT_EQ(87, find_text("2Combo!")->y1);
    f.frames(5);
    EXPECT_EQ(86, find_text("2Combo!")->y1);
    EXPECT_EQ(482 - text_width_fmt("2Combo!") / 2, find_text("2Combo!")->x1);
}

// "LEVEL UP" comes in letter by letter, stands whole, leaves letter by
// letter and ends after 119 frames.
TEST(Effects, LevelUpText) {
    StageFixture f;
    StageScene* s = f.start();
    s->level_up_frame = 1;
    std::vector<int> letters;
    bool whole_at_30 = false;
    for (int c = 1; c <= 120; ++c) {
        f.frame();
        int n = 0;
        bool whole = false;
        for (const auto& d : headless_draws()) {
            if (d.kind != DrawKind::Text || d.y1 != 66) continue;
            if (d.text == "LEVEL UP") whole = true;
            else ++n;
        }
        if (c == 30) whole_at_30 = whole;
        letters.push_back(whole ? 8 : n);
    }
    EXPECT_EQ(1, letters[0]);    // c 1: "L"
    EXPECT_EQ(1, letters[2]);    // c 3
    EXPECT_EQ(2, letters[3]);    // c 4: "E" joins
    EXPECT_EQ(8, letters[28]);   // c 29: all eight, one by one
    EXPECT_TRUE(whole_at_30);
    EXPECT_EQ(7, letters[89]);   // c 90: "L" is gone
    EXPECT_EQ(1, letters[115]);  // c 116: only the last letter left
    EXPECT_EQ(0, letters[116]);  // c 117: gone
    EXPECT_EQ(0, letters[119]);  // the counter is back at 0
    EXPECT_EQ(0, s->level_up_frame);
}
