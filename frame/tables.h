// The four master tables (stages, monsters, items, titles) and their row
// readers. Tables are Shift-JIS, comma-separated, lines ending in CR LF.
#pragma once

constexpr int kStageRowCount = 20;
constexpr int kMonsterRowCount = 33;
constexpr int kItemCount = 183;
constexpr int kProofCount = 27;

// Fixed index ranges of the item table.
constexpr int kFirstConsumable = 0, kLastConsumable = 5;
constexpr int kFirstOre = 6, kLastOre = 17;
constexpr int kFirstGem = 18, kLastGem = 37;
constexpr int kFirstGrass = 38, kLastGrass = 49;
constexpr int kFirstFlower = 50, kLastFlower = 61;
constexpr int kFirstUnique = 62, kLastUnique = 81;
constexpr int kFirstDrop = 82, kLastDrop = 114;
constexpr int kFirstGlove = 115, kLastGlove = 134;
constexpr int kFirstClothes = 135, kLastClothes = 146;
constexpr int kFirstBoots = 147, kLastBoots = 166;
constexpr int kFirstAccessory = 167, kLastAccessory = 182;

enum ItemCategory {
    kCategoryConsumable = 0,
    kCategoryOre = 1,
    kCategoryGem = 2,
    kCategoryGrass = 3,
    kCategoryFlower = 4,
    kCategoryUnique = 5,
    kCategoryDrop = 6,
    kCategoryGlove = 7,
    kCategoryClothes = 8,
    kCategoryBoots = 9,
    kCategoryAccessory = 10,
};

// 0 to 5, shown as E, D, C, B, A, S.
using ItemRarity = int;

struct StageDef {
    char name[32];
    char description[512];
    int number;      // world × 100 + n
    int width;
    int height;
    int bombs;
    int time_limit;  // seconds, time-attack mode
    int rank;
    int stars;
    int price;
};

struct MonsterDef {
    char name[32];
    char face[32];   // base name of data/img/face/<face>.png
    int rank;
    int hp;
    int attack;
    int defense;
    int unused[2];   // no column fills them
    int speed;
    int experience;
    int drop_item;
};

struct ItemDef {
    char name[32];
    char description[256];
    int category;    // ItemCategory
    int icon;        // index into g_item_icons
    int unlock;      // a stage rank, or a stage number
    int rarity;      // ItemRarity
    int price;
    int value;
};

struct ProofDef {
    char name[64];
    char condition[128];
    char comment[128];
};

extern ItemDef* g_items;

// Fill one record from row `row` (0-based after the header; the title table
// has no header). A missing file or row leaves the record as it was. Each
// table file is read on the first call that needs it, and its rows are kept
// until forget_table_rows once it has been read to its end (an empty file
// too). A file that cannot be opened or read is not kept: every call tries it
// again until it reads.
void read_stage_row(StageDef* record, int row);
void read_monster_row(MonsterDef* record, int row);
void read_proof_row(ProofDef* record, int row);
// Drops the kept rows: the next call reads its file again.
void forget_table_rows();
// Allocates g_items (zero-filled) and fills it from "data/item.csv".
void load_item_table();
// Frees g_items and forgets the kept rows of the other tables (shut-down).
void free_item_table();

// Scanners of one table line, exposed for tests: they assign fields from the
// left and stop at the first field that does not match. Each gives the number
// of fields assigned.
int scan_stage_line(const char* line, StageDef* record);
int scan_monster_line(const char* line, MonsterDef* record);
int scan_item_line(const char* line, ItemDef* record);
int scan_proof_line(const char* line, ProofDef* record);

// The world of a stage number (number / 100), its label "STAGE%d-%d", and
// whether the world has a picture (1-6).
int stage_world(int number);
bool stage_world_valid(int number);
