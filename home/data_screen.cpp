// The data screen: the player's encyclopedia of items, monsters and titles.
// A small menu leads to three lists; names stay hidden until the thing has
// been met.
//
// sub_state: 0 the data menu, 1 the item list (selection is its tab), 2 the
// monster list, 3 the title list. page is the page of the item or monster
// list.
#include <cstring>
#include <string>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "home/home_scene.h"
#include "platform/kit.h"

namespace {

// These values are the ones stored in scene->sub_state, and update_data_menu maps entry k to k +
// 1.
enum DataState { kDataMenu = 0, kDataItems = 1, kDataMonsters = 2, kDataTitles = 3 };

// 24 rows at 20 pixels from y 93 end at 573, next to the page arrows at y 570.
constexpr int kRowsPerPage = 24;
constexpr int kTabCount = 12;

struct ItemTab {
    int first, last;  // item index range, inclusive
    int icon;         // entry of g_item_icons drawn on the tab, -1 for the text "ALL"
    const char* name;
};

// Tab 0 spans every item, 0 to 182. The other ranges follow the fixed item table ranges, and tab k
// is hit-tested at x 32k + 6.
const ItemTab kItemTabs[kTabCount] = {
    {0, 182, -1, "全て"},
    {kFirstConsumable, kLastConsumable, 1, "消費アイテム"},
    {kFirstOre, kLastOre, 10, "鉱石"},
    {kFirstGem, kLastGem, 13, "宝石"},
    {kFirstGrass, kLastGrass, 0, "草"},
    {kFirstFlower, kLastFlower, 15, "花"},
    {kFirstUnique, kLastUnique, 13, "固有"},
    {kFirstDrop, kLastDrop, 13, "ドロップ"},
    {kFirstGlove, kLastGlove, 3, "グローブ"},
    {kFirstClothes, kLastClothes, 4, "服"},
    {kFirstBoots, kLastBoots, 16, "ブーツ"},
    {kFirstAccessory, kLastAccessory, 6, "アクセサリー"},
};

const char* const kMenuLabels[3] = {"アイテム一覧", "モンスター一覧", "称号一覧"};

const char* category_name(int category) {
    static const char* const kNames[] = {"消費アイテム", "鉱石", "宝石", "草",     "花",          "固有アイテム",
                                         "ドロップ",     "手袋", "服",   "ブーツ", "アクセサリー"};
    // A category outside 0 to 10 shows an empty name.
    return category >= 0 && category <= 10 ? kNames[category] : "";
}

const char* rarity_letter(int rarity) {
    static const char* const kLetters[] = {"Ｅ", "Ｄ", "Ｃ", "Ｂ", "Ａ", "Ｓ"};
    return rarity >= 0 && rarity <= 5 ? kLetters[rarity] : "";
}

// Gives 302, 448 and 594. Each entry's box is 96 wide and spans y 252 to 370, which covers both
// the tile and its label below it.
int menu_entry_right(int k) { return 302 + 146 * k; }
bool in_menu_entry(int k) { return mouse_in_rect(menu_entry_right(k) - 96, 252, menu_entry_right(k), 370); }

int current_tab(const HomeScene* scene) {
    // A selection out of range falls back to tab 0.
    return scene->selection >= 0 && scene->selection < kTabCount ? scene->selection : 0;
}

// The next page exists only when the count runs past this page's end.
bool has_next_page(int count, int page) { return count > kRowsPerPage * (page + 1); }

// The caller must pass an index from 0 to kItemCount - 1, because owned is read directly.
bool item_obtained(int item) { return g_save->owned[item] != 0; }

int draw_icon_or_nothing(int x1, int y1, int x2, int y2, int icon) {
    // An icon index outside g_item_icons draws nothing and gives -1.
    if (icon < 0 || icon >= kItemIconCount) return -1;
    return draw_image_stretched(x1, y1, x2, y2, g_item_icons[icon], 1);
}

// The two sienna panels that the item and monster lists share.
void draw_list_panels() {
    draw_window_frame(80, g_colors->sienna, g_window_frame, 0, 0, 400, 600);
    draw_window_frame(80, g_colors->sienna, g_window_frame, 400, 0, 800, 600);
}

void draw_page_arrows(int count, int page) {
    // Back is grey on page 0, and next is grey when has_next_page is false. Otherwise, the arrow
    // under the mouse is orange.
    int back = page == 0 ? g_colors->gray : mouse_in_rect(0, 570, 200, 600) ? g_colors->orange : g_colors->white;
    int next = !has_next_page(count, page)        ? g_colors->gray
               : mouse_in_rect(200, 570, 400, 600) ? g_colors->orange
                                                   : g_colors->white;
    draw_text_centered(100, 574, "←", back);
    draw_text_centered(300, 574, "→", next);
}

// Paging by the two arrows; no sound.
void update_page_arrows(HomeScene* scene, int count) {
    if (!left_clicked()) return;
    if (mouse_in_rect(0, 570, 200, 600) && scene->page > 0) {
        --scene->page;
    } else if (mouse_in_rect(200, 570, 400, 600) && has_next_page(count, scene->page)) {
        ++scene->page;
    }
}

void draw_detail_square(int image) {
    // A black fill, then the image, then a white outline (fill flag 0) drawn on top.
    draw_rect(420, 30, 516, 126, g_colors->black, 1);
    if (image != -1) draw_image_stretched(420, 30, 516, 126, image, 1);
    draw_rect(420, 30, 516, 126, g_colors->white, 0);
}

// ---- The data menu ----

void draw_data_menu(const HomeScene* scene) {
    for (int k = 0; k < 3; ++k) {
        int e = menu_entry_right(k);
        draw_image_stretched(e - 96, 252, e, 348, scene->data_tiles[k], 1);
        draw_text_centered(e - 48, 355, kMenuLabels[k], in_menu_entry(k) ? g_colors->orange : g_colors->white);
    }
}

void update_data_menu(HomeScene* scene) {
    // Every entry opens a list: none is opened when a right click leaves.
    if (left_click_may_open()) {
        for (int k = 0; k < 3; ++k) {
            if (!in_menu_entry(k)) continue;
            scene->sub_state = k + 1;
            // Every list opens on page 0 and on tab 0, which covers all items.
            scene->page = 0;
            scene->selection = 0;
            // The faces are loaded here, on entering the monster list, and freed when
            // update_monster_list leaves it.
            if (scene->sub_state == kDataMonsters) load_monster_faces(scene);
            // The titles are brought up to date before the grid is drawn.
            if (scene->sub_state == kDataTitles) award_proofs();
            play_effect(kSeClick);
            // The return stops after the first entry hit, so a click opens one list and plays one
            // sound.
            return;
        }
    }
    if (right_clicked()) scene->screen = kHomeMenu;
}

// ---- The item list ----

void draw_item_detail(int item) {
    const ItemDef& def = g_items[item];
    draw_rect(420, 30, 516, 126, g_colors->black, 1);
    draw_icon_or_nothing(420, 30, 516, 126, def.icon);
    draw_rect(420, 30, 516, 126, g_colors->white, 0);
    draw_text(526, 30, def.name, g_colors->white);
    draw_text_fmt(526, 50, g_colors->white, "カテゴリー：%s", category_name(def.category));
    // Gloves, clothes and boots show their value as attack, defence or agility. Every other
    // category shows how many the player owns instead.
    if (def.category == kCategoryGlove)
        draw_text_fmt(526, 70, g_colors->white, "%s:%d", "攻撃力", def.value);
    else if (def.category == kCategoryClothes)
        draw_text_fmt(526, 70, g_colors->white, "%s:%d", "防御力", def.value);
    else if (def.category == kCategoryBoots)
        draw_text_fmt(526, 70, g_colors->white, "%s:%d", "敏捷値", def.value);
    else
        draw_text_fmt(526, 70, g_colors->white, "採掘数：%d", g_save->owned[item]);
    draw_text_fmt(420, 130, g_colors->white, "レア度：%s", rarity_letter(def.rarity));
    draw_text_fmt(420, 170, g_colors->white, "売値：%dＧ", def.price);
    draw_wrapped_text(190, 400, def.description, g_colors->white);
}

void draw_item_list(const HomeScene* scene) {
    const int tab = current_tab(scene);
    const ItemTab& t = kItemTabs[tab];
    // The count is inclusive of both ends, so tab 1 (items 0 to 5) has 6 items.
    const int count = t.last - t.first + 1;

    draw_rect(2, 2, 398, 36, g_colors->gray, 1);
    draw_rect(2, 70, 398, 90, g_colors->gray, 1);
    draw_list_panels();
    draw_text(20, 12, "カテゴリー", g_colors->white);
    draw_line(2, 36, 398, 36, g_colors->white, 1);
    for (int k = 0; k < kTabCount; ++k) {
        // Only tab 0 has no icon, and it shows the text ALL in its place.
        if (kItemTabs[k].icon == -1)
            draw_text(6, 44, "ALL", g_colors->white);
        else
            draw_icon_or_nothing(32 * k + 6, 38, 32 * k + 38, 70, kItemTabs[k].icon);
    }
    draw_line(2, 70, 398, 70, g_colors->white, 1);
    draw_text(20, 72, "No.", g_colors->white);
    draw_text(70, 72, "名称", g_colors->white);

    int obtained = 0;
    for (int i = t.first; i <= t.last; ++i)
        if (item_obtained(i)) ++obtained;
    // The owned/total count is right-aligned so that it ends at x 380.
    draw_text_fmt(380 - text_width_fmt("%d/%d", obtained, count), 12, g_colors->white, "%d/%d", obtained, count);
    draw_text(120, 12, t.name, g_colors->white);

    int hovered_item = -1;
    for (int r = 0; r < kRowsPerPage; ++r) {
        int row = kRowsPerPage * scene->page + r;
        // On the last page, rows past the tab's end are left blank.
        if (row < 0 || row >= count) continue;
        int item = t.first + row;
        int y = 93 + 20 * r;
        bool hovered = mouse_in_rect(0, 90 + 20 * r, 400, 110 + 20 * r);
        int color = hovered ? g_colors->orange : g_colors->white;
        // The number is the item's index in the whole table plus 1, not its place in the tab.
        draw_text_fmt(20, y, color, "%3d", item + 1);
        draw_text(70, y, item_obtained(item) ? g_items[item].name : "――――――", color);
        if (hovered) hovered_item = item;
    }
    // The detail panel is drawn after the whole list, and only for an item the player owns.
    if (hovered_item != -1 && item_obtained(hovered_item)) draw_item_detail(hovered_item);

    draw_page_arrows(count, scene->page);
}

void update_item_list(HomeScene* scene) {
    if (left_clicked()) {
        for (int k = 0; k < kTabCount; ++k) {
            // The tab hit boxes match the icon squares drawn in draw_item_list. Picking a tab
            // returns to its first page.
            if (!mouse_in_rect(32 * k + 6, 38, 32 * k + 38, 70)) continue;
            scene->selection = k;
            scene->page = 0;
            play_effect(kSeClick);
        }
        const ItemTab& t = kItemTabs[current_tab(scene)];
        // The page count comes from the tab selected after any switch on this click.
        update_page_arrows(scene, t.last - t.first + 1);
    }
    if (right_clicked()) scene->sub_state = kDataMenu;
}

// ---- The monster list ----

void draw_monster_detail(const HomeScene* scene, int m, const MonsterDef& def) {
    // A face of -1 leaves the square empty.
    draw_detail_square(scene->monster_faces[m]);
    draw_text(526, 30, def.name, g_colors->white);
    const int icons[4] = {scene->icon_hp, scene->icon_attack, scene->icon_defense, scene->icon_speed};
    const int values[4] = {def.hp, def.attack, def.defense, def.speed};
    for (int s = 0; s < 4; ++s) {
        int y = 50 + 20 * s;
        draw_image_stretched(526, y, 546, y + 20, icons[s], 1);
        draw_text_fmt(566, y + 3, g_colors->white, "%d", values[s]);
    }
    draw_text_fmt(420, 140, g_colors->white, "経験値　%d", def.experience);
    draw_text_fmt(420, 160, g_colors->white, "撃破数　%d", g_save->kills[m]);
    int drop = def.drop_item;
    // The drop is named only when its index is valid and the item is owned.
    if (drop >= 0 && drop < kItemCount && item_obtained(drop))
        draw_text_fmt(420, 180, g_colors->white, "ドロップアイテム　%s", g_items[drop].name);
    else
        draw_text(420, 180, "ドロップアイテム　？？？？？", g_colors->white);
}

void draw_monster_list(const HomeScene* scene) {
    draw_rect(2, 2, 398, 40, g_colors->gray, 1);
    draw_list_panels();
    draw_text(20, 12, "No.", g_colors->white);
    draw_text(70, 12, "名称", g_colors->white);

    int hovered_monster = -1;
    MonsterDef hovered_def;
    std::memset(&hovered_def, 0, sizeof hovered_def);
    for (int r = 0; r < kRowsPerPage; ++r) {
        int m = kRowsPerPage * scene->page + r;
        // The second page of the 33 monsters shows only rows 24 to 32.
        if (m < 0 || m >= kMonsterRowCount) continue;
        int y = 43 + 20 * r;
        draw_text_fmt(20, y, g_colors->white, "%2d", m + 1);
        // Read each frame the row shows (from the table's kept rows); a row
        // that cannot be read shows empty texts.
        MonsterDef def;
        std::memset(&def, 0, sizeof def);
        read_monster_row(&def, m);
        // A monster is shown as known once the player has defeated at least one.
        bool known = g_save->kills[m] != 0;
        bool hovered = mouse_in_rect(10, 40 + 20 * r, 390, 60 + 20 * r);
        draw_text(70, y, known ? def.name : "？？？？？？", hovered ? g_colors->orange : g_colors->white);
        if (hovered && known) {
            hovered_monster = m;
            // A copy of the row is kept so the detail panel can be drawn after the loop, on top of
            // the list.
            hovered_def = def;
        }
    }
    // The details panel of a hovered known monster, after the whole list.
    if (hovered_monster != -1) draw_monster_detail(scene, hovered_monster, hovered_def);
    draw_page_arrows(kMonsterRowCount, scene->page);
}

void update_monster_list(HomeScene* scene) {
    update_page_arrows(scene, kMonsterRowCount);
    if (right_clicked()) {
        // Freeing the faces here pairs with the load done when the list was opened.
        free_monster_faces(scene);
        scene->sub_state = kDataMenu;
    }
}

// ---- The title list ----

void draw_title_list(const HomeScene* scene) {
    // Draws the info bar at y 540 to 600 with fill 0, so no fill is drawn.
    draw_window_frame(0, 0, g_window_frame, 0, 540, 800, 600);
    int size = 0;
    font_query(scene->font_40, &size);
    const int mark_width = text_width_font("？", scene->font_40);
    for (int n = 0; n < kProofCount; ++n) {
        // The 27 titles sit in a grid of 10 columns of 80 pixels, so row 2 holds 7 cells and the
        // grid ends at y 240.
        int x = 80 * (n % 10), y = 80 * (n / 10);
        draw_window_frame(80, g_colors->blue, g_window_frame2, x, y, x + 80, y + 80);
        // Only a value of exactly 1 counts as earned. Any other title shows a "？" centred in its
        // cell, using the font's size and the mark's width.
        if (g_save->proofs[n] == 1)
            draw_image_stretched(x + 15, y + 15, x + 65, y + 65, scene->data_tiles[2], 1);
        else
            draw_text_font(x + 40 - mark_width / 2, y + 40 - size / 2, "？", g_colors->white, scene->font_40);
    }
    for (int n = 0; n < kProofCount; ++n) {
        int x = 80 * (n % 10), y = 80 * (n / 10);
        if (!mouse_in_rect(x, y, x + 80, y + 80)) continue;
        ProofDef def;
        std::memset(&def, 0, sizeof def);
        read_proof_row(&def, n);
        if (g_save->proofs[n] == 1) {
            draw_text(20, 550, def.name, g_colors->white);
            draw_text(780 - text_width(def.comment), 550, def.comment, g_colors->white);
        } else {
            draw_text(20, 550, "？？？？？？", g_colors->white);
        }
        // The condition is shown for earned and unearned titles alike.
        draw_text(20, 570, def.condition, g_colors->white);
    }
}

// A face name names one file in the face folder: nothing that climbs out of it.
bool face_name_ok(const char* name) {
    // Refuses empty names, any separator and any "..", even one inside a name such as "a..b".
    if (name[0] == '\0') return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strstr(name, "..") == nullptr;
}

}  // namespace

void load_monster_faces(HomeScene* scene) {
    for (int m = 0; m < kMonsterRowCount; ++m) {
        // Any value other than -1 is taken to be a loaded image and deleted, so monster_faces must
        // start at -1. A repeat load then frees the old faces instead of leaking them.
        if (scene->monster_faces[m] != -1) delete_image(scene->monster_faces[m], 0);
        scene->monster_faces[m] = -1;
        // A row that cannot be read, or a face name that is refused, leaves
        // the face at -1: the detail panel then shows the empty square.
        MonsterDef def;
        std::memset(&def, 0, sizeof def);
        read_monster_row(&def, m);
        // A name that fills all 32 bytes is cut to 31 bytes so it ends inside the array.
        def.face[sizeof def.face - 1] = '\0';
        if (!face_name_ok(def.face)) continue;
        std::string path = std::string("data/img/face/") + def.face + ".png";
        scene->monster_faces[m] = load_image(path.c_str(), 0);
    }
}

void free_monster_faces(HomeScene* scene) {
    for (int& face : scene->monster_faces) {
        if (face != -1) delete_image(face, 0);
        // Resetting to -1 keeps a second free, or a later load, from deleting the same image
        // again.
        face = -1;
    }
}

void draw_data_screen(HomeScene* scene) {
    switch (scene->sub_state) {
    // The data menu returns early, so it never shows the back button. An unknown state draws
    // nothing.
    case kDataMenu: draw_data_menu(scene); return;
    case kDataItems: draw_item_list(scene); break;
    case kDataMonsters: draw_monster_list(scene); break;
    case kDataTitles: draw_title_list(scene); break;
    default: return;
    }
    // The lists' own back button; the home scene handles its click.
    if (mouse_on_back_button()) {
        // The back button is drawn solid while the mouse is over it, and at alpha 80 otherwise.
        draw_image_stretched(kBackButtonX1, kBackButtonY1, kBackButtonX2, kBackButtonY2, scene->back_image, 1);
    } else {
        set_blend_mode(1, 80);
        draw_image_stretched(kBackButtonX1, kBackButtonY1, kBackButtonX2, kBackButtonY2, scene->back_image, 1);
        set_blend_mode(0, 0);
    }
}

void update_data_screen(HomeScene* scene) {
    switch (scene->sub_state) {
    case kDataMenu: update_data_menu(scene); break;
    case kDataItems: update_item_list(scene); break;
    case kDataMonsters: update_monster_list(scene); break;
    // The title list has no paging, so only a right click is handled and it returns to the data
    // menu.
    case kDataTitles:
        if (right_clicked()) scene->sub_state = kDataMenu;
        break;
    default: break;
    }
}
