// A game folder for whole-stage tests: stage, monster and item tables written
// from rows the test chooses, over the shared stand-ins and frame driver of
// stage_fixture.h, with the shared images and the window skin loaded as
// start-up loads them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/stage_fixture.h"

// Stage row defaults: a 5 × 5 board of 5 bombs, 60 s, rank 1, three stars.
struct PlayStageRow : StageTableRow {
    PlayStageRow(std::string name = "ほし", int number = 101, int width = 5, int height = 5, int bombs = 5,
                 int time_limit = 60, int rank = 1, int stars = 3, int price = 0)
        : StageTableRow{std::move(name), number, width, height, bombs, time_limit, rank, stars, price} {}
};

// Monster row defaults: a rank-1 slime of speed 20.
struct PlayMonsterRow : MonsterTableRow {
    PlayMonsterRow(std::string name = "スライム", std::string face = "slime", int rank = 1, int hp = 100,
                   int attack = 40, int defense = 30, int speed = 20, int experience = 10, int drop_item = 82)
        : MonsterTableRow{std::move(name), std::move(face), rank, hp, attack, defense, speed, experience, drop_item} {}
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

class StagePlay : public StageTestBed {
public:
    StagePlay();

    // Item rows by index; every row starts as a plain item named "item<i>"
    // that no stage finds. write_tables() writes all three tables and reloads
    // the item table.
    std::vector<PlayItemRow> items;
    std::vector<PlayStageRow> stages{PlayStageRow{}};
    std::vector<PlayMonsterRow> monsters;  // none: stages bring no monster
    void write_tables();

    void key_tap(int code);  // down for one frame, then up (two frames)
};
