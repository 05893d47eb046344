#include <gtest/gtest.h>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/stage_fixture.h"

namespace {

const std::vector<int> kWall{8, 18, 28, 38, 48, 58, 68, 78, 88, 98};

int plays_of(const std::string& path) {
    int n = 0;
    for (const auto& e : headless_sound_events()) n += e.kind == SoundEventKind::Play && e.path == path;
    return n;
}

}  // namespace

TEST(StageScene, CreateLoadsTheStageAndDestroyReleasesIt) {
    StageFixture f;
    FixtureStageRow r;
    r.number = 203;
    f.write_stages({r});
    int sounds = headless_live_sound_count();
    StageScene* s = f.start();
    EXPECT_EQ(10, s->width);
    EXPECT_EQ(10, s->bombs);
    EXPECT_EQ("data/img/panel/002.jpg", headless_image_path(s->images[kSlotPanel]));
    EXPECT_EQ("data/img/num/008.png", headless_image_path(s->images[kSlotNumberBase + 8]));
    EXPECT_EQ("data/sound/bgm/stage002.ogg", headless_sound_path(s->images[kSlotMusic]));
    EXPECT_EQ(1, sound_is_playing(s->images[kSlotMusic]));
    EXPECT_EQ(0, s->images[kSlotMonsterFace]);
    EXPECT_EQ(5, headless_live_font_count());
    f.bring_monster();
    stage_scene_destroy(s);
    delete s;
    f.scene = nullptr;
    EXPECT_EQ(0, headless_live_image_count());
    EXPECT_EQ(0, headless_live_font_count());
    EXPECT_EQ(sounds, headless_live_sound_count());
}

TEST(StageScene, MutedMusic) {
    StageFixture f;
    g_system->mute = 1;
    StageScene* s = f.start();
    EXPECT_EQ(0, headless_sound_volume(s->images[kSlotMusic]));
}

TEST(StageScene, EscapeLeavesAndRestartWinsOverIt) {
    {
        StageFixture f;
        f.start();
        f.key(kKeyEsc, true);
        f.frame();
        EXPECT_EQ(kPhaseDestroy, g_scene_phase);
        EXPECT_EQ(kSceneHome, g_next_scene);
    }
    StageFixture f;
    f.start();
    f.key(kKeyEsc, true);
    f.key(kKeyR, true);
    f.frame();
    EXPECT_EQ(kPhaseRestart, g_scene_phase);
}

// A restart keeps the level reached, the maximum hit points, a boosted
// value and the candidates; it refills the hit points, lays new bombs at the
// next first click and plays the music again from the start.
TEST(StageScene, RestartKeepsWhatItShould) {
    StageFixture f;
    FixtureMonsterRow m;
    m.hp = 1;
    m.experience = 600;
    f.write_monsters({m});
    StageScene* s = f.start(0, kModeWild);
    f.script_bombs(kWall);
    f.left_click_cell(0);
    f.frames(39);
    ASSERT_EQ(0, s->battle->monster.monster_id);
    f.left_click_cell(9);  // defeats it: level 2
    ASSERT_EQ(545, s->battle->player.hp);
    f.frame();
    s->battle->player.attack = 72;  // as a boost leaves it
    s->boost_tick = time_now_ms();
    s->battle->player.current_hp = 100;
    int combo = s->combo;
    ASSERT_GT(combo, 0);
    g_save->best_combo = 0;
    int kills = g_save->kills[0];
    int* candidates = s->monster_candidates;
    f.key(kKeyR, true);
    f.frame();
    ASSERT_EQ(kPhaseRestart, g_scene_phase);
    headless_clear_sound_events();
    f.frame();  // the machine's restart pass
    EXPECT_EQ(kPhaseRun, g_scene_phase);
    EXPECT_EQ(kModeWild, s->mode);
    EXPECT_EQ(545, s->battle->player.hp);
    EXPECT_EQ(545, s->battle->player.current_hp);
    EXPECT_EQ(72, s->battle->player.attack);
    EXPECT_EQ(0, s->boost_tick);
    EXPECT_EQ(candidates, s->monster_candidates);
    EXPECT_EQ(-1, s->battle->monster.monster_id);
    EXPECT_EQ(0, s->images[kSlotMonsterFace]);
    EXPECT_EQ(combo, g_save->best_combo);  // folded before the reset
    EXPECT_EQ(kills, g_save->kills[0]);
    EXPECT_EQ(0, s->combo);
    EXPECT_EQ(0, s->bombs_placed);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(0, s->cells[i] | s->flags[i]);
    EXPECT_EQ(1, plays_of("data/sound/bgm/stage001.ogg"));
    EXPECT_EQ(1, sound_is_playing(s->images[kSlotMusic]));
    f.key(kKeyR, false);
    f.script_bombs({1, 11, 21, 31, 41, 51, 61, 71, 81, 91});
    f.left_click_cell(99);
    EXPECT_EQ(kCellBomb, s->cells[1]);
    EXPECT_NE(kCellBomb, s->cells[8]);  // the old wall is gone
}

// The button that started the stage is still down when the stage is set up:
// its release neither opens a cell nor counts as a press afterwards.
TEST(StageScene, ButtonHeldAcrossTheSetUpIsIgnoredUntilReleased) {
    StageFixture f;
    f.mouse_at(50, 50);
    f.buttons(1);
    f.frame();  // the press that chose the stage, as stage select saw it
    f.frame();
    ASSERT_GT(g_input->buttons[kButtonLeft], 0);
    g_system->click_method = kClickOnRelease;
    StageScene* s = f.start();
    f.frames(3);
    f.buttons(0);
    f.frame();
    EXPECT_EQ(0, s->bombs_placed);
    f.frame();
    f.buttons(1);
    f.frame();
    f.buttons(0);
    f.frame();
    EXPECT_EQ(1, s->bombs_placed);
}

TEST(StageScene, ButtonHeldAcrossTheSetUpGivesNoPress) {
    StageFixture f;
    f.mouse_at(50, 50);
    f.buttons(1);
    f.frame();
    g_system->click_method = kClickOnPress;
    StageScene* s = f.start();
    f.frames(5);
    EXPECT_EQ(0, s->bombs_placed);
}

TEST(StageScene, RowsThatCannotBePlayedAreRefused) {
    FixtureStageRow too_many;
    too_many.bombs = 92;  // 10 × 10 − 9 = 91 at most
    FixtureStageRow wide_and_short;
    wide_and_short.width = 25;
    wide_and_short.height = 20;
    FixtureStageRow empty;
    empty.width = 0;
    for (const FixtureStageRow& r : {too_many, wide_and_short, empty}) {
        StageFixture f;
        f.write_stages({r});
        StageScene* s = f.start();
        EXPECT_EQ(1, s->refused);
        f.frame();
        EXPECT_EQ(kPhaseDestroy, g_scene_phase);
        EXPECT_EQ(kSceneHome, g_next_scene);
        EXPECT_EQ(0, headless_live_image_count());
    }
    // A row missing from the table likewise.
    StageFixture f;
    StageScene* s = f.start(7);
    EXPECT_EQ(1, s->refused);
}

// The combo goes on while its last attack is at most 4000 ms old.
TEST(StageScene, ComboTimeOut) {
    StageFixture f;
    StageScene* s = f.start();
    s->combo = 5;
    g_save->best_combo = 2;
    s->last_attack_tick = time_now_ms() + 16;  // the tick of the next frame
    s->combo_text_frame = 1;
    headless_advance_time(4000);
    f.frame();  // 4000 ms after
    EXPECT_EQ(5, s->combo);
    headless_advance_time(-15);
    f.frame();  // 4001 ms after
    EXPECT_EQ(0, s->combo);
    EXPECT_EQ(0, s->combo_text_frame);
    EXPECT_EQ(5, g_save->best_combo);
}

TEST(StageScene, BoostEndsAfter15Seconds) {
    StageFixture f;
    StageScene* s = f.start();
    s->battle->player.attack = 72;
    s->boost_tick = time_now_ms() + 16;
    headless_advance_time(15000);
    f.frame();
    EXPECT_EQ(72, s->battle->player.attack);
    headless_advance_time(-15);
    f.frame();
    EXPECT_EQ(60, s->battle->player.attack);
    EXPECT_EQ(0, s->boost_tick);
}

// After the cut-in, a click within 500 ms does nothing; a later one moves to
// the result; without a click the result comes after 2000 ms.
TEST(StageScene, ClearedPhaseMovesToTheResult) {
    for (int click_after : {400, 600, -1}) {
        StageFixture f;
        f.write_stages({FixtureStageRow{}});
        StageScene* s = f.start();
        s->phase = kStageCleared;
        s->sub_step = 1;
        s->combo = 7;
        s->cutin_end_tick = time_now_ms();
        if (click_after > 0) {
            headless_advance_time(click_after - 16);
            f.buttons(2);
            f.frame();
            EXPECT_EQ(click_after > 500 ? kStageResult : kStageCleared, s->phase) << click_after;
            continue;
        }
        headless_advance_time(2000 - 16);
        f.frame();
        EXPECT_EQ(kStageCleared, s->phase);
        f.frame();
        EXPECT_EQ(kStageResult, s->phase);
        EXPECT_EQ(0, s->sub_step);
        EXPECT_EQ(0, s->end_frame);
        EXPECT_EQ(0, s->combo);
        EXPECT_EQ(7, g_save->best_combo);
    }
}

// The clearing click leaves its power for the finishing blow, dealt five
// times over on the first frame after the cut-in.
TEST(StageScene, FinishingBlowAfterTheCutIn) {
    StageFixture f;
    FixtureMonsterRow m;
    m.hp = 100000;
    f.write_monsters({m});
    f.write_stages({FixtureStageRow{}});
    StageScene* s = f.start();
    f.script_bombs(kWall);
    f.left_click_cell(0);
    f.frames(39);
    ASSERT_EQ(0, s->battle->monster.monster_id);
    // Column 9 lies behind the wall: its last cell clears the stage.
    for (int cell = 9; cell <= 99; cell += 10) f.left_click_cell(cell);
    ASSERT_EQ(kStageCleared, s->phase);
    ASSERT_GT(s->pending_attack, 0);
    int power = s->pending_attack;
    int hp = s->battle->monster.current_hp;
    int combo = s->combo;
    while (s->sub_step == 0) f.frame();  // the cut-in
    f.frame();
    double base = 60.0 * 60.0 / 30.0 * (power * 1.1 - 0.1) * (combo * 0.1 + 1.0);
    EXPECT_EQ(hp - static_cast<int>(base) * 5, s->battle->monster.current_hp);
    EXPECT_EQ(0, s->pending_attack);
}
