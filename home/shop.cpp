// The shop: consumables found at least once, and gloves, clothes and boots
// that are not owned yet and whose stage has been cleared. A click on a row
// buys after a yes/no dialog, or at once while Z is held.
#include "home/home_scene.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"

namespace {

// kBuyDialog asks yes or no about the item in scene->selection. kNoMoneyNotice waits for any click
// and then returns to kList.
enum ShopState { kList = 0, kBuyDialog = 1, kNoMoneyNotice = 2 };

constexpr int kRowsPerPage = 24;
// pending_pick carries a click from draw_shop to update_shop. It holds an item index (0 or more)
// to buy, kPickTooDear when the price is above the money, or kPickNone.
constexpr int kPickNone = -1;
constexpr int kPickTooDear = -2;

// Equipment is unlocked by the first stage row of its rank: it is sold once
// that row has a best time, whatever the mode it was cleared in.
bool equipment_unlocked(const HomeScene* scene, int item) {
    // Only the first row whose rank equals the item's unlock is checked. An item whose unlock
    // matches no row is never sold.
    for (int row = 0; row < kHomeStageRows; ++row) {
        if (scene->stage_ranks[row] == g_items[item].unlock) return g_save->best_time[row] != -1;
    }
    return false;
}

// Consumables come first, in index order, once owned at least once. Equipment follows only while
// unowned, so a bought glove leaves the list and the rows below it move up.
std::vector<int> shop_rows(const HomeScene* scene) {
    std::vector<int> rows;
    for (int item = kFirstConsumable; item <= kLastConsumable; ++item) {
        if (g_save->owned[item] != 0) rows.push_back(item);
    }
    for (int item = kFirstGlove; item <= kLastBoots; ++item) {
        if (g_save->owned[item] == 0 && equipment_unlocked(scene, item)) rows.push_back(item);
    }
    return rows;
}

int item_icon(int item) {
    int icon = g_items[item].icon;
    // An icon index outside the table gives -1 instead of reading past g_item_icons.
    return icon >= 0 && icon < kItemIconCount ? g_item_icons[icon] : -1;
}

void draw_details(int item) {
    const ItemDef& def = g_items[item];
    int white = g_colors->white;
    draw_window_frame(80, g_colors->sienna, g_window_frame, 400, 40, 800, 600);
    draw_image_stretched(420, 60, 440, 80, item_icon(item), 1);
    draw_text(445, 63, def.name, white);
    char text[128];
    // Consumables show the stock held. Equipment shows its value labelled by category, with an
    // empty label for any other category.
    if (item <= kLastConsumable) {
        snprintf(text, sizeof text, "所持数:%d個", g_save->stock[item]);
    } else {
        const char* label = def.category == kCategoryGlove     ? "攻撃力"
                            : def.category == kCategoryClothes ? "防御力"
                            : def.category == kCategoryBoots   ? "敏捷値"
                                                               : "";
        snprintf(text, sizeof text, "%s %d", label, def.value);
    }
    draw_text(760 - text_width(text), 63, text, white);
    draw_wrapped_text(110, 400, def.description, white);
}

void buy(int item) {
    if (item < 0 || item >= kItemCount) return;
    // owned counts purchases, capped at INT_MAX. For equipment this makes owned non-zero, which
    // removes the item from shop_rows.
    if (g_save->owned[item] < INT_MAX) ++g_save->owned[item];
    if (item <= kLastConsumable && g_save->stock[item] < INT_MAX) ++g_save->stock[item];
    g_save->money = money_after_paying(g_save->money, g_items[item].price);
}

}  // namespace

void draw_shop(HomeScene* scene) {
    int white = g_colors->white, orange = g_colors->orange, gray = g_colors->gray;
    draw_rect(2, 2, 398, 30, gray, 1);
    draw_window_frame(80, g_colors->sienna, g_window_frame, 0, 0, 400, 600);
    draw_text(30, 10, "■名称", white);
    draw_text(380 - text_width("値段"), 10, "値段", white);

    draw_rect(402, 2, 798, 38, gray, 1);
    draw_window_frame(80, g_colors->sienna, g_window_frame, 400, 0, 800, 40);
    draw_text(420, 10, "所持金", white);
    draw_text_fmt(780 - text_width_fmt("%d Ｇ", g_save->money), 10, white, "%d Ｇ", g_save->money);

    int size = 0;
    // The font height centres text in each 20-pixel row: y = 50 + 20r - size/2.
    font_query(scene->font_18, &size);
    std::vector<int> rows = shop_rows(scene);
    int count = static_cast<int>(rows.size());
    char price[32];
    // Only the current page is drawn: page 1 shows list entries 24 to 47, with r running 0 to 23
    // within the page.
    for (int l = kRowsPerPage * scene->page; l < count && l < kRowsPerPage * (scene->page + 1); ++l) {
        int r = l - kRowsPerPage * scene->page;
        int item = rows[l];
        const ItemDef& def = g_items[item];
        bool hovered = scene->sub_state == kList && mouse_in_rect(20, 40 + 20 * r, 400, 60 + 20 * r);
        // The click is only recorded here and update_shop acts on it. A row priced above the money
        // records kPickTooDear instead of the item.
        if (hovered && left_clicked()) scene->pending_pick = g_save->money >= def.price ? item : kPickTooDear;
        if (hovered) draw_details(item);
        int y = 50 + 20 * r - size / 2;
        draw_image_stretched(20, 40 + 20 * r, 40, 60 + 20 * r, item_icon(item), 1);
        draw_text_font(40, y, def.name, hovered ? orange : white, scene->font_18);
        snprintf(price, sizeof price, "%d", def.price);
        draw_text_font(380 - text_width_font(price, scene->font_18), y, price, white, scene->font_18);
    }
    // update_shop reads this to decide whether the forward arrow may turn the page.
    scene->shop_row_count = count;

    bool listing = scene->sub_state == kList;
    // Gray when there is no earlier page; orange only while hovered in the list state.
    int back = scene->page == 0 ? gray : (listing && mouse_in_rect(0, 570, 200, 600) ? orange : white);
    draw_text_centered(100, 575, "←", back);
    int forward = count <= kRowsPerPage * (scene->page + 1) ? gray
                  : (listing && mouse_in_rect(200, 570, 400, 600) ? orange : white);
    draw_text_centered(300, 575, "→", forward);

    // selection is range-checked before it indexes g_items for the question.
    if (scene->sub_state == kBuyDialog && scene->selection >= 0 && scene->selection < kItemCount) {
        char question[128];
        snprintf(question, sizeof question, "%sを購入しますか？", g_items[scene->selection].name);
        draw_home_dialog(question, true);
    } else if (scene->sub_state == kNoMoneyNotice) {
        draw_home_darken(180);
        draw_window_frame(255, g_colors->black, g_window_frame, 200, 270, 600, 330);
        const char* notice = "所持金が足りません";
        draw_text(400 - text_width(notice), 292, notice, white);
    }
}

void update_shop(HomeScene* scene) {
    switch (scene->sub_state) {
    case kList:
        // A pick that would open the dialog or the notice is dropped when a
        // right click leaves in the same frame; a purchase with Z held opens
        // nothing and goes through.
        if (scene->pending_pick == kPickTooDear) {
            if (left_click_may_open()) {
                scene->sub_state = kNoMoneyNotice;
                play_effect(kSeNoMoney);
            }
        } else if (scene->pending_pick >= 0) {
            // With Z held the item is bought at once, with no dialog and no left_click_may_open
            // check. The price was already checked when the pick was recorded.
            if (g_input->keys[kKeyZ] > 0) {
                scene->selection = scene->pending_pick;
                buy(scene->selection);
                play_effect(kSeBought);
            } else if (left_click_may_open()) {
                scene->selection = scene->pending_pick;
                scene->sub_state = kBuyDialog;
            }
        }
        // Cleared on every update, so a pick acts only in the frame that made it.
        scene->pending_pick = kPickNone;
        if (right_clicked()) scene->screen = kHomeMenu;
        // Page arrows are still checked in a frame that also had a pick or a right click.
        if (left_clicked()) {
            if (mouse_in_rect(0, 570, 200, 600) && scene->page > 0) --scene->page;
            else if (mouse_in_rect(200, 570, 400, 600) && scene->shop_row_count > kRowsPerPage * (scene->page + 1))
                ++scene->page;
        }
        break;
    case kBuyDialog: {
        int answer = home_dialog_answer();
        if (answer == kAnswerYes) {
            buy(scene->selection);
            play_effect(kSeBought);
        }
        // Either answer closes the dialog; only kAnswerNone keeps it open.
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
