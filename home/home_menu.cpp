// The home main menu: six picture buttons, one per sub-screen.
#include "home/home_scene.h"

#include "frame/records.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"

namespace {

const char* const kMenuLabels[kHomeMenuButtons] = {
    "ステージセレクト", "装備変更", "ショップ", "ネットランキング", "データ", "システム",
};

int button_x(int i) { return 250 + 150 * (i % 3); }
int button_y(int i) { return 200 + 200 * (i / 3); }

// A button's area for hover and click: the picture and the label under it.
bool mouse_on_button(int i) {
    int x = button_x(i), y = button_y(i);
    return mouse_in_rect(x - 40, y - 40, x + 40, y + 70);
}

}  // namespace

void draw_home_menu(HomeScene* scene) {
    for (int i = 0; i < kHomeMenuButtons; ++i) {
        int x = button_x(i), y = button_y(i);
        draw_image_stretched(x - 40, y - 40, x + 40, y + 40, scene->menu_images[i], 1);
        draw_text_centered(x, y + 45, kMenuLabels[i], mouse_on_button(i) ? g_colors->orange : g_colors->white);
    }
}

void update_home_menu(HomeScene* scene) {
    if (!left_clicked()) return;
    for (int i = 0; i < kHomeMenuButtons; ++i) {
        if (!mouse_on_button(i)) continue;
        if (i + 1 == kHomeShop) {
            // The shop's unlock rule needs the ranks; the table is read anew
            // at every opening.
            StageDef def{};
            for (int row = 0; row < kHomeStageRows; ++row) {
                read_stage_row(&def, row);
                scene->stage_ranks[row] = def.rank;
            }
        }
        scene->screen = i + 1;
        scene->page = 0;
        play_effect(kSeClick);
        return;
    }
}
