// The screens after a try: the failed flash with RETRY and MENU, the clear
// cut-in, the clear picture fading in, the result list, and the commit of a
// cleared try into the save record.
#include "stage/end_screens.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// end_frame wraps at this count in draw_failed_screen, and the wrap to 0 ends the flash.
constexpr int kFlashFrames = 240;
constexpr int kCutinFrames = 80;
constexpr int kFadeFrames = 180;
// Each page holds two columns of 8 finds.
constexpr int kResultPageSize = 16;

int font_size(int font) {
    int size = 0;
    font_query(font, &size);
    return size;
}

// Bounds an item id before it indexes g_items or g_save->owned.
bool valid_item(int item) { return item >= 0 && item < kItemCount; }

bool stage_row_valid(const StageScene* scene) {
    return scene->stage && scene->stage->row >= 0 && scene->stage->row < kStageRowCount;
}

void darken(int alpha) {
    set_blend_mode(1, alpha);
    draw_rect(0, 0, 800, 600, g_colors->black, 1);
    set_blend_mode(0, 0);
}

// The exploded bomb alone, over its cell; nothing when it is scrolled away.
void draw_exploded_bomb(const StageScene* scene) {
    int e = scene->exploded_cell;
    // Cells are numbered row by row (e = row × width + column). Any index outside the board draws
    // nothing.
    if (e < 0 || e >= scene->width * scene->height) return;
    // Narrow boards fit whole into 400×600. For example, width 10 gives 40-pixel cells, and the
    // bomb is inset 2 pixels on each side.
    if (scene->width <= kNarrowBoardMaxWidth) {
        int c = e % scene->width;
        int r = e / scene->width;
        int ch = 600 / scene->height;
        draw_image_stretched(c * (400 / scene->width) + 2, r * ch + 2, (c + 1) * 400 / scene->width - 2,
                             (r + 1) * ch - 2, scene->icon_bomb, 1);
        return;
    }
    // Wide boards show a window of kWindowColumns × kWindowRows cells, each 20 pixels, starting at
    // the scroll position. Cells outside that window are skipped.
    int c = e % scene->width - scene->scroll_column;
    int r = e / scene->width - scene->scroll_row;
    if (c < 0 || c >= kWindowColumns || r < 0 || r >= kWindowRows) return;
    draw_image_stretched(20 * c + 2, 20 * r + 2, 20 * c + 18, 20 * r + 18, scene->icon_bomb, 1);
}

}  // namespace

int result_last_page(const StageScene* scene) {
    // 16 finds give (16-1)/16 = 0, a single page; 17 give page index 1.
    return scene->found_count > 0 ? (scene->found_count - 1) / kResultPageSize : 0;
}

long long found_items_value(const StageScene* scene) {
    long long sum = 0;
    for (int i = 0; i < scene->found_count && scene->found_items; ++i) {
        int item = scene->found_items[i];
        // Only items above kLastConsumable count, matching commit_found_items, which turns
        // consumables into stock instead of money. The sum is a long long, so many prices added
        // together do not overflow int.
        if (item > kLastConsumable && valid_item(item) && g_items) sum += g_items[item].price;
    }
    return sum;
}

void draw_failed_screen(StageScene* scene) {
    int left = g_input->buttons[kButtonLeft];
    if (scene->sub_step == 0) {
        int f = scene->end_frame;
        int flash = scene->killed_by_hp == 1 ? g_colors->red : g_colors->white;
        // For the first 120 frames only the exploded bomb is shown; after that, every bomb is
        // shown.
        if (f < 120)
            draw_exploded_bomb(scene);
        else
            draw_all_bombs(scene);
        // Alpha follows half a sine over 240 frames: near 0 at frame 0, about 255 at frame 120,
        // and falling back near 0 at frame 239. This makes the flash swell and fade.
        set_blend_mode(1, static_cast<int>(std::sin(f / 240.0 * 3.14) * 255));
        draw_rect(0, 0, 800, 600, flash, 1);
        set_blend_mode(0, 0);
        scene->end_frame = (f + 1) % kFlashFrames;
        // The flash ends when the counter wraps to 0, or earlier on a left press.
        if (scene->end_frame == 0 || left == 1) scene->sub_step = 1;
        return;
    }

    draw_all_bombs(scene);
    darken(200);
    int w = 0, h = 0;
    // The miss picture is drawn only when image_size returns 0, with its bottom edge on y 300
    // above the two choices.
    if (image_size(scene->images[kSlotMiss], &w, &h) == 0)
        draw_image_stretched(400 - w / 2, 300 - h, 400 + w / 2, 300, scene->images[kSlotMiss], 1);

    int retry_width = text_width_font("RETRY", scene->font_45);
    // RETRY is right-aligned to x 380 and MENU starts at x 420, leaving a 40-pixel gap around the
    // centre.
    bool on_retry = mouse_in_rect(380 - retry_width, 310, 380, 350);
    draw_text_font(380 - retry_width, 310, "RETRY", on_retry ? g_colors->white : g_colors->gray, scene->font_45);
    int menu_width = text_width_font("MENU", scene->font_45);
    bool on_menu = mouse_in_rect(420, 310, 420 + menu_width, 350);
    draw_text_font(420, 310, "MENU", on_menu ? g_colors->white : g_colors->gray, scene->font_45);

    // RETRY acts on the release and MENU on the press, whatever the click method.
    if (left == -1 && on_retry) g_scene_phase = kPhaseRestart;
    if (left == 1 && on_menu) {
        g_next_scene = kSceneHome;
        g_scene_phase = kPhaseDestroy;
    }
}

void draw_clear_cutin(StageScene* scene) {
    int t = scene->cutin_frame;
    if (t == 0) return;
    darken(160);

    int image = scene->images[kSlotCutin];
    int w = 0, h = 0;
    if (image_size(image, &w, &h) == 0 && w > 0) {
        // The cut-in is stretched to the 800-pixel screen width while keeping its aspect ratio: a
        // 400×100 image becomes 200 pixels high and is centred on y 300.
        int height = static_cast<int>(800.0 / w * h);
        int y0 = 300 - height / 2;
        // Frames 1-19 slide in from the right at 40 pixels a frame (t 10 puts it at x 400). Frames
        // 20-59 hold it still, and frames 60-79 tween it out to x -800 over 20 frames.
        if (t < 20)
            draw_image_stretched(800 - 40 * t, y0, 1600 - 40 * t, y0 + height, image, 1);
        else if (t < 60)
            draw_image_stretched(0, y0, 800, 300 + height / 2, image, 1);
        else
            draw_tweened_image(0, y0, -800, y0, 800, height, t - 60, 20, image);
    }

    scene->cutin_frame = t + 1;
    // At 80 frames the cut-in goes idle, the scene moves to its next step, and the time of the end
    // is recorded.
    if (scene->cutin_frame >= kCutinFrames) {
        scene->cutin_frame = 0;
        scene->sub_step = 1;
        scene->cutin_end_tick = time_now_ms();
    }
}

void draw_clear_fade(StageScene* scene) {
    int f = scene->end_frame;
    set_blend_mode(1, 160);
    draw_rect(0, 0, 800, 600, g_colors->black, 1);

    int image = scene->images[kSlotClear];
    int w = 0, h = 0;
    if (image_size(image, &w, &h) == 0) {
        // The picture's alpha ramps over 60 frames and then holds: f 30 gives about 127, and f 60
        // or more gives 255.
        set_blend_mode(1, static_cast<int>(std::min(f, 60) / 60.0 * 255));
        draw_image_stretched(400 - w / 2, 300 - h / 2, 400 + w / 2, 300 + h / 2, image, 1);
    }
    set_blend_mode(0, 0);

    scene->end_frame = f + 1;
    // After 180 frames or a click, the finds are sorted by item id before the next step shows
    // them.
    if (scene->end_frame >= kFadeFrames || clicked_this_frame()) {
        sort_found_items(scene);
        scene->sub_step = 1;
    }
}

void draw_result(StageScene* scene) {
    const StageDef& stage = scene->stage->def;
    int white = g_colors->white;
    darken(160);
    draw_window_frame(80, make_color(0, 128, 0), g_window_frame, 20, 10, 780, 590);

    // The stage number is split into number / 100 and number % 10; for example, 203 is shown as
    // 2-3.
    draw_text_fmt_font(100, 30, white, scene->font_38, "STAGE%d-%d 『%s』", stage.number / 100, stage.number % 10,
                       stage.name);
    // clock_ms 65432 shows as 65 seconds and 43 hundredths (432 / 10).
    int seconds = scene->clock_ms / 1000;
    int hundredths = scene->clock_ms % 1000 / 10;
    int time_width = text_width_fmt_font(scene->font_30, "クリアタイム　%3d:%02d", seconds, hundredths);
    draw_text_fmt_font(760 - time_width, 80, white, scene->font_30, "クリアタイム　%3d:%02d", seconds, hundredths);

    draw_text_font(50, 280, "取得アイテム", white, scene->font_22);
    long long value = found_items_value(scene);
    draw_text_fmt_font(250, 280, white, scene->font_22, "%d個(%lldG)", scene->found_count, value);

    // Each arrow is drawn only when a page exists in its direction. update_result tests the same
    // strips.
    if (scene->result_page > 0) {
        if (mouse_in_rect(35, 310, 60, 550)) draw_rect(35, 310, 60, 550, g_colors->orange, 1);
        draw_text(47 - text_width("←") / 2, 420, "←", white);
    }
    if (scene->result_page < result_last_page(scene)) {
        if (mouse_in_rect(740, 310, 765, 550)) draw_rect(740, 310, 765, 550, g_colors->orange, 1);
        draw_text(752 - text_width("→") / 2, 420, "→", white);
    }

    for (int i = 0; i < kResultPageSize; ++i) {
        int k = kResultPageSize * scene->result_page + i;
        // The list stops at its end, so the last page may hold fewer than 16 finds.
        if (k < 0 || k >= scene->found_count || !scene->found_items) break;
        int item = scene->found_items[k];
        if (!valid_item(item) || !g_items) continue;
        // Yellow marks items with an owned count of 0. This works because commit_result raises the
        // counts only after the result screen is left.
        int color = g_save->owned[item] == 0 ? g_colors->yellow : white;
        // i / 8 picks the column (x 70 or 400) and i % 8 the row, 30 pixels apart. k + 1 numbers
        // the find across all pages.
        draw_text_fmt_font(70 + 330 * (i / 8), 310 + 30 * (i % 8), color, scene->font_22, "%2d.%s", k + 1,
                           g_items[item].name);
    }

    const char* back = "ステージセレクト画面へ";
    int back_width = text_width_font(back, scene->font_22);
    bool on_back = mouse_in_rect(760 - back_width, 550, 760, 580);
    draw_text_font(760 - back_width, 580 - font_size(scene->font_22), back, on_back ? g_colors->orange : white,
                   scene->font_22);
}

void commit_result(StageScene* scene) {
    for (int i = 0; i < scene->found_count && scene->found_items; ++i) {
        int item = scene->found_items[i];
        // Owned counts stop at INT_MAX instead of wrapping.
        if (valid_item(item) && g_save->owned[item] < INT_MAX) g_save->owned[item] += 1;
    }
    commit_found_items(scene);

    if (stage_row_valid(scene)) {
        int row = scene->stage->row;
        int& best = g_save->best_time[row];
        // A best time of -1 means the row has none yet, so any clear sets it.
        if (best == -1 || scene->clock_ms < best) best = scene->clock_ms;
        // The mode is checked before it indexes the progress record; an out-of-range mode marks
        // nothing.
        if (scene->mode >= 0 && scene->mode < kPlayModeCount) stage_progress(g_save, row, scene->mode) = kProgressCleared;
    }
    // These proofs are given only on stages of 4 stars or more, and only when the matching flag is
    // exactly 1.
    if (scene->stage && scene->stage->def.stars >= 4) {
        if (scene->no_damage_taken == 1) g_save->proofs[21] = 1;
        if (scene->no_flag_placed == 1) g_save->proofs[22] = 1;
        if (scene->no_flag_removed == 1) g_save->proofs[20] = 1;
    }
    // Sets the scene to destroy itself and go home.
    g_scene_phase = kPhaseDestroy;
    g_next_scene = kSceneHome;
}

void update_result(StageScene* scene) {
    int left = g_input->buttons[kButtonLeft];
    // The page moves only within 0 to result_last_page, and only on the press frame.
    if (scene->result_page > 0 && left == 1 && mouse_in_rect(35, 310, 60, 550)) scene->result_page -= 1;
    if (scene->result_page < result_last_page(scene) && left == 1 && mouse_in_rect(740, 310, 765, 550))
        scene->result_page += 1;

    int back_width = text_width_font("ステージセレクト画面へ", scene->font_22);
    // A right press, or a left press on the back text, commits. The rectangle repeats the one
    // draw_result draws, so the text width is measured again here.
    bool commit = g_input->buttons[kButtonRight] == 1 || (left == 1 && mouse_in_rect(760 - back_width, 550, 760, 580));
    if (commit) commit_result(scene);
}
