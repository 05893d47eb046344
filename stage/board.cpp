// The board: where each cell lies on screen, how the board is drawn and
// scrolled, and the rules of the puzzle (bombs, opening, flags, chords, the
// clear and the time limit).
#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// Cells opened by the current board action, in the order they opened.
std::vector<int> g_opened_this_action;
// Depth-first walk of a flood: the cell and the next neighbour to try.
struct FloodFrame {
    // next runs from 0 to 8; at 8 all eight neighbours have been tried and the frame is popped.
    int cell;
    int next;
};
// Kept at file scope and cleared by each open_cell, so its storage is reused between floods.
std::vector<FloodFrame> g_flood_stack;

int cell_count(const StageScene* scene) { return scene->width * scene->height; }

// The k-th neighbour (NW, N, NE, W, E, SW, S, SE) of a cell, or -1 when it
// does not exist.
int neighbour(const StageScene* scene, int i, int k) {
    int w = scene->width;
    bool north = i - w >= 0;
    bool south = i + w < cell_count(scene);
    bool west = i % w != 0;
    bool east = i % w != w - 1;
    switch (k) {
        case 0: return north && west ? i - w - 1 : -1;
        case 1: return north ? i - w : -1;
        case 2: return north && east ? i - w + 1 : -1;
        case 3: return west ? i - 1 : -1;
        case 4: return east ? i + 1 : -1;
        case 5: return south && west ? i + w - 1 : -1;
        case 6: return south ? i + w : -1;
        case 7: return south && east ? i + w + 1 : -1;
        default: return -1;
    }
}

void stop_music(StageScene* scene) { sound_stop(scene->images[kSlotMusic]); }

// A held key acts on a count of 1 and then, from 20 on, on every multiple of 3: counts 1, 21, 24,
// 27 act, while 2 to 20 do not.
bool key_acts(int counter) { return counter == 1 || (counter >= 20 && counter % 3 == 0); }

// The box is half-open: x1 and y1 are inside, x2 and y2 are not.
bool mouse_in(int x1, int y1, int x2, int y2) {
    return g_input->mouse_x >= x1 && g_input->mouse_x < x2 && g_input->mouse_y >= y1 && g_input->mouse_y < y2;
}

// The blend mode goes back to 0 afterwards, so later drawing is not blended.
void draw_hover_box(int x1, int y1, int x2, int y2) {
    set_blend_mode(1, 80);
    draw_rect(x1, y1, x2, y2, g_colors->red, 1);
    set_blend_mode(0, 0);
}

// Opens one cell as the first step of open_cell; gives true when the flood
// must spread from it.
bool open_one(StageScene* scene, int i) {
    // Open and flagged cells are left alone. A bomb fails the stage; only while the phase is still
    // playing does clock_ms turn from the start time into the elapsed span, so when a chord hits
    // two bombs only the first converts it.
    if (scene->cells[i] == kCellOpen) return false;
    if (scene->flags[i] == 1) return false;
    if (scene->cells[i] == kCellBomb) {
        if (scene->phase == kStagePlaying) scene->clock_ms = time_span_ms(time_now_ms(), scene->clock_ms);
        scene->phase = kStageFailed;
        scene->exploded_cell = i;
        play_effect(kSeMiss);
        stop_music(scene);
        return false;
    }
    // A safe cell is recorded for check_seven_proof, may roll an item find, and adds one to the
    // coming attack's power, capped at INT_MAX; the flood spreads only from cells with no bomb
    // around them.
    scene->cells[i] = kCellOpen;
    ++scene->open_count;
    g_opened_this_action.push_back(i);
    roll_item_find(scene, i);
    if (scene->pending_attack < 0x7FFFFFFF) ++scene->pending_attack;
    return count_bomb_neighbours(scene, i) == 0;
}

// Fails the stage on hp: no exploded cell, and the clock set to the full time limit in ms, capped
// at INT_MAX.
void fail_by_hp(StageScene* scene) {
    scene->phase = kStageFailed;
    scene->killed_by_hp = 1;
    scene->exploded_cell = -1;
    long long limit = static_cast<long long>(scene->stage->def.time_limit) * 1000;
    scene->clock_ms = limit > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(limit);
    stop_music(scene);
}

// A closed cell without a flag gets one; an open cell cannot be flagged. Once bombs are laid,
// placing a flag sets the coming attack's power to 1 rather than adding to it.
void flag_action(StageScene* scene, int i) {
    if (scene->flags[i] == 0) {
        if (scene->cells[i] == kCellOpen) return;
        scene->flags[i] = 1;
        ++scene->flag_count;
        scene->no_flag_placed = 0;
        if (scene->bombs_placed) scene->pending_attack = 1;
        return;
    }
    // Removing a flag costs a tenth of max hp once bombs are laid: max 55 with 30 left gives 24.5,
    // cast toward zero to 24. It also breaks the combo after recording the best.
    scene->flags[i] = 0;
    --scene->flag_count;
    Combatant& player = scene->battle->player;
    if (scene->bombs_placed) {
        double left = player.current_hp - player.hp * 0.1;
        // Values at or below the int minimum are pinned there before the cast; set_current_hp then
        // lifts any negative to 0.
        int value = left <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(left);
        set_current_hp(&player, value);
        if (!board_is_wide(scene)) play_effect(kSeMonsterStrike);
    }
    if (player.current_hp == 0) fail_by_hp(scene);
    scene->no_flag_removed = 0;
    scene->no_damage_taken = 0;
    if (scene->combo > g_save->best_combo) g_save->best_combo = scene->combo;
    scene->combo = 0;
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------------

const std::vector<int>& board_last_opened() { return g_opened_this_action; }

// A board wider than kNarrowBoardMaxWidth is drawn with cells of kWideCellSize in a scrolled
// window; a narrower one is stretched over the 400 by 600 area.
bool board_is_wide(const StageScene* scene) { return scene->width > kNarrowBoardMaxWidth; }

// Maps a screen point to a cell index, or -1. Narrow cells are 400 / width by 600 / height,
// truncated: width 9 and height 9 give 44 by 66, so (100, 200) is column 2, row 3, cell 29, and x
// from 396 up is outside. Wide boards add the scroll offset to the window position.
int board_cell_at(const StageScene* scene, int x, int y) {
    if (scene->width <= 0 || scene->height <= 0) return -1;
    if (board_is_wide(scene)) {
        if (x < 0 || y < 0 || x >= kWindowColumns * kWideCellSize || y >= kWindowRows * kWideCellSize) return -1;
        int c = scene->scroll_column + x / kWideCellSize;
        int r = scene->scroll_row + y / kWideCellSize;
        if (c >= scene->width || r >= scene->height) return -1;
        return r * scene->width + c;
    }
    int cw = 400 / scene->width;
    int ch = 600 / scene->height;
    if (cw <= 0 || ch <= 0) return -1;
    if (x < 0 || y < 0 || x >= cw * scene->width || y >= ch * scene->height) return -1;
    return (y / ch) * scene->width + x / cw;
}

// Gives false, writing nothing, for a cell off the board or, on a wide board, scrolled out of the
// window.
bool board_cell_rect(const StageScene* scene, int cell, int* x1, int* y1, int* x2, int* y2) {
    if (cell < 0 || cell >= cell_count(scene)) return false;
    int c = cell % scene->width;
    int r = cell / scene->width;
    if (board_is_wide(scene)) {
        c -= scene->scroll_column;
        r -= scene->scroll_row;
        if (c < 0 || c >= kWindowColumns || r < 0 || r >= kWindowRows) return false;
        *x1 = c * kWideCellSize;
        *y1 = r * kWideCellSize;
        *x2 = *x1 + kWideCellSize;
        *y2 = *y1 + kWideCellSize;
        return true;
    }
    int cw = 400 / scene->width;
    int ch = 600 / scene->height;
    *x1 = c * cw;
    *y1 = r * ch;
    *x2 = (c + 1) * cw;
    *y2 = (r + 1) * ch;
    return true;
}

// ---- Drawing -----------------------------------------------------------------------

namespace {

// Closed cells show the panel, open cells their count image (none for 0), and a flag is drawn on
// top of either.
void draw_wide_cell(const StageScene* scene, int i, int x, int y) {
    if (scene->cells[i] != kCellOpen) {
        draw_image_stretched(x, y, x + kWideCellSize, y + kWideCellSize, scene->images[kSlotPanel], 1);
    } else {
        int n = count_bomb_neighbours(scene, i);
        if (n > 0) draw_image_stretched(x + 2, y + 2, x + 18, y + 18, scene->images[kSlotNumberBase + n], 1);
    }
    if (scene->flags[i] == 1) draw_image_stretched(x + 2, y + 2, x + 18, y + 18, scene->icon_flag, 1);
}

}  // namespace

// The hover box is shown only while playing with sub_step 0, over a closed cell under the mouse.
void draw_board(StageScene* scene) {
    int w = scene->width;
    int h = scene->height;
    int gray = g_colors->gray;
    bool hover_allowed = scene->phase == kStagePlaying && scene->sub_step == 0;
    int hovered = board_cell_at(scene, g_input->mouse_x, g_input->mouse_y);
    if (!board_is_wide(scene)) {
        // Narrow grid lines sit at 400 * i / width and 600 * i / height, including the right edge
        // but not the bottom one.
        for (int i = 1; i <= w; ++i) draw_line(400 * i / w, 0, 400 * i / w, 600, gray, 1);
        for (int i = 1; i <= h - 1; ++i) draw_line(0, 600 * i / h, 400, 600 * i / h, gray, 1);
        int cw = 400 / w;
        int ch = 600 / h;
        // Number images are inset by a tenth of the cell width.
        int a = cw / 10;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                int i = r * w + c;
                int x1 = c * cw, y1 = r * ch;
                if (scene->cells[i] == kCellOpen) {
                    int n = count_bomb_neighbours(scene, i);
                    if (n > 0) {
                        draw_image_stretched(x1 + a, y1 + a + 2, x1 + cw - a - 2, y1 + ch - a - 2,
                                             scene->images[kSlotNumberBase + n], 1);
                    }
                } else {
                    draw_image_stretched(x1, y1, x1 + cw, y1 + ch, scene->images[kSlotPanel], 1);
                }
                if (scene->flags[i] == 1) draw_image_stretched(x1 + 2, y1 + 2, x1 + cw - 2, y1 + ch - 2, scene->icon_flag, 1);
            }
        }
        if (hover_allowed && hovered >= 0 && scene->cells[hovered] != kCellOpen) {
            int x1, y1, x2, y2;
            board_cell_rect(scene, hovered, &x1, &y1, &x2, &y2);
            // Drawn twice: the narrow board's hover box is a deeper red.
            draw_hover_box(x1, y1, x2, y2);
            draw_hover_box(x1, y1, x2, y2);
        }
        return;
    }

    // Wide grid lines stop at 360 and 560, short of the scroll-bar strips at x 380 and y 580.
    for (int x = kWideCellSize; x <= 360; x += kWideCellSize) draw_line(x, 0, x, 600, gray, 1);
    for (int y = kWideCellSize; y <= 560; y += kWideCellSize) draw_line(0, y, 400, y, gray, 1);
    // Only rows and columns inside both the window and the board are drawn.
    for (int r = scene->scroll_row; r < scene->scroll_row + kWindowRows && r < h; ++r) {
        for (int c = scene->scroll_column; c < scene->scroll_column + kWindowColumns && c < w; ++c) {
            int x = (c - scene->scroll_column) * kWideCellSize;
            int y = (r - scene->scroll_row) * kWideCellSize;
            draw_wide_cell(scene, r * w + c, x, y);
        }
    }
    if (hover_allowed && hovered >= 0 && scene->cells[hovered] != kCellOpen) {
        int x1, y1, x2, y2;
        board_cell_rect(scene, hovered, &x1, &y1, &x2, &y2);
        draw_hover_box(x1, y1, x2, y2);
    }
}

// On a narrow board every bomb is shown, on a wide one only those in the window; icons sit 2
// pixels inside the cell.
void draw_all_bombs(StageScene* scene) {
    int w = scene->width;
    if (!board_is_wide(scene)) {
        int cw = 400 / w;
        int ch = 600 / scene->height;
        for (int i = 0; i < cell_count(scene); ++i) {
            if (scene->cells[i] != kCellBomb) continue;
            int c = i % w, r = i / w;
            draw_image_stretched(c * cw + 2, r * ch + 2, (c + 1) * 400 / w - 2, (r + 1) * ch - 2, scene->icon_bomb, 1);
        }
        return;
    }
    for (int r = scene->scroll_row; r < scene->scroll_row + kWindowRows && r < scene->height; ++r) {
        for (int c = scene->scroll_column; c < scene->scroll_column + kWindowColumns && c < w; ++c) {
            if (scene->cells[r * w + c] != kCellBomb) continue;
            int x = (c - scene->scroll_column) * kWideCellSize;
            int y = (r - scene->scroll_row) * kWideCellSize;
            draw_image_stretched(x + 2, y + 2, x + 18, y + 18, scene->icon_bomb, 1);
        }
    }
}

// Only wide boards have bars: a vertical one at x 380 to 400 and a horizontal one at y 580 to 600,
// each with two 20-pixel arrows that switch image while the mouse is over them.
void draw_scroll_bars(StageScene* scene) {
    if (!board_is_wide(scene)) return;
    int gray = g_colors->gray;
    int black = g_colors->black;
    int thumb = make_color(200, 200, 200);
    auto arrow = [&](int cx, int cy, double angle, int x1, int y1) {
        int image = mouse_in(x1, y1, x1 + 20, y1 + 20) ? scene->images[kSlotArrowHover] : scene->images[kSlotArrow];
        draw_image_rotated(cx, cy, 1.0, angle, image, 0, 0);
    };

    draw_rect(380, 580, 400, 600, gray, 1);
    draw_rect(380, 0, 400, 580, gray, 1);
    // The thumb top runs from 20 at row 0 to 480 at the last row, 80 tall so it ends at the down
    // arrow's 560; with 10 rows of scroll, row 5 puts it at 5 * 460 / 10 + 20 = 250.
    double t = scene->scroll_row * 460.0 / (scene->height - kWindowRows) + 20.0;
    draw_rect(380, static_cast<int>(t), 400, static_cast<int>(t + 80.0), thumb, 1);
    arrow(390, 10, 1.57, 380, 0);
    draw_rect(380, 0, 400, 580, black, 0);
    arrow(390, 570, -1.57, 380, 560);
    draw_rect(380, 0, 400, 580, black, 0);

    draw_rect(0, 580, 380, 600, gray, 1);
    // The horizontal thumb starts between 20 and 260 and is 100 wide, so at the last column it
    // ends at 360 where the right arrow begins.
    t = scene->scroll_column * 240.0 / (scene->width - kWindowColumns) + 20.0;
    draw_rect(static_cast<int>(t), 580, static_cast<int>(t + 100.0), 600, thumb, 1);
    arrow(10, 590, 0.0, 0, 580);
    draw_rect(0, 580, 380, 600, black, 0);
    arrow(370, 590, 3.14, 360, 580);
    draw_rect(0, 580, 380, 600, black, 0);
}

// The arrow boxes drawn by draw_scroll_bars, or arrow keys and WASD, move the window one cell,
// never below 0 or past the last row or column that still fills it.
void scroll_board(StageScene* scene) {
    if (!board_is_wide(scene)) return;
    int max_column = scene->width - kWindowColumns;
    int max_row = scene->height - kWindowRows;
    int left = g_input->buttons[kButtonLeft];
    // The mouse repeats on its own rule: count 1, then 20, 24, 28 and each further multiple of 4.
    if (left == 1 || (left >= 20 && left % 4 == 0)) {
        if (mouse_in(380, 0, 400, 20)) {
            if (scene->scroll_row > 0) --scene->scroll_row;
        } else if (mouse_in(380, 560, 400, 580)) {
            if (scene->scroll_row < max_row) ++scene->scroll_row;
        } else if (mouse_in(0, 580, 20, 600)) {
            if (scene->scroll_column > 0) --scene->scroll_column;
        } else if (mouse_in(360, 580, 380, 600)) {
            if (scene->scroll_column < max_column) ++scene->scroll_column;
        }
    }
    const int* keys = g_input->keys;
    if (key_acts(keys[kKeyLeft]) || key_acts(keys[kKeyA])) {
        if (scene->scroll_column > 0) --scene->scroll_column;
    }
    if (key_acts(keys[kKeyRight]) || key_acts(keys[kKeyD])) {
        if (scene->scroll_column < max_column) ++scene->scroll_column;
    }
    if (key_acts(keys[kKeyUp]) || key_acts(keys[kKeyW])) {
        if (scene->scroll_row > 0) --scene->scroll_row;
    }
    if (key_acts(keys[kKeyDown]) || key_acts(keys[kKeyS])) {
        if (scene->scroll_row < max_row) ++scene->scroll_row;
    }
}

// ---- Rules -------------------------------------------------------------------------

int count_bomb_neighbours(const StageScene* scene, int cell) {
    // Missing neighbours are skipped, so a corner cell counts at most three.
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        int j = neighbour(scene, cell, k);
        if (j >= 0 && scene->cells[j] == kCellBomb) ++n;
    }
    return n;
}

int count_flag_neighbours(const StageScene* scene, int cell) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        int j = neighbour(scene, cell, k);
        if (j >= 0 && scene->flags[j] == 1) ++n;
    }
    return n;
}

// Lays the stage's bombs on the first open, never on cell a or the eight offsets around it, so the
// first opened cell has no bomb beside it and its flood spreads. clock_ms then holds the start
// time until the stage ends.
void place_bombs(StageScene* scene, int a) {
    int w = scene->width;
    int total = cell_count(scene);
    const int kept[9] = {a, a - w - 1, a - w, a - w + 1, a - 1, a + 1, a + w - 1, a + w, a + w + 1};
    int laid = 0;
    while (laid < scene->bombs) {
        int r = random_int(total - 1);
        // Draws outside the board or onto a bomb are retried, so exactly scene->bombs distinct
        // cells become bombs.
        if (r < 0 || r >= total || scene->cells[r] == kCellBomb) continue;
        bool near = false;
        for (int k : kept) near = near || r == k;
        if (near) continue;
        scene->cells[r] = kCellBomb;
        ++laid;
    }
    scene->clock_ms = time_now_ms();
    scene->bombs_placed = 1;
}

void open_cell(StageScene* scene, int cell) {
    // The recursion of the flood, unrolled onto a stack of its own so that
    // a flood over the whole of a large board cannot exhaust the call stack.
    // The cells open in the order the recursion would open them.
    if (!open_one(scene, cell)) return;
    // The first cell is opened outside the loop; a frame is pushed only for cells that opened and
    // have no bomb around them.
    g_flood_stack.clear();
    g_flood_stack.push_back({cell, 0});
    while (!g_flood_stack.empty()) {
        FloodFrame& top = g_flood_stack.back();
        if (top.next >= 8) {
            g_flood_stack.pop_back();
            continue;
        }
        // top must not be used after push_back, which may move the stack's storage.
        int j = neighbour(scene, top.cell, top.next++);
        if (j >= 0 && open_one(scene, j)) g_flood_stack.push_back({j, 0});
    }
}

// Each neighbour goes through open_cell, so flagged ones are skipped by open_one, and a flag on a
// safe cell lets the chord open a bomb.
void chord_open(StageScene* scene, int cell) {
    for (int k = 0; k < 8; ++k) {
        int j = neighbour(scene, cell, k);
        if (j >= 0) open_cell(scene, j);
    }
}

// Cleared when every safe cell is open, e.g. 71 on a 9 by 9 board with 10 bombs, and no flag sits
// on a safe cell; clock_ms then turns from the start time into elapsed ms.
void check_clear(StageScene* scene) {
    if (scene->open_count != cell_count(scene) - scene->bombs) return;
    for (int i = 0; i < cell_count(scene); ++i) {
        if (scene->flags[i] == 1 && scene->cells[i] != kCellBomb) return;
    }
    scene->phase = kStageCleared;
    scene->cutin_frame = 1;
    scene->clock_ms = time_span_ms(time_now_ms(), scene->clock_ms);
    play_effect(kSeCutin);
}

void check_seven_proof(StageScene* scene) {
    // Bombs never move once laid, so a cell's count is fixed when it opens:
    // testing the cells this action opened covers every open cell.
    for (int i : g_opened_this_action) {
        if (count_bomb_neighbours(scene, i) == 7) g_save->proofs[19] = 1;
    }
}

// Only time attack stages with a nonzero clock are timed. The limit is in seconds, 90 giving 90000
// ms, and on reaching it the clock is pinned to that limit.
void check_time_limit(StageScene* scene) {
    if (scene->mode != kModeTimeAttack || scene->clock_ms == 0) return;
    long long limit = static_cast<long long>(scene->stage->def.time_limit) * 1000;
    if (time_span_ms(time_now_ms(), scene->clock_ms) >= limit) {
        scene->phase = kStageFailed;
        scene->exploded_cell = -1;
        scene->clock_ms = limit > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(limit);
        stop_music(scene);
    }
}

// Acts only while playing with sub_step 0, and clears the opened-cell list first so
// check_seven_proof sees only this action's cells.
void handle_board_click(StageScene* scene) {
    if (scene->phase != kStagePlaying || scene->sub_step != 0) return;
    g_opened_this_action.clear();
    int left = g_input->buttons[kButtonLeft];
    int right = g_input->buttons[kButtonRight];
    // In press mode a chord is both buttons held and an open is a left value of 1; otherwise a
    // chord is one button at -1 while the other is held, and an open is a left value of -1. A
    // right value of 1 flags in both modes; chord is tested first, so a chord is never also an
    // open or a flag.
    bool on_press = g_system->click_method == kClickOnPress;
    bool chord = on_press ? (left >= 1 && right >= 1) : ((left >= 1 && right == -1) || (right >= 1 && left == -1));
    bool open = on_press ? left == 1 : left == -1;
    bool flag = right == 1;
    int cell = board_cell_at(scene, g_input->mouse_x, g_input->mouse_y);

    if (cell >= 0) {
        if (chord) {
            if (scene->cells[cell] == kCellOpen && count_flag_neighbours(scene, cell) == count_bomb_neighbours(scene, cell)) {
                chord_open(scene, cell);
                check_seven_proof(scene);
                check_clear(scene);
            }
        } else if (open) {
            if (!scene->bombs_placed) place_bombs(scene, cell);
            open_cell(scene, cell);
            check_seven_proof(scene);
            check_clear(scene);
        } else if (flag) {
            flag_action(scene, cell);
        }
    }

    // Waiting attack power moves the monster one step per call: a pending appearance spawns it, a
    // pending defeat clears it, and with no monster an appearance starts. pending_attack itself is
    // left for attack_monster to spend.
    if (scene->pending_attack > 0) {
        if (scene->appear_frame != 0) {
            scene->appear_frame = 0;
            spawn_monster(scene);
        } else if (scene->defeat_frame != 0) {
            scene->defeat_frame = 0;
            clear_monster(scene);
        } else if (scene->battle->monster.monster_id == -1) {
            scene->appear_frame = 1;
        }
    }
}
