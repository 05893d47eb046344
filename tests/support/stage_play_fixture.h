// A game folder for whole-stage tests: stage, monster and item tables written
// from rows the test chooses, stand-in pictures and sounds, and a driver that
// runs the stage frame by frame through the headless kit as the scene machine
// does, keeping the scene alive after it asks to leave so that it can be read.
#pragma once

#include <string>
#include <vector>

#include "stage/stage_scene.h"
#include "tests/support/test_env.h"

struct PlayStageRow {
    std::string name = "ほし";
    int number = 101;
    int width = 5;
    int height = 5;
    int bombs = 5;
    int time_limit = 60;
    int rank = 1;
    int stars = 3;
    int price = 0;
};

struct PlayMonsterRow {
    std::string name = "スライム";
    std::string face = "slime";
    int rank = 1;
    int hp = 100;
    int attack = 40;
    int defense = 30;
    int speed = 20;
    int experience = 10;
    int drop_item = 82;
};

struct PlayItemRow {
    std::string name;
    int icon = 0;
    int category = 1;
    int unlock = 99;  // a rank no fixture stage has: never found
    int rarity = 0;
    int price = 0;
    int value = 0;
};

class StagePlay {
public:
    StagePlay();
    ~StagePlay();
    StagePlay(const StagePlay&) = delete;
    StagePlay& operator=(const StagePlay&) = delete;

    // Item rows by index; every row starts as a plain item named "item<i>"
    // that no stage finds. write_tables() writes all three tables and reloads
    // the item table.
    std::vector<PlayItemRow> items;
    std::vector<PlayStageRow> stages{PlayStageRow{}};
    std::vector<PlayMonsterRow> monsters;  // none: stages bring no monster
    void write_tables();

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

    void mouse_at(int x, int y);
    void mouse_to_cell(int cell);   // the centre of a cell of a narrow board
    void buttons(int bits);         // 1 left, 2 right
    void key_tap(int code);         // down for one frame, then up (two frames)
    // Press on one frame and release on the next, with the mouse at (x, y).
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
