// Stage select: the list of stages that are open or may be opened, the scroll
// strip, the details panel, opening a stage with money, the mode dialog and
// starting a stage.
#include "home/home_scene.h"

#include <cstdio>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"

namespace {

// kModeDialog picks a play mode for a cleared stage. kOpenDialog confirms paying to open a closed
// one. kNoMoneyNotice reports that the money is too short to open it.
enum StageSelectState { kList = 0, kModeDialog = 1, kOpenDialog = 2, kNoMoneyNotice = 3 };

constexpr int kVisibleRows = 10;
constexpr int kRowHeight = 60;
// One star per difficulty star, at most ten: a larger table value would run
// the row of stars into the trophies (and a huge one would stall the frame).
constexpr int kMaxStarsDrawn = 10;

const char* const kModeNames[kPlayModeCount] = {"ノーマル", "ワイルド", "タイムアタック"};

// A row is listed when its normal-mode progress is not closed, or when is_stage_available allows
// it to be opened.
bool is_shown(int row) {
    return stage_progress(g_save, row, kModeNormal) != kProgressClosed || is_stage_available(row);
}

// A held button or key acts on its first frame, then every third frame from 20 on.
bool repeat_fires(int counter) { return counter == 1 || (counter >= 20 && counter % 3 == 0); }

// Hit box of each mode tile with its label: 96 wide and 140 apart, so mode 1 spans x 352 to 448
// and no two tiles overlap.
bool mouse_on_mode(int mode) { return mouse_in_rect(212 + 140 * mode, 252, 308 + 140 * mode, 378); }

void draw_right_aligned(int right, int y, const char* text, int color) {
    draw_text(right - text_width(text), y, text, color);
}

void draw_list(HomeScene* scene) {
    int shown = 0;
    int drawn = 0;
    // k counts every listed row. Drawing starts at the scroll offset and stops after ten, so with
    // a scroll of 3 the fourth listed row sits at y 0.
    for (int row = 0; row < kHomeStageRows && drawn < kVisibleRows; ++row) {
        if (!is_shown(row)) continue;
        int k = shown++;
        if (k < g_stage_list_scroll) continue;
        int y = kRowHeight * (k - g_stage_list_scroll);
        StageDef def{};
        read_stage_row(&def, row);
        draw_window_frame(0, 0, g_window_frame, 0, y, 380, y + kRowHeight);
        // The label uses number/100 and number%10, so a stage number of 312 reads Stage3-2.
        draw_text_fmt(25, y + 10, g_colors->white, "Stage%d-%d", def.number / 100, def.number % 10);
        draw_text_fmt(100, y + 10, g_colors->white, "『%s』", def.name);
        int stars = def.stars < kMaxStarsDrawn ? def.stars : kMaxStarsDrawn;
        for (int s = 0; s < stars; ++s) draw_text(30 + 20 * s, y + 30, "★", g_colors->white);
        for (int mode = 0; mode < kPlayModeCount; ++mode) {
            if (stage_progress(g_save, row, mode) == kProgressCleared)
                draw_image_stretched(270 + 30 * mode, y + 10, 310 + 30 * mode, y + 50, scene->trophy_tiles[mode], 1);
        }
        // The hovered row goes into selection while drawing, after draw_stage_select has cleared
        // it. click_row and draw_panel both read it.
        if (scene->sub_state == kList && mouse_in_rect(0, y, 380, y + kRowHeight)) scene->selection = row;
        ++drawn;
    }
}

void draw_strip(const HomeScene* scene) {
    if (scene->sub_state == kList) {
        if (mouse_in_rect(380, 0, 400, 300)) draw_rect(380, 0, 400, 300, g_colors->orange, 1);
        if (mouse_in_rect(380, 300, 400, 600)) draw_rect(380, 300, 400, 600, g_colors->orange, 1);
    }
    draw_text_centered(390, 140, "↑", g_colors->white);
    draw_text_centered(390, 440, "↓", g_colors->white);
    draw_rect(380, 0, 400, 300, g_colors->white, 0);
    draw_rect(380, 300, 400, 600, g_colors->white, 0);
}

void draw_panel(const HomeScene* scene) {
    draw_window_frame(0, 0, g_window_frame, 400, 0, 800, 600);
    int row = scene->selection;
    // selection is -1 when no row is hovered, which leaves only the empty frame.
    if (row < 0 || row >= kHomeStageRows) return;
    StageDef def{};
    read_stage_row(&def, row);
    int white = g_colors->white;
    if (stage_progress(g_save, row, kModeNormal) == kProgressClosed) {
        draw_text(420, 80, "ステージ未開拓", white);
        draw_text_fmt(420, 100, white, "開拓資金　%dG/(所持金：%dG)", def.price, g_save->money);
        return;
    }
    draw_text_fmt(420, 20, white, "STAGE%d-%d  『%s』", def.number / 100, def.number % 10, def.name);
    draw_text(420, 60, "ベストレコード", white);
    int best = g_save->best_time[row];
    if (best == -1) {
        draw_right_aligned(760, 60, "--:--", white);
    } else {
        // Seconds and hundredths.
        int seconds = best / 1000, hundredths = best % 1000 / 10;
        draw_text_fmt(760 - text_width_fmt("%d:%02d", seconds, hundredths), 60, white, "%d:%02d", seconds,
                      hundredths);
    }
    draw_image_stretched(420, 90, 444, 114, scene->icon_unknown, 1);
    draw_text(445, 92, "マス数", white);
    draw_text_fmt(520, 92, white, "%d×%d", def.width, def.height);
    draw_image_stretched(420, 120, 444, 144, scene->icon_bomb, 1);
    draw_text(445, 122, "爆弾数", white);
    draw_text_fmt(520, 122, white, "%d", def.bombs);
    draw_image_stretched(620, 90, 644, 114, scene->icon_timer, 1);
    draw_text(645, 92, "制限時間", white);
    draw_text_fmt(720, 92, white, "%d秒", def.time_limit);
    double cells = static_cast<double>(def.width) * def.height;
    // A stage with zero cells shows 0% instead of dividing by zero. A 10×10 stage with 15 bombs
    // shows 15%.
    double rate = cells > 0 ? def.bombs / cells * 100 : 0.0;
    draw_text_fmt(620, 122, white, "地雷率  %.0f％", rate);
    draw_text(420, 150, "ステージ説明:", white);
    draw_wrapped_text(180, 380, def.description, white);

    // The world picture, 360 wide with its aspect kept; nothing when the
    // stage's world has no picture or its size cannot be read.
    if (!stage_world_valid(def.number)) return;
    // stage_world is used as one-based, hence the -1 index.
    int picture = g_world_images[stage_world(def.number) - 1];
    int w = 0, h = 0;
    if (image_size(picture, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // The height keeps the aspect at 360 wide. A 720×400 picture becomes 200 high and is drawn
    // from y 380 to 580.
    int scaled = static_cast<int>(360.0 / w * h);
    draw_image_stretched(420, 580 - scaled, 780, 580, picture, 0);
    draw_rect(420, 580 - scaled, 780, 580, white, 0);
}

void draw_dialogs(const HomeScene* scene) {
    if (scene->sub_state == kModeDialog) {
        draw_home_darken(200);
        draw_window_frame(255, g_colors->black, g_window_frame, 190, 220, 610, 380);
        draw_text_centered(400, 228, "モード選択", g_colors->white);
        for (int mode = 0; mode < kPlayModeCount; ++mode) {
            draw_image_stretched(212 + 140 * mode, 252, 308 + 140 * mode, 348, scene->mode_tiles[mode], 1);
            draw_text_centered(260 + 140 * mode, 350, kModeNames[mode],
                               mouse_on_mode(mode) ? g_colors->orange : g_colors->white);
        }
    } else if (scene->sub_state == kOpenDialog) {
        StageDef def{};
        // g_stage_index was set by click_row, so the price shown belongs to the clicked row even
        // after the mouse moves.
        read_stage_row(&def, g_stage_index);
        char question[128];
        snprintf(question, sizeof question, "ステージを開拓しますか？(%dG)", def.price);
        draw_home_dialog(question, true);
    } else if (scene->sub_state == kNoMoneyNotice) {
        draw_home_dialog("所持金が足りません！", false);
    }
}

// Records the mode and the next scene and sets the phase to kPhaseDestroy; no other state of this
// screen changes.
void start_stage(int mode) {
    g_play_mode = mode;
    g_next_scene = kSceneStage;
    g_scene_phase = kPhaseDestroy;
    play_effect(kSeStart);
}

// A click on a shown row. A row that would open a dialog or the notice is
// left alone when a right click leaves in the same frame; an opened row
// starts its stage all the same, as that opens nothing here.
void click_row(HomeScene* scene) {
    int row = scene->selection;  // the row the draw found under the mouse
    if (row < 0 || row >= kHomeStageRows) return;
    int progress = stage_progress(g_save, row, kModeNormal);
    // An opened row skips left_click_may_open because starting a stage opens no dialog. Closed and
    // cleared rows need it.
    if (progress != kProgressOpen && !left_click_may_open()) return;
    // Stored before the switch, so the open dialog and its yes answer in update_stage_select both
    // refer to this row.
    g_stage_index = row;
    StageDef def{};
    read_stage_row(&def, row);
    switch (progress) {
    case kProgressClosed:
        // Money is checked before the dialog opens. A price equal to the money allows opening.
        if (g_save->money < def.price) {
            scene->sub_state = kNoMoneyNotice;
            play_effect(kSeNoMoney);
        } else {
            scene->sub_state = kOpenDialog;
            play_effect(kSeClick);
        }
        break;
    case kProgressOpen:
        start_stage(kModeNormal);
        break;
    case kProgressCleared:
        scene->sub_state = kModeDialog;
        play_effect(kSeClick);
        break;
    default:
        break;
    }
}

void update_list(HomeScene* scene) {
    int n = count_available_stages();
    if (left_clicked() && mouse_in_rect(0, 0, 380, kRowHeight * kVisibleRows)) {
        // p is the slot under the mouse. Slots below the last listed row, when fewer than ten
        // remain, are ignored.
        int p = g_input->mouse_y / kRowHeight;
        if (p < n - g_stage_list_scroll) click_row(scene);
    }
    // The counter is how long the button has been held: scrolling fires on frame 1, then on frames
    // 21, 24, 27 and so on.
    if (repeat_fires(g_input->buttons[kButtonLeft])) {
        if (mouse_in_rect(380, 0, 400, 300) && g_stage_list_scroll > 0) {
            play_effect(kSeClick);
            --g_stage_list_scroll;
        } else if (mouse_in_rect(380, 300, 400, 600) && g_stage_list_scroll < n - kVisibleRows) {
            play_effect(kSeClick);
            ++g_stage_list_scroll;
        }
    }
    // Keys scroll without a sound, unlike the strip, which plays a click.
    if (repeat_fires(g_input->keys[kKeyUp]) && g_stage_list_scroll > 0) --g_stage_list_scroll;
    if (repeat_fires(g_input->keys[kKeyDown]) && g_stage_list_scroll < n - kVisibleRows) ++g_stage_list_scroll;
    // A right click goes back to the main menu after this frame's scrolling.
    if (right_clicked()) scene->screen = kHomeMenu;
}

}  // namespace

void draw_stage_select(HomeScene* scene) {
    // Cleared only in the list state. In a dialog state draw_list does not overwrite it, so the
    // clicked row stays in selection.
    if (scene->sub_state == kList) scene->selection = -1;
    draw_list(scene);
    draw_strip(scene);
    draw_panel(scene);
    draw_dialogs(scene);
}

void update_stage_select(HomeScene* scene) {
    switch (scene->sub_state) {
    case kList:
        update_list(scene);
        break;
    case kModeDialog:
        if (left_clicked()) {
            for (int mode = 0; mode < kPlayModeCount; ++mode) {
                // Only the mode under the mouse starts; the break stops after it.
                if (mouse_on_mode(mode)) {
                    start_stage(mode);
                    break;
                }
            }
        }
        if (right_clicked()) scene->sub_state = kList;
        break;
    case kOpenDialog: {
        int answer = home_dialog_answer();
        if (answer == kAnswerYes) {
            StageDef def{};
            read_stage_row(&def, g_stage_index);
            g_save->money = money_after_paying(g_save->money, def.price);
            // stage_progress gives an assignable slot. After the money is paid, the stage becomes
            // open in normal mode and the list then starts it on a click.
            stage_progress(g_save, g_stage_index, kModeNormal) = kProgressOpen;
            play_effect(kSeBought);
        }
        if (answer != kAnswerNone) scene->sub_state = kList;
        break;
    }
    case kNoMoneyNotice:
        if (left_clicked() || right_clicked()) scene->sub_state = kList;
        break;
    default:
        break;
    }
}
