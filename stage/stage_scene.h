// The stage scene: one row of the stage table played from its set-up to its
// result. The scene object holds every field that the stage's procedures
// share; stage_scene_draw and stage_scene_update fix the order in which they
// run each frame.
#pragma once

#include <vector>

#include "frame/tables.h"

// ---- Phases ----------------------------------------------------------------

// Phase of the stage (`phase`); each has sub-steps 0 and 1.
enum StagePhase {
    kStagePlaying = 0,  // 0: board takes input; 1: confirmation dialog open
    kStageCleared = 1,  // 0: cut-in; 1: finishing blow, waiting
    kStageFailed = 2,   // 0: flash; 1: miss picture with RETRY and MENU
    kStageResult = 3,   // 0: clear picture fades in; 1: result list and commit
};

// The question of the open confirmation dialog (`confirm_kind`).
enum ConfirmKind { kConfirmRetry = 0, kConfirmReturn = 1 };

// Value of one element of `cells`.
enum CellState { kCellClosed = 0, kCellOpen = 1, kCellBomb = 2 };

// ---- Constants ---------------------------------------------------------------

constexpr int kPickupLogSize = 100;
constexpr int kStageImageSlots = 80;

// Slots of `images`.
constexpr int kSlotAttackEffect = 0;    // 0-6: 7 tiles 120 × 120
constexpr int kSlotAppearEffect = 12;   // 12-21: 10 tiles 120 × 240
constexpr int kSlotDefeatEffect = 24;   // 24-33: 10 tiles 180 × 180
constexpr int kSlotPanel = 36;          // closed-cell panel of the world
constexpr int kSlotWorld = 37;          // shared world picture, not owned
constexpr int kSlotCutin = 38;
constexpr int kSlotClear = 39;
constexpr int kSlotMiss = 40;
constexpr int kSlotRetry = 41;
constexpr int kSlotReturn = 42;
constexpr int kSlotArrow = 43;          // scroll arrow
constexpr int kSlotArrowHover = 44;     // scroll arrow under the mouse
constexpr int kSlotNumberBase = 44;     // number n (1-8) at 44 + n
constexpr int kSlotHeroineSprite = 53;  // 53-64: 12 tiles 32 × 32
constexpr int kSlotMonsterSprite = 65;  // 65-76: 12 tiles 32 × 32
constexpr int kSlotHeroineFace = 77;
constexpr int kSlotMonsterFace = 78;    // 0 = none
constexpr int kSlotMusic = 79;          // the stage music (a sound handle)

// Boards wider than this scroll, with 20-pixel cells in a window of
// kWindowColumns × kWindowRows.
constexpr int kNarrowBoardMaxWidth = 20;
constexpr int kWideCellSize = 20;
constexpr int kWindowColumns = 19;
constexpr int kWindowRows = 29;

// Combo and boost time-outs, ms.
constexpr int kComboTimeoutMs = 4000;
constexpr int kBoostTimeoutMs = 15000;
constexpr double kGaugeFull = 300.0;

// ---- Battle records ------------------------------------------------------------

// One side of the fight: the fields of a monster row, then two of its own.
struct Combatant {
    char name[32];
    char face[32];
    int rank;
    int hp;          // maximum hit points
    int attack;
    int defense;
    int unused[2];
    int speed;
    int experience;
    int drop_item;
    int monster_id;  // row of the monster table; -1 = no monster
    int current_hp;  // 0 .. hp
};

// The player's side first, then the current monster's.
struct BattleRecord {
    Combatant player;
    Combatant monster;
};

// One find in the pickup log.
struct PickupLogEntry {
    int item;  // index into g_items
    int cell;  // cell it was found in; 0 for a monster's drop
    int tick;  // time_now_ms when found
};

// The stage's row of the stage table and its row index.
struct StageRecord {
    StageDef def;
    int row;
};

// ---- The scene object ------------------------------------------------------------

struct StageScene {
    int phase;           // StagePhase
    int sub_step;
    int confirm_kind;    // ConfirmKind
    int end_frame;       // failed flash / clear fade frame counter
    int result_page;     // result list page, 16 items a page
    int mode;            // PlayMode, kept by a restart
    int width;           // board columns
    int height;          // board rows
    int* cells;          // width × height CellState, row-major
    int* flags;          // width × height, 1 = flagged
    PickupLogEntry pickup_log[kPickupLogSize];
    int pickup_count;
    int scroll_column;   // first visible column of a wide board
    int scroll_row;      // first visible row of a wide board
    int* found_items;    // item ids found in this try, or null
    int found_count;
    int bombs;
    int exploded_cell;   // bomb that failed the stage, -1 otherwise
    int clock_ms;        // 0; the start tick while playing; elapsed ms at the end
    int font_22;
    int font_45;
    int font_38;
    int font_30;
    int font_14;
    int bombs_placed;
    BattleRecord* battle;
    int* monster_candidates;  // monster rows, ended by -1
    int combo;
    int last_attack_tick;     // 0 = none
    int combo_text_frame;
    int pending_attack;       // attack power charged by this frame's board action
    int appear_frame;
    int defeat_frame;
    int player_attack_frame;
    int cutin_frame;
    int dropped_item;
    int drop_flight_frame;
    double monster_gauge;     // 0 to 300
    int monster_attack_frame;
    int level_up_frame;
    int cutin_end_tick;
    int boost_tick;           // 0 = no boost running
    int killed_by_hp;
    StageRecord* stage;
    char help_text[64];
    int selected_consumable;  // 0-5, -1 = none
    unsigned char no_flag_placed;
    unsigned char no_flag_removed;
    unsigned char no_damage_taken;
    int icon_flag;
    int icon_bomb;
    int icon_timer;
    int icon_unknown;
    int icon_bag;
    int icon_ball;
    int icon_hp;
    int icon_attack;
    int icon_defense;
    int images[kStageImageSlots];

    // Fields of our own beyond the shared set.
    int found_capacity;  // allocated length of found_items
    int held_buttons;    // bit k: button k was down at set-up and has not been up since
    int refused;         // 1 when the row cannot be played; the scene leaves at once
    int open_count;      // cells whose state is open
    int flag_count;      // flagged cells
};

// ---- Life cycle and frame order -------------------------------------------------

StageScene* stage_scene_create(StageScene* scene, int row);
void stage_scene_reset(StageScene* scene);
void stage_scene_restart(StageScene* scene);
void stage_scene_destroy(StageScene* scene);
void load_stage_images(StageScene* scene);
void free_stage_images(StageScene* scene);
void load_stage_bgm(StageScene* scene);
void stage_scene_draw(StageScene* scene);
void stage_scene_update(StageScene* scene);

// True when a stage row can be played as written: a board of at least one
// cell, room for every bomb outside the nine cells around the first click,
// and at least 30 rows when the board scrolls.
bool stage_row_playable(const StageDef& def);

// Maximum hit points of level L.
int max_hp_for_level(int level);

// ---- Board geometry, drawing and scrolling -----------------------------------------

void draw_board(StageScene* scene);
void draw_scroll_bars(StageScene* scene);
void draw_all_bombs(StageScene* scene);
void scroll_board(StageScene* scene);
// The cell under screen point (x, y), or -1.
int board_cell_at(const StageScene* scene, int x, int y);
// Screen rectangle of a cell; false when it lies outside the visible window.
bool board_cell_rect(const StageScene* scene, int cell, int* x1, int* y1, int* x2, int* y2);
bool board_is_wide(const StageScene* scene);
// The cells that the last board action opened, in the order they opened.
const std::vector<int>& board_last_opened();

// ---- Board rules -------------------------------------------------------------------

void handle_board_click(StageScene* scene);
void place_bombs(StageScene* scene, int cell);
void open_cell(StageScene* scene, int cell);
void chord_open(StageScene* scene, int cell);
int count_bomb_neighbours(const StageScene* scene, int cell);
int count_flag_neighbours(const StageScene* scene, int cell);
void check_clear(StageScene* scene);
void check_seven_proof(StageScene* scene);
void check_time_limit(StageScene* scene);

// ---- Battle ------------------------------------------------------------------------

void init_player_stats(BattleRecord* battle);
void set_current_hp(Combatant* who, int value);
void build_monster_candidates(StageScene* scene);
void spawn_monster(StageScene* scene);
void clear_monster(StageScene* scene);
void attack_monster(StageScene* scene, int finishing);
void fill_monster_gauge(StageScene* scene);
void attack_player(StageScene* scene);

// ---- Item finds, pickup log --------------------------------------------------------

void roll_item_find(StageScene* scene, int cell);
int pick_found_item(StageScene* scene);
void append_found_item(StageScene* scene, int item);
void purge_pickup_log(StageScene* scene);
void sort_found_items(StageScene* scene);
void commit_found_items(StageScene* scene);
void draw_bag(StageScene* scene);
void draw_item_flights(StageScene* scene);
void draw_drop_flight(StageScene* scene);

// ---- Consumables and boosts ----------------------------------------------------------

void skip_empty_slots(StageScene* scene);
void cycle_consumable(StageScene* scene);
void use_consumable(StageScene* scene);
void draw_consumable_slot(StageScene* scene);

// ---- Head-up display -----------------------------------------------------------------

void draw_stage_title_bar(StageScene* scene);
void draw_status_panel(StageScene* scene);
void draw_unknown_count(StageScene* scene);
void draw_timer(StageScene* scene);
void draw_bombs_left(StageScene* scene);
void draw_message_box(StageScene* scene);

// ---- Battle effects and texts ----------------------------------------------------------

void draw_combo_text(StageScene* scene);
void draw_level_up_text(StageScene* scene);
void draw_player_attack_effect(StageScene* scene);
void draw_monster_attack_effect(StageScene* scene);
void draw_defeat_effect(StageScene* scene);
void draw_appear_effect(StageScene* scene);
void draw_finishing_effect(StageScene* scene);

// ---- Stage buttons and confirmation dialog ------------------------------------------------

void draw_retry_button(StageScene* scene);
void draw_return_button(StageScene* scene);
void click_retry_button(StageScene* scene);
void click_return_button(StageScene* scene);
void draw_confirm_dialog(StageScene* scene);
void update_confirm_dialog(StageScene* scene);

// ---- End screens -------------------------------------------------------------------------

void draw_failed_screen(StageScene* scene);
void draw_clear_cutin(StageScene* scene);
void draw_clear_fade(StageScene* scene);
void draw_result(StageScene* scene);
void update_result(StageScene* scene);
