// Game folders for stage tests: the stage and monster tables written from rows
// a test chooses, stand-ins for every picture and sound a stage opens, and a
// driver that runs the stage frame by frame through the headless kit as the
// scene machine does. StageFixture serves the board, battle and life-cycle
// tests; StagePlay (stage_play_fixture.h) the whole-stage tests, with an item
// table of its own.
#pragma once

#include <string>
#include <vector>

#include "stage/stage_scene.h"
#include "tests/support/test_env.h"

// ---- Tables ------------------------------------------------------------------

// One row of "data/map.csv".
struct StageTableRow {
    std::string name;
    int number;
    int width;
    int height;
    int bombs;
    int time_limit;
    int rank;
    int stars;
    int price;
};

// One row of "data/monster.csv".
struct MonsterTableRow {
    std::string name;
    std::string face;
    int rank;
    int hp;
    int attack;
    int defense;
    int speed;
    int experience;
    int drop_item;
};

// Each writes its table with a header line, CR LF line ends.
void write_stage_table(const std::vector<StageTableRow>& rows);
void write_monster_table(const std::vector<MonsterTableRow>& rows);

// Stand-ins for every picture and sound that the stage and the shared
// resources open: the stage's icons, sheets, panels, numbers and music, the
// window skin, the world pictures, the item icons and the sound effects.
void write_stage_stand_ins();

// ---- The driver -------------------------------------------------------------------

// A fresh game folder with the stand-ins, the shared records as start-up
// leaves them, the clock at 100000 ms and the sound bank loaded; and the
// stage driven frame by frame.
class StageTestBed {
public:
    StageTestBed();
    ~StageTestBed();
    StageTestBed(const StageTestBed&) = delete;
    StageTestBed& operator=(const StageTestBed&) = delete;

    // Builds the stage of a row in a mode (the scene machine's create phase).
    StageScene* start(int row = 0, int mode = 0);
    // One pass: the clock moves on 16 ms, the input record is updated, then
    // the stage draws and updates, or carries out a requested restart. After
    // a leave request the stage is kept and frames do nothing.
    void frame();
    void frames(int n);
    // Runs frames until the predicate holds, at most `limit`; false if never.
    template <typename F>
    bool frames_until(F done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }

    // Input. Buttons: 1 left, 2 right.
    void mouse_at(int x, int y);
    void mouse_to_cell(int cell);  // the centre of a cell (of the visible window)
    void buttons(int bits);
    void key(int code, bool down);
    // Buttons pressed on one frame and released on the next.
    void press_and_release(int bits);
    // The same for the left or right button with the mouse at (x, y).
    void left_click(int x, int y);
    void right_click(int x, int y);

    bool left_stage() const { return left_; }
    int restarts() const { return restarts_; }

    StageScene* scene = nullptr;

private:
    TempGameDir dir_;
    bool left_ = false;
    int restarts_ = 0;
};

// ---- Board and battle tests ------------------------------------------------------

// Stage row defaults: a 10 × 10 board of 10 bombs, rank 1, one star.
struct FixtureStageRow : StageTableRow {
    FixtureStageRow(std::string name = "テスト", int number = 101, int width = 10, int height = 10, int bombs = 10,
                    int time_limit = 100, int rank = 1, int stars = 1, int price = 0)
        : StageTableRow{std::move(name), number, width, height, bombs, time_limit, rank, stars, price} {}
};

// Monster row defaults: a rank-1 slime of speed 30.
struct FixtureMonsterRow : MonsterTableRow {
    FixtureMonsterRow(std::string name = "スライム", std::string face = "slime", int rank = 1, int hp = 100,
                      int attack = 40, int defense = 30, int speed = 30, int experience = 10, int drop_item = 82)
        : MonsterTableRow{std::move(name), std::move(face), rank, hp, attack, defense, speed, experience, drop_item} {}
};

// No item table; the player bare-handed in clothes of defence 30 and boots of
// speed 20; one default stage row and one default monster row.
class StageFixture : public StageTestBed {
public:
    StageFixture();

    void write_stages(const std::vector<FixtureStageRow>& rows);
    void write_monsters(const std::vector<FixtureMonsterRow>& rows);

    // A full left or right click on a cell: press on one frame, release on
    // the next.
    void left_click_cell(int cell);
    void right_click_cell(int cell);

    // Lays bombs at exactly these cells at the next first opening click.
    void script_bombs(const std::vector<int>& cells);
    // Brings a monster of a row at once, as the end of the appear effect does.
    void bring_monster();
};
