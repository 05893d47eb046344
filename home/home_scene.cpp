// The home scene: construction and release, the per-frame dispatch to the
// sub-screens, the back button, the shared dialog look and the autosave made
// when the scene is entered after a stage.
#include "home/home_scene.h"

#include <string>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/widgets.h"
#include "platform/kit.h"

namespace {

void dispatch_draw(HomeScene* scene) {
    switch (scene->screen) {
    case kHomeMenu: draw_home_menu(scene); break;
    case kHomeStageSelect: draw_stage_select(scene); break;
    case kHomeEquipment: draw_equipment_screen(scene); break;
    case kHomeShop: draw_shop(scene); break;
    case kHomeNetRanking: draw_net_ranking(scene); break;
    case kHomeData: draw_data_screen(scene); break;
    case kHomeSystem: draw_system_screen(scene); break;
    default: break;
    }
}

void dispatch_update(HomeScene* scene) {
    switch (scene->screen) {
    case kHomeMenu: update_home_menu(scene); break;
    case kHomeStageSelect: update_stage_select(scene); break;
    case kHomeEquipment: update_equipment_screen(scene); break;
    case kHomeShop: update_shop(scene); break;
    case kHomeNetRanking: update_net_ranking(scene); break;
    case kHomeData: update_data_screen(scene); break;
    case kHomeSystem: update_system_screen(scene); break;
    default: break;
    }
}

// The twelve heroine tiles, the six menu images and the other pictures are
// the scene's own; the slot icons are shared and never freed here.
void delete_images(const int* images, int count) {
    for (int i = 0; i < count; ++i) delete_image(images[i], 0);
}

}  // namespace

bool left_clicked() { return g_input->buttons[kButtonLeft] == 1; }
bool right_clicked() { return g_input->buttons[kButtonRight] == 1; }
bool left_click_may_open() { return left_clicked() && !right_clicked(); }

int money_after_paying(int money, int price) { return saturate_to_int(static_cast<long long>(money) - price); }

bool mouse_on_back_button() {
    return mouse_in_rect(kBackButtonX1, kBackButtonY1, kBackButtonX2, kBackButtonY2);
}

void draw_back_button_faded(const HomeScene* scene) {
    set_blend_mode(1, 80);
    draw_image_stretched(kBackButtonX1, kBackButtonY1, kBackButtonX2, kBackButtonY2, scene->back_image, 1);
    set_blend_mode(0, 0);
}

void draw_back_button_hover(const HomeScene* scene) {
    if (mouse_on_back_button())
        draw_image_stretched(kBackButtonX1, kBackButtonY1, kBackButtonX2, kBackButtonY2, scene->back_image, 1);
}

void draw_text_centered(int x, int y, const char* text, int color) {
    draw_text(x - text_width(text) / 2, y, text, color);
}

void draw_home_darken(int alpha) {
    set_blend_mode(1, alpha);
    draw_rect(0, 0, 800, 600, g_colors->black, 1);
    set_blend_mode(0, 0);
}

void draw_home_dialog(const char* message, bool question) {
    draw_home_darken(180);
    draw_window_frame(255, g_colors->black, g_window_frame, 200, 260, 600, 340);
    draw_text_centered(400, question ? 270 : 292, message, g_colors->white);
    if (!question) return;
    draw_text_centered(300, 310, "はい", mouse_in_rect(200, 260, 400, 340) ? g_colors->orange : g_colors->white);
    draw_text_centered(500, 310, "いいえ", mouse_in_rect(400, 260, 600, 340) ? g_colors->orange : g_colors->white);
}

int home_dialog_answer() {
    if (left_clicked()) {
        if (mouse_in_rect(200, 260, 400, 340)) return kAnswerYes;
        if (mouse_in_rect(400, 260, 600, 340)) return kAnswerNo;
    }
    if (right_clicked()) return kAnswerNo;
    return kAnswerNone;
}

HomeScene* home_scene_create(HomeScene* scene) {
    scene->screen = kHomeMenu;
    scene->sub_state = 0;
    scene->selection = 0;
    scene->page = 0;
    scene->shop_row_count = 0;
    scene->pending_pick = -1;
    // Written before they are read; given defined values all the same.
    scene->text_input = -1;
    for (int& rank : scene->stage_ranks) rank = 0;
    for (int& face : scene->monster_faces) face = -1;

    scene->icon_unknown = load_image("data/img/icon/unknown.png", 0);
    scene->icon_bomb = load_image("data/img/icon/bomb.png", 0);
    scene->icon_timer = load_image("data/img/icon/timer.png", 0);
    scene->icon_hp = load_image("data/img/icon/hp.png", 0);
    scene->icon_attack = load_image("data/img/icon/attack.png", 0);
    scene->icon_defense = load_image("data/img/icon/defense.png", 0);
    scene->icon_speed = load_image("data/img/icon/speed.png", 0);
    scene->ranking_images[0] = load_image("data/img/hnd.png", 0);
    scene->ranking_images[1] = load_image("data/img/submit.png", 0);
    scene->ranking_images[2] = load_image("data/img/net_rank.png", 0);

    load_image_tiles("data/img/icon/mode.png", 3, 3, 1, 24, 24, scene->mode_tiles);
    load_image_tiles("data/img/icon/trophy.png", 3, 3, 1, 24, 24, scene->trophy_tiles);
    load_image_tiles("data/img/icon/data.png", 3, 3, 1, 24, 24, scene->data_tiles);
    for (int i = 0; i < kHomeMenuButtons; ++i) {
        std::string path = "data/img/menu/00" + std::to_string(i + 1) + ".png";
        scene->menu_images[i] = load_image(path.c_str(), 0);
    }
    load_image_tiles("data/img/chara/mio.png", 12, 3, 4, 32, 32, scene->heroine_tiles);
    scene->back_image = load_image("data/img/retry.png", 0);

    scene->font_18 = font_create("MSゴシック", 18, 4);
    scene->font_14 = font_create("MSゴシック", 14, 4);
    scene->font_40 = font_create(nullptr, 40, 9);

    static const EquipSlotLayout kLayouts[4] = {
        {52, 56, 180, 150, 115, 134, 3},
        {300, 36, 200, 150, 135, 146, 4},
        {52, 216, 200, 170, 147, 166, 16},
        {300, 176, 220, 160, 167, 182, 6},
    };
    for (int slot = 0; slot < 4; ++slot) {
        scene->slot_layouts[slot] = kLayouts[slot];
        scene->slot_layouts[slot].icon = g_item_icons[kLayouts[slot].icon];
    }

    // The scene machine writes 1 into g_stage_index after every stage.
    if (g_stage_index == 1) {
        scene->screen = kHomeStageSelect;
        // The autosave shows nothing and plays no sound. A failed write keeps
        // the old file, the record and the play-time base as they were.
        if (g_system->autosave == 1) write_save_data();
    }
    return scene;
}

void home_scene_destroy(HomeScene* scene) {
    font_delete(scene->font_18);
    font_delete(scene->font_14);
    font_delete(scene->font_40);
    const int singles[] = {scene->icon_unknown, scene->icon_bomb,    scene->icon_timer,
                           scene->icon_hp,      scene->icon_attack,  scene->icon_defense,
                           scene->icon_speed,   scene->back_image};
    delete_images(singles, 8);
    delete_images(scene->trophy_tiles, 3);
    delete_images(scene->mode_tiles, 3);
    delete_images(scene->data_tiles, 3);
    delete_images(scene->menu_images, kHomeMenuButtons);
    delete_images(scene->heroine_tiles, 12);
    delete_images(scene->ranking_images, 3);
    // Normally gone by now: the faces leave with the monster list and the
    // field with the name entry. The scene may still be destroyed with either
    // open when the game shuts down.
    free_monster_faces(scene);
    if (scene->text_input != -1) text_input_delete(scene->text_input);
    scene->text_input = -1;
}

void home_scene_draw(HomeScene* scene) {
    if (scene->screen != kHomeMenu && scene->sub_state == 0) draw_back_button_faded(scene);
    dispatch_draw(scene);
    if (scene->screen != kHomeMenu && scene->sub_state == 0) draw_back_button_hover(scene);
}

void home_scene_update(HomeScene* scene) {
    dispatch_update(scene);
    // The back button is tested after the sub-screen's update, with the state
    // that update left.
    if (scene->screen != kHomeMenu && scene->sub_state == 0) {
        if (mouse_on_back_button() && left_clicked()) scene->screen = kHomeMenu;
    } else if (scene->screen == kHomeData && scene->sub_state != 0) {
        if (mouse_on_back_button() && left_clicked()) {
            if (scene->sub_state == 2) free_monster_faces(scene);
            scene->sub_state = 0;
        }
    }
}
