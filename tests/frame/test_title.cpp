/*
 * Tests the title scene by running it on a headless platform and checking the draws it records,
 * its hover result, the scene-change globals and its falling-icon slots. SetUp sets up the shared
 * records, writes small PNGs under data/img, fills the item icon ids and creates the scene;
 * TearDown destroys and deletes it. Each frame() pass clears the recorded draws, feeds a mouse
 * state, then draws, spawns falling icons and updates in that order. The random source is
 * scripted, so spawn rolls and icon positions can be traced to exact values.
 */
#include <gtest/gtest.h>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/title_scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {
class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_up_shared_records();
        write_file("data/img/top_logo.png", tiny_png(500, 300));
        write_file("data/img/icon/flag.png", tiny_png(32, 32));
        write_file("data/img/chara/sora.png", tiny_png(96, 128));
        write_file("data/img/chara/mio.png", tiny_png(96, 128));
        // Icon ids are 100 plus their index, so the scripted icon roll 16 shows up as image 116 in
        // the falling-icon test.
        for (int i = 0; i < kItemIconCount; ++i) g_item_icons[i] = 100 + i;
        scene = title_scene_create(new TitleScene());
    }
    void TearDown() override {
        title_scene_destroy(scene);
        delete scene;
        tear_down_shared_records();
    }
    // clear_screen empties the draw record first, so headless_draws() afterwards holds only this
    // pass; update_mouse latches the new position and buttons before the scene draws.
    void frame(int mx, int my, int buttons) {
        clear_screen(nullptr);
        headless_set_mouse(mx, my);
        headless_set_buttons(buttons);
        update_mouse();
        title_scene_draw(scene);
        spawn_falling_icons(scene);
        title_scene_update(scene);
    }
    // Returns the first text draw matching exactly, or null; callers that dereference the result
    // directly assume the text was drawn.
    const DrawRecord* text(const char* t) {
        for (const auto& d : headless_draws())
            if (d.kind == DrawKind::Text && d.text == t) return &d;
        return nullptr;
    }
    TempGameDir dir;
    TitleScene* scene = nullptr;
};
}  // namespace

TEST_F(TitleTest, MenuLayoutLogoAndVersion) {
    frame(0, 0, 0);
    const DrawRecord* e = text("ゲームをやめる");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(600, e->x1);
    EXPECT_EQ(487, e->y1);
    EXPECT_EQ(g_colors->white, e->color);
    ASSERT_NE(nullptr, text("ver 1.3"));
    EXPECT_EQ(584, text("ver 1.3")->y1);
    bool logo = false;
    for (const auto& d : headless_draws())
        if (d.kind == DrawKind::Image && d.image == scene->logo) logo = d.x1 == 150 && d.y1 == 40;
    EXPECT_TRUE(logo);
}

TEST_F(TitleTest, HoverTurnsTheEntryOrangeWithTheFlag) {
    const struct {
        int x, y, hovered;
    } cases[] = {{600, 407, 0}, {749, 432, 0}, {599, 420, -1}, {750, 420, -1}, {650, 447, 1}, {650, 440, -1}, {650, 499, 2}};
    for (const auto& c : cases) {
        frame(c.x, c.y, 0);
        EXPECT_EQ(c.hovered, title_menu_hover(scene)) << c.x << "," << c.y;
        if (c.hovered >= 0) {
            const char* names[] = {"初めから", "続きから", "ゲームをやめる"};
            EXPECT_EQ(g_colors->orange, text(names[c.hovered])->color);
            bool flag = false;
            for (const auto& d : headless_draws())
                if (d.image == scene->flag_icon) flag = d.y1 == 404 + 40 * c.hovered && d.x1 == 560;
            EXPECT_TRUE(flag);
        }
    }
}

TEST_F(TitleTest, NewGameActsOnlyOnThePressAndStaysInMemory) {
    // A released frame first, so the next frame's press is a change from up to down.
    frame(650, 420, 0);
    frame(650, 420, 1);
    EXPECT_EQ(kPhaseDestroy, g_scene_phase);
    EXPECT_EQ(kSceneHome, g_next_scene);
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
    EXPECT_FALSE(file_exists("savedata/savedata.dat"));
    // Holding the button does not act again.
    g_scene_phase = kPhaseRun;
    frame(650, 420, 1);
    frame(650, 420, 1);
    EXPECT_EQ(kPhaseRun, g_scene_phase);
    // A right press does nothing.
    frame(650, 420, 0);
    frame(650, 420, 2);
    EXPECT_EQ(kPhaseRun, g_scene_phase);
}

TEST_F(TitleTest, QuitAsksForSceneThree) {
    frame(700, 500, 1);
    EXPECT_EQ(kPhaseDestroy, g_scene_phase);
    EXPECT_EQ(kSceneQuit, g_next_scene);
}

TEST_F(TitleTest, WalkingFramesRepeatEveryThirtyTwoPasses) {
    std::vector<int> frames;
    for (int i = 0; i < 64; ++i) {
        frame(0, 0, 0);
        for (const auto& d : headless_draws())
            if (d.kind == DrawKind::Stretched && d.x1 == 304 && d.y1 == 494)
                for (int k = 0; k < 12; ++k)
                    if (scene->left_walker[k] == d.image) frames.push_back(k);
    }
    ASSERT_EQ(64u, frames.size());
    for (int i = 0; i < 64; ++i) {
        // Each 32-pass cycle shows frames 10, 11, 10 and 9 for 8 passes apiece; for example pass
        // 40 gives 40 % 32 = 8, frame 11.
        int expect = (i % 32) < 8 ? 10 : (i % 32) < 16 ? 11 : (i % 32) < 24 ? 10 : 9;
        EXPECT_EQ(expect, frames[i]) << i;
    }
}

TEST_F(TitleTest, FallingIconsSpawnFallAndFreeTheirSlot) {
    // Slot 0 spawns (roll 1 < 2), icon 16, x 776, y -24, speed 10; the other
    // nine slots roll 50 and stay free.
    std::vector<int> script = {1, 16, 752, 8};
    // Nine rolls of 50, one for each remaining slot, each too high to spawn.
    for (int i = 0; i < 9; ++i) script.push_back(50);
    headless_script_random(script);
    frame(0, 0, 0);
    EXPECT_EQ(116, scene->falling_icons[0].image);
    EXPECT_EQ(776, scene->falling_icons[0].x);
    EXPECT_EQ(-24, scene->falling_icons[0].y);
    EXPECT_EQ(10, scene->falling_icons[0].speed);
    for (int i = 1; i < kFallingIconSlots; ++i) EXPECT_EQ(0, scene->falling_icons[i].image);
    // It falls 10 a pass: drawn at -24, -14, ... and freed once its centre reaches 624.
    headless_script_random(std::vector<int>(2000, 99));
    int passes = 0;
    while (scene->falling_icons[0].image != 0 && passes < 100) {
        frame(0, 0, 0);
        ++passes;
    }
    EXPECT_EQ(65, passes);
}

TEST_F(TitleTest, NoSpawnWhenEverySlotIsBusy) {
    // A nonzero image marks a slot busy; with all slots filled, the spawner must not draw any
    // random number.
    for (auto& icon : scene->falling_icons) icon = FallingIcon{100, 100, 101, 1};
    headless_script_random({0, 0, 0, 0});
    size_t before = headless_random_calls().size();
    spawn_falling_icons(scene);
    EXPECT_EQ(before, headless_random_calls().size());
}
