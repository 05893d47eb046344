// Consumables: the slot that selects one of the six consumables in stock, and
// their use: items 0-2 heal a share of the maximum hit points, items 3-5 boost
// attack, defense or speed until the boost times out.
#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

constexpr int kConsumableCount = 6;

bool in_stock(int item) { return item >= 0 && item < kConsumableCount && g_save->stock[item] > 0; }

// The first consumable with stock, from `start` on in cyclic order; -1 when none.
int first_in_stock_from(int start) {
    for (int k = 0; k < kConsumableCount; ++k) {
        int item = ((start + k) % kConsumableCount + kConsumableCount) % kConsumableCount;
        if (in_stock(item)) return item;
    }
    return -1;
}

bool left_click_in(int x1, int y1, int x2, int y2) {
    return g_input->buttons[kButtonLeft] == 1 && mouse_in_rect(x1, y1, x2, y2);
}

}  // namespace

void skip_empty_slots(StageScene* scene) {
    if (in_stock(scene->selected_consumable)) return;
    scene->selected_consumable = first_in_stock_from(scene->selected_consumable + 1);
}

void cycle_consumable(StageScene* scene) {
    if (!left_click_in(656, 552, 704, 600) && g_input->keys[kKeyX] != 1) return;
    int next = (scene->selected_consumable + 1) % kConsumableCount;
    if (next < 0) next = 0;
    scene->selected_consumable = first_in_stock_from(next);
}

void use_consumable(StageScene* scene) {
    int item = scene->selected_consumable;
    if (item < 0 || item >= kConsumableCount) return;
    if (g_input->keys[kKeyZ] != 1 && !left_click_in(440, 106, 524, 190)) return;
    // The slot may have lost its stock elsewhere; never use what is not there.
    if (!in_stock(item)) {
        skip_empty_slots(scene);
        return;
    }

    Combatant* player = &scene->battle->player;
    if (item <= 2) {
        if (player->current_hp == player->hp) return;
        int value = g_items ? g_items[item].value : 0;
        int heal = saturate_to_int(player->hp * (value / 100.0));
        set_current_hp(player, add_saturating(player->current_hp, heal));
    } else {
        // A new boost first ends the one running.
        player->attack = equipped_attack();
        player->defense = equipped_defense();
        player->speed = equipped_speed();
        int now = time_now_ms();
        scene->boost_tick = now != 0 ? now : 1;  // 0 means no boost
        if (item == 3) player->attack = saturate_to_int(equipped_attack() * 1.2);
        if (item == 4) player->defense = saturate_to_int(equipped_defense() * 1.2);
        if (item == 5) player->speed = saturate_to_int(equipped_speed() * 2.0);
    }

    g_save->stock[item] -= 1;
    skip_empty_slots(scene);
    play_effect(kSeItem);
}

void draw_consumable_slot(StageScene* scene) {
    int item = scene->selected_consumable;
    if (item < 0 || item >= kConsumableCount) return;
    int icon = g_items ? g_items[item].icon : -1;
    draw_image_stretched(656, 552, 704, 600, icon >= 0 && icon < kItemIconCount ? g_item_icons[icon] : -1, 1);
    draw_rect(656, 552, 704, 600, g_colors->white, 0);
    int size = 0;
    font_query(scene->font_14, &size);
    int width = text_width_fmt_font(scene->font_14, "x%d", g_save->stock[item]);
    draw_text_fmt_font(795 - width, 550 - size, g_colors->white, scene->font_14, "x%d", g_save->stock[item]);
}
