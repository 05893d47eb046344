// A small game folder for stage tests: fixture stage and monster tables,
// stand-in pictures and sounds, and a driver that runs the stage frame by
// frame through the headless kit as the scene machine would.
#pragma once

#include <string>
#include <vector>

#include "stage/stage_scene.h"
#include "tests/support/test_env.h"

struct FixtureStageRow {
    std::string name = "テスト";
    int number = 101;
    int width = 10;
    int height = 10;
    int bombs = 10;
    int time_limit = 100;
    int rank = 1;
    int stars = 1;
    int price = 0;
};

struct FixtureMonsterRow {
    std::string name = "スライム";
    std::string face = "slime";
    int rank = 1;
    int hp = 100;
    int attack = 40;
    int defense = 30;
    int speed = 30;
    int experience = 10;
    int drop_item = 82;
};

class StageFixture {
public:
    StageFixture();
    ~StageFixture();
    StageFixture(const StageFixture&) = delete;
    StageFixture& operator=(const StageFixture&) = delete;

    void write_stages(const std::vector<FixtureStageRow>& rows);
    void write_monsters(const std::vector<FixtureMonsterRow>& rows);

    // Builds the stage of a row in a mode, as the scene machine's create phase.
    StageScene* start(int row = 0, int mode = 0);
    // One pass of the main loop for the stage: the clock moves on 16 ms, the
    // input record is updated, then the scene machine's dispatch runs (draw
    // and update, or a requested restart).
    void frame();
    void frames(int n);

    // Input. Buttons: 1 left, 2 right.
    void mouse_at(int x, int y);
    void mouse_to_cell(int cell);
    void buttons(int bits);
    void key(int code, bool down);
    // A full left click on a cell under the click method in force: press on
    // one frame, release on the next.
    void left_click_cell(int cell);
    void right_click_cell(int cell);

    // Lays bombs at exactly these cells at the next first opening click.
    void script_bombs(const std::vector<int>& cells);
    // Brings a monster of a row at once, as the end of the appear effect does.
    void bring_monster();

    StageScene* scene = nullptr;

private:
    TempGameDir dir_;
};
