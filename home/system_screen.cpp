// The system screen: three two-way settings (autosave, the board's click
// method, mute) and a button that saves the game after a yes/no dialog.
// The settings change in memory only; the settings file takes them at
// shut-down.
//
// sub_state: 0 the settings, 1 the save dialog.
#include "frame/records.h"
#include "frame/save.h"
#include "frame/widgets.h"
#include "home/home_scene.h"
#include "platform/kit.h"

namespace {

enum SystemState { kSystemSettings = 0, kSystemSaveDialog = 1 };

struct SettingRow {
    const char* label;
    const char* options[2];  // option 0 stands for the value 1, option 1 for 0
};

const SettingRow kRows[3] = {
    {"オートセーブ", {"ＯＮ", "ＯＦＦ"}},
    {"クリック方式", {"DOWN", "ＵＰ"}},
    {"ミュート", {"ＯＮ", "ＯＦＦ"}},
};

const char* const kSaveButton = "セーブする";

int& setting_of_row(int k) {
    switch (k) {
    case 0: return g_system->autosave;
    case 1: return g_system->click_method;
    default: return g_system->mute;
    }
}

// The setting as 0 or 1 (a stray value counts as 1, like a loaded flag).
int setting_value(int k) { return setting_of_row(k) != 0 ? 1 : 0; }

int row_y(int k) { return 53 + 30 * k; }
int option_x(int o) { return 440 + 100 * o; }

// The box and the word: [x, x + 60) x [y - 3, y + 17).
bool in_option(int k, int o) {
    return mouse_in_rect(option_x(o), row_y(k) - 3, option_x(o) + 60, row_y(k) + 17);
}

bool in_save_button() {
    int half = text_width(kSaveButton) / 2;
    return mouse_in_rect(200 - half, 400, 200 + half, 420);
}

// Option 0 shows as chosen when the setting is 1, option 1 when it is 0.
bool option_chosen(int k, int o) { return (o == 0) == (setting_value(k) == 1); }

// The save writer adds the unsaved play time, writes the file and restarts
// the play-time base. A failed write changes nothing and sounds the error.
void manual_save() {
    if (write_save_data() == 0)
        play_effect(kSeStart);
    else
        play_effect(kSeNoMoney);
}

// Flips the setting whose other option the mouse is on.
void toggle_clicked_option() {
    for (int k = 0; k < 3; ++k) {
        for (int o = 0; o < 2; ++o) {
            if (!in_option(k, o) || option_chosen(k, o)) continue;
            int now = (setting_value(k) + 1) % 2;
            setting_of_row(k) = now;
            if (k == 2) {
                int volume = now == 1 ? 0 : 255;
                set_bgm_volume(volume);
                set_effect_volume(volume);
            }
            play_effect(kSeClick);
            return;
        }
    }
}

}  // namespace

void draw_system_screen(HomeScene* scene) {
    for (int k = 0; k < 3; ++k) {
        const int y = row_y(k);
        draw_text_centered(200, y, kRows[k].label, g_colors->white);
        for (int o = 0; o < 2; ++o) {
            const int x = option_x(o);
            if (option_chosen(k, o)) {
                draw_rect(x, y - 3, x + 20, y + 17, g_colors->white, 1);
            } else {
                if (scene->sub_state == kSystemSettings && in_option(k, o))
                    draw_rect(x, y - 3, x + 20, y + 17, g_colors->orange, 1);
                draw_rect(x, y - 3, x + 20, y + 17, g_colors->white, 0);
            }
            draw_text(x + 25, y, kRows[k].options[o], g_colors->white);
        }
    }
    draw_text_centered(200, 403, kSaveButton, in_save_button() ? g_colors->orange : g_colors->white);
    if (scene->sub_state == kSystemSaveDialog) draw_home_dialog("セーブします。よろしいですか？", true);
}

void update_system_screen(HomeScene* scene) {
    switch (scene->sub_state) {
    case kSystemSettings:
        // A toggle takes effect even when a right click leaves in the same
        // frame; the save dialog is not opened on the way out.
        if (left_clicked()) toggle_clicked_option();
        if (left_click_may_open() && in_save_button()) scene->sub_state = kSystemSaveDialog;
        if (right_clicked()) scene->screen = kHomeMenu;
        break;
    case kSystemSaveDialog: {
        int answer = home_dialog_answer();
        if (answer == kAnswerYes) manual_save();
        if (answer != kAnswerNone) scene->sub_state = kSystemSettings;
        break;
    }
    default:
        break;
    }
}
