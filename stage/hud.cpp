// The head-up display on the right half of the stage screen: the title bar,
// the status panel with the heroine and the monster, the counters of time,
// unknown cells and bombs left, and the message box.
#include "stage/hud.h"

#include <cstring>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// Asks the font for its size; the result starts at 0, so a query that writes nothing yields 0.
// Callers use it to place text vertically.
int font_size(int font) {
    int size = 0;
    font_query(font, &size);
    return size;
}

// A hit-point bar's length in pixels, 100 at full health.
int hp_bar_length(const Combatant& who) {
    // A maximum of 0 or less would divide by zero, so no bar is drawn. Example: 250 of 500 hit
    // points gives 50 pixels.
    if (who.hp <= 0) return 0;
    return static_cast<int>(100.0 * who.current_hp / who.hp);
}

// Length of a stat bar up to 300 points, in double precision so that no
// table value overflows it; negative below 50.
double stat_bar_length(int value) { return (static_cast<double>(value) - 50) * 100 / 250; }

// Grows right from x = 500. Up to 300 points the red bar is (value − 50) × 100 / 250 pixels, so 50
// points or fewer draw nothing and 300 reaches the divider at 600. Above that the red bar is full,
// and an orange bar 4 pixels lower adds a pixel for each 3 points past 300, so 450 gives 50.
void draw_player_stat_bar(int value, int y0) {
    if (value <= 300) {
        int x2 = 500 + static_cast<int>(stat_bar_length(value));
        if (x2 > 500) draw_rect(500, y0, x2, y0 + 12, g_colors->red, 1);
        return;
    }
    draw_rect(500, y0, 600, y0 + 12, g_colors->red, 1);
    double excess = (static_cast<double>(value) - 300) * 100 / 300.0;
    // Past 10000 pixels of excess, that is above 30300 points, the end is pinned at 10500 so the
    // cast to int stays in range.
    int x2 = excess > 10000 ? 10500 : 500 + static_cast<int>(excess);
    draw_rect(500, y0 + 4, x2, y0 + 16, g_colors->orange, 1);
}

// The monster's mirror of the player's bar: it grows left from x = 700 toward the divider at 600,
// with the same lengths and cap.
void draw_monster_stat_bar(int value, int y0) {
    if (value <= 300) {
        int x1 = static_cast<int>(700 - stat_bar_length(value));
        if (x1 < 700) draw_rect(x1, y0, 700, y0 + 12, g_colors->red, 1);
        return;
    }
    draw_rect(600, y0, 700, y0 + 12, g_colors->red, 1);
    double excess = (static_cast<double>(value) - 300) * 100 / 300.0;
    int x1 = excess > 10000 ? -9300 : static_cast<int>(700 - excess);
    draw_rect(x1, y0 + 4, 700, y0 + 16, g_colors->orange, 1);
}

}  // namespace

int stage_elapsed_ms(const StageScene* scene) {
    // While playing, a non-zero clock_ms holds the start tick, so the time is measured from it to
    // the present; in every other case clock_ms is already the value to show.
    if (scene->phase == kStagePlaying && scene->clock_ms != 0) return time_span_ms(time_now_ms(), scene->clock_ms);
    return scene->clock_ms;
}

// The board keeps running counts of its open cells and flags (flags lie only
// on closed cells), so the display never scans the board.
int count_unknown_cells(const StageScene* scene) {
    // Example: a 30 × 16 board with 100 open and 10 flagged cells shows 480 − 110 = 370.
    return scene->width * scene->height - scene->open_count - scene->flag_count;
}

int count_flags(const StageScene* scene) { return scene->flag_count; }

void draw_stage_title_bar(StageScene* scene) {
    const StageDef& stage = scene->stage->def;
    draw_window_frame(255, g_colors->gray, g_window_frame, 400, 0, 800, 50);
    // The text is centred on y = 25, the middle of the 50-pixel bar, by lifting it half the font
    // size.
    draw_text_fmt_font(415, 25 - font_size(scene->font_22) / 2, g_colors->white, scene->font_22, "STAGE%d-%d %s",
                       stage.number / 100, stage.number % 10, stage.name);
}

void draw_status_panel(StageScene* scene) {
    const Combatant& player = scene->battle->player;
    const Combatant& monster = scene->battle->monster;
    int white = g_colors->white;

    draw_image_stretched(400, 50, 800, 200, scene->images[kSlotWorld], 0);
    draw_window_frame(0, 0, g_window_frame, 400, 50, 800, 200);
    draw_image_stretched(450, 116, 514, 180, scene->images[kSlotHeroineSprite + 4], 1);

    draw_image_stretched(400, 200, 480, 280, scene->images[kSlotHeroineFace], 1);
    draw_rect(400, 200, 480, 280, white, 0);
    draw_text_font(485, 205, "ミオ", white, scene->font_14);

    draw_image_stretched(480, 220, 500, 240, scene->icon_hp, 1);
    int hp_bar = hp_bar_length(player);
    if (hp_bar > 0) draw_rect(500, 224, 500 + hp_bar, 236, g_colors->red, 1);
    draw_text_fmt(500, 225, white, "%d/%d", player.current_hp, player.hp);
    draw_image_stretched(480, 240, 500, 260, scene->icon_attack, 1);
    draw_player_stat_bar(player.attack, 244);
    draw_image_stretched(480, 260, 500, 280, scene->icon_defense, 1);
    draw_player_stat_bar(player.defense, 264);

    draw_image_stretched(700, 220, 720, 240, scene->icon_hp, 1);
    draw_image_stretched(700, 240, 720, 260, scene->icon_attack, 1);
    draw_image_stretched(700, 260, 720, 280, scene->icon_defense, 1);

    // The monster's half is filled only once bombs_placed is 1 and a monster is present; before
    // that only its three icons and the dividers show.
    if (scene->bombs_placed == 1 && monster.monster_id != -1) {
        draw_image_stretched(686, 116, 750, 180, scene->images[kSlotMonsterSprite + 10], 1);
        draw_text_font(715 - text_width_font(monster.name, scene->font_14), 205, monster.name, white, scene->font_14);
        if (monster.hp > 0) {
            // Grows left from 700, 100 pixels at full health; the hp > 0 test avoids dividing by
            // zero.
            int x1 = static_cast<int>(700 - 100.0 * monster.current_hp / monster.hp);
            if (x1 < 700) draw_rect(x1, 224, 700, 236, g_colors->red, 1);
        }
        // Measured with the same format so the text's right edge lands on x = 700.
        int width = text_width_fmt("%4d/%d", monster.current_hp, monster.hp);
        draw_text_fmt(700 - width, 225, white, "%4d/%d", monster.current_hp, monster.hp);
        draw_image_stretched(720, 200, 800, 280, scene->images[kSlotMonsterFace], 1);
        draw_monster_stat_bar(monster.attack, 244);
        draw_monster_stat_bar(monster.defense, 264);
    }

    draw_rect(720, 200, 800, 280, white, 0);
    draw_line(400, 280, 800, 280, white, 1);
    draw_line(600, 200, 600, 280, white, 1);
}

void draw_timer(StageScene* scene) {
    int white = g_colors->white;
    draw_line(400, 315, 800, 315, white, 1);
    draw_line(560, 280, 560, 315, white, 1);
    draw_line(680, 280, 680, 315, white, 1);
    draw_image_stretched(405, 285, 429, 309, scene->icon_timer, 1);

    int t = stage_elapsed_ms(scene);
    // Example: t = 12345 gives 12 seconds and 34 hundredths, shown as 12:34.
    int seconds = t / 1000;
    int hundredths = t % 1000 / 10;
    if (scene->mode != kModeTimeAttack) {
        int width = text_width_fmt("%d:%02d", seconds, hundredths);
        draw_text_fmt(555 - width, 290, white, "%d:%02d", seconds, hundredths);
        return;
    }
    int limit = scene->stage->def.time_limit;
    // Red from 80% of the limit: with a 60-second limit, from 48000 ms on. The limit > 0 test
    // avoids dividing by zero.
    bool late = limit > 0 && t / (limit * 1000.0) >= 0.8;
    int width = text_width_fmt("%d:%02d/%d:00", seconds, hundredths, limit);
    draw_text_fmt(555 - width, 290, late ? g_colors->red : white, "%d:%02d/%d:00", seconds, hundredths, limit);
}

void draw_unknown_count(StageScene* scene) {
    draw_image_stretched(565, 285, 589, 309, scene->icon_unknown, 1);
    draw_text_fmt(595, 290, g_colors->white, "%dマス", count_unknown_cells(scene));
}

void draw_bombs_left(StageScene* scene) {
    draw_image_stretched(685, 285, 709, 309, scene->icon_bomb, 1);
    // Bombs minus flags: 40 bombs and 12 flags show " 28/40", the count padded to three places.
    draw_text_fmt(720, 290, g_colors->white, "%3d/%d", scene->bombs - count_flags(scene), scene->bombs);
}

void draw_message_box(StageScene* scene) {
    draw_rect(656, 522, 800, 552, g_colors->white, 0);
    int item = scene->selected_consumable;
    // stage_scene_draw empties help_text each frame; if nothing drawn earlier in the frame set a
    // hint, the box falls back to the selected consumable's name, only for an index from 0 to
    // kLastConsumable (−1, none, is skipped) and only once g_items exists.
    if (scene->help_text[0] == '\0' && item >= 0 && item <= kLastConsumable && g_items) {
        // strncpy leaves no terminator when the name fills the buffer, so the last byte is set by
        // hand.
        std::strncpy(scene->help_text, g_items[item].name, sizeof scene->help_text - 1);
        scene->help_text[sizeof scene->help_text - 1] = '\0';
    }
    // Lifted by the font size so the line ends just above the box's lower edge at 552.
    draw_text_font(660, 550 - font_size(scene->font_14), scene->help_text, g_colors->white, scene->font_14);
}
