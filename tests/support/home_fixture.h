// A game folder and shared records for driving the home scene frame by frame
// through the headless kit: a stage table, every picture the home screens
// load, the sound bank, and helpers for clicks, keys and what was drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "home/home_scene.h"
#include "platform/headless/headless.h"
#include "tests/support/test_env.h"

// The fixture's stage table: row r has number (r / 4 + 1) * 100 + r % 4 + 1,
// a 10 + r by 10 board with 10 + r bombs, a time limit of 100 + r seconds,
// rank r / 2 + 1 (rows share ranks in pairs), r % 5 + 1 stars and price
// 100 * (r + 1).
std::string fixture_stage_line(int row);
void write_fixture_stage_table();

// Writes the home screens' pictures, the window skins, the shared pictures
// and the sounds into the current folder.
void write_fixture_media();

// Gives the item table names, prices, values and categories by index range.
void fill_fixture_items();

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the scene directly (as the scene machine would).
    void create_scene();
    // One frame: input update, the scene's draw, then its update.
    void frame();
    // Moves the mouse and runs a frame with the given buttons held (bits 1 left, 2 right).
    void frame_at(int x, int y, int buttons = 0);
    // A press in one frame and its release in the next, both at (x, y).
    void click(int x, int y);
    void right_click(int x = 10, int y = 10);

    // Effects (SoundEffect numbers) played since the last clear.
    std::vector<int> effects_played() const;
    void clear_effects() { headless_clear_sound_events(); }
    bool drew(const char* text) const { return headless_drew_text(text); }
    // Draws of an image handle in the frame being built.
    int image_draws(int image) const;
    // Position of the first draw of this text in the frame being built, -1 when not drawn.
    int text_draw_index(const std::string& text) const;

    std::unique_ptr<TempGameDir> dir_;
    HomeScene scene_{};
    bool scene_alive_ = false;
};
