// The equipment screen: the four slots around the heroine, the status table,
// and the picker that equips an owned item or takes the glove or the
// accessory off.
#include "home/home_scene.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"

namespace {

// sub_state values on this screen; kSlots must stay 0 because the scene draws and tests the back
// button only while sub_state is 0.
enum EquipmentState { kSlots = 0, kPicker = 1 };

// The picker shows rows 16p to 16p+15 on page p, drawn at screen rows 0 to 15; with 20 rows, page
// 1 holds rows 16 to 19 at screen rows 0 to 3.
constexpr int kRowsPerPage = 16;
// Only the value printed beside the glove's take-off row.
constexpr int kBareHandsAttack = 60;
constexpr int kTakeOffRow = -1;  // the row that empties the glove or accessory slot

// Guards scene->selection, which other sub-screens also use for stage rows, items and steps.
bool valid_slot(int slot) { return slot >= kSlotGlove && slot <= kSlotAccessory; }
bool valid_item(int item) { return item >= 0 && item < kItemCount; }

bool mouse_on_slot(const EquipSlotLayout& slot) {
    // 68 pixels high, not 48, so the name drawn under the box at y + 52 is also part of the hover
    // and click area.
    return mouse_in_rect(slot.box_x, slot.box_y, slot.box_x + 48, slot.box_y + 68);
}

// The picker's rows, numbered afresh every frame: the take-off row for the
// glove and the accessory, then every owned item of the slot's range.
std::vector<int> picker_rows(const HomeScene* scene, int slot) {
    std::vector<int> rows;
    // The take-off row comes first, so it is always row 0 of page 0 for these two slots.
    if (slot == kSlotGlove || slot == kSlotAccessory) rows.push_back(kTakeOffRow);
    const EquipSlotLayout& layout = scene->slot_layouts[slot];
    for (int item = layout.first_item; item <= layout.last_item; ++item) {
        // Indices outside the item table and items not owned are skipped, so every row is -1 or a
        // valid index into g_items.
        if (valid_item(item) && g_save->owned[item] != 0) rows.push_back(item);
    }
    return rows;
}

// Row r spans y 40 + 20r to 60 + 20r; row 0 covers y 40 to 60, where update_equipment_screen puts
// the mouse when a picker opens.
bool mouse_on_row(int r) { return mouse_in_rect(420, 40 + 20 * r, 800, 60 + 20 * r); }

void draw_right_aligned(int right, int y, const char* text, int color) {
    draw_text(right - text_width(text), y, text, color);
}

void draw_slot(const HomeScene* scene, int slot) {
    const EquipSlotLayout& layout = scene->slot_layouts[slot];
    int x = layout.box_x, y = layout.box_y;
    int white = g_colors->white;
    draw_rect(x, y, x + 48, y + 48, white, 0);
    // Left-column boxes (x 52) run their leader line out to the right before bending to line_x,
    // line_y; right-column boxes (x 300) run it out to the left.
    if (x < 200) {
        draw_line(x + 48, y + 24, x + 88, y + 24, white, 1);
        draw_line(x + 88, y + 24, layout.line_x, layout.line_y, white, 1);
    } else {
        draw_line(x - 40, y + 24, x, y + 24, white, 1);
        draw_line(x - 40, y + 24, layout.line_x, layout.line_y, white, 1);
    }
    int item = g_save->equipped[slot];
    const char* name;
    if (item == -1) {
        if (slot != kSlotGlove) return;  // an empty accessory slot shows its box and line only
        name = "素手";
    } else {
        // An out-of-range index still draws the icon, with an empty name.
        name = valid_item(item) ? g_items[item].name : "";
    }
    draw_image_stretched(x + 2, y + 2, x + 46, y + 46, layout.icon, 1);
    // The slot is also highlighted while its own picker is open, not only under the mouse.
    bool lit = mouse_on_slot(layout) || (scene->sub_state == kPicker && scene->selection == slot);
    draw_text_font(x + 24 - text_width_font(name, scene->font_14) / 2, y + 52, name,
                   lit ? g_colors->orange : white, scene->font_14);
}

void draw_status(void) {
    int white = g_colors->white;
    set_blend_mode(1, 80);
    draw_rect(6, 322, 394, 355, g_colors->sienna, 1);
    set_blend_mode(0, 0);
    draw_window_frame(0, 0, g_window_frame, 0, 320, 400, 600);
    draw_text(10, 335, "■ステータス", white);

    int level = level_for_experience(g_save);
    // Level 1 gives 500 and level 100 gives 5000; level 50 gives 49 * 4500 / 99 + 500 = 2727 after
    // truncation.
    int max_hp = static_cast<int>((level - 1) * 4500.0 / 99.0 + 500.0);
    // Computed in 64 bits and clamped so the int array cannot overflow; level 10 gives 6000.
    int64_t next = 600LL * level;
    int values[9] = {level,
                     max_hp,
                     equipped_attack(),
                     equipped_defense(),
                     equipped_speed(),
                     g_save->experience,
                     next > INT32_MAX ? INT32_MAX : static_cast<int>(next),
                     g_save->money,
                     g_save->best_combo};
    // Ten labels but nine values: the last row is the play time, formatted in the loop.
    static const char* const kLabels[10] = {"Ｌｖ",   "ＨＰ",   "攻撃力", "防御力",     "敏捷値",
                                            "経験値", "NEXT",   "所持金", "最大コンボ", "TIME"};
    char text[64];
    for (int i = 0; i < 10; ++i) {
        int y = 360 + 20 * i;
        draw_text(20, y, kLabels[i], white);
        if (i < 9) {
            snprintf(text, sizeof text, "%d", values[i]);
        } else {
            int t = current_play_time() / 1000;
            // t is in seconds; 3725 prints as 01:02:05.
            snprintf(text, sizeof text, "%02d:%02d:%02d", t / 3600, t % 3600 / 60, t % 60);
        }
        draw_right_aligned(200, y, text, white);
    }
}

void draw_picker(const HomeScene* scene) {
    int slot = scene->selection;
    if (!valid_slot(slot)) return;
    int size = 0;
    // The font size centres each row's text on the row's middle: row 0 is drawn at y 50 - 9 = 41
    // with size 18.
    font_query(scene->font_18, &size);
    int white = g_colors->white, orange = g_colors->orange;
    std::vector<int> rows = picker_rows(scene, slot);
    int count = static_cast<int>(rows.size());
    char text[64];
    // kTakeOffRow also means no item is hovered.
    int hovered_item = kTakeOffRow;
    for (int k = kRowsPerPage * scene->page; k < count && k < kRowsPerPage * (scene->page + 1); ++k) {
        int r = k - kRowsPerPage * scene->page;
        int y = 50 + 20 * r - size / 2;
        bool hovered = mouse_on_row(r);
        int color = hovered ? orange : white;
        int item = rows[k];
        if (item == kTakeOffRow) {
            if (slot == kSlotGlove) {
                draw_text_font(420, y, "素手", color, scene->font_18);
                snprintf(text, sizeof text, "%d", kBareHandsAttack);
                draw_text_font(790 - text_width_font(text, scene->font_18), y, text, color, scene->font_18);
            } else {
                draw_text_font(420, y, "――――", color, scene->font_18);
            }
            // Skipping here keeps the take-off row from ever becoming hovered_item, so it never
            // gets a details block.
            continue;
        }
        const ItemDef& def = g_items[item];
        draw_text_font(420, y, def.name, color, scene->font_18);
        // Accessory rows show only the name, with no value column.
        if (slot != kSlotAccessory) {
            snprintf(text, sizeof text, "%d", def.value);
            draw_text_font(790 - text_width_font(text, scene->font_18), y, text, color, scene->font_18);
        }
        if (hovered) hovered_item = item;
    }
    // The hovered item's details, below the list; the take-off row has none.
    if (hovered_item != kTakeOffRow) {
        const ItemDef& def = g_items[hovered_item];
        draw_text_font(420, 410, def.name, white, scene->font_18);
        static const char* const kStatNames[3] = {"攻撃力", "防御力", "敏捷値"};
        if (slot != kSlotAccessory) {
            // Only slots other than the accessory reach here, and each names its stat by indexing
            // kStatNames with the slot number.
            snprintf(text, sizeof text, "%s:%d", kStatNames[slot], def.value);
            draw_text_font(785 - text_width_font(text, scene->font_18), 410, text, white, scene->font_18);
        }
        draw_wrapped_text_font(def.description, white, scene->font_18);
    }
    int gray = g_colors->gray;
    // The back arrow is gray on page 0; the forward arrow is gray when no row lies past this page,
    // e.g. with exactly 16 rows on page 0.
    int back = scene->page == 0 ? gray : (mouse_in_rect(400, 370, 600, 400) ? orange : white);
    draw_text_centered(500, 370, "←", back);
    int forward = count <= kRowsPerPage * (scene->page + 1) ? gray
                  : (mouse_in_rect(600, 370, 800, 400) ? orange : white);
    draw_text_centered(700, 370, "→", forward);
}

}  // namespace

void draw_equipment_screen(HomeScene* scene) {
    int white = g_colors->white;
    set_blend_mode(1, 80);
    draw_rect(6, 2, 394, 35, g_colors->sienna, 1);
    set_blend_mode(0, 0);
    draw_window_frame(0, 0, g_window_frame, 0, 0, 400, 320);
    draw_text(10, 15, "■装備アイテム", white);
    // The slots are drawn before the heroine picture, which is heroine tile 7 scaled to 64x64
    // between them.
    for (int slot = 0; slot < 4; ++slot) draw_slot(scene, slot);
    draw_image_stretched(168, 118, 232, 182, scene->heroine_tiles[7], 1);
    draw_status();

    set_blend_mode(1, 80);
    draw_rect(406, 2, 794, 35, g_colors->sienna, 1);
    set_blend_mode(0, 0);
    draw_line(700, 2, 700, 360, white, 1);
    draw_line(400, 360, 798, 360, white, 1);
    draw_window_frame(0, 0, g_window_frame, 400, 0, 800, 400);
    draw_window_frame(0, 0, g_window_frame, 400, 400, 800, 600);
    draw_text(410, 15, "名前", white);
    draw_right_aligned(790, 15, "Ｐ", white);
    // The right panel's frame and headings are always drawn; its rows appear only while a picker
    // is open.
    if (scene->sub_state == kPicker) draw_picker(scene);
}

void update_equipment_screen(HomeScene* scene) {
    if (left_clicked()) {
        // Any slot click opens that slot's picker, even while another picker is open, and starts
        // it at page 0.
        for (int slot = 0; slot < 4; ++slot) {
            if (!mouse_on_slot(scene->slot_layouts[slot])) continue;
            scene->page = 0;
            scene->selection = slot;
            scene->sub_state = kPicker;
            mouse_set_position(430, 50);  // over the picker's first row
            play_effect(kSeClick);
        }
        // Read after the slot loop, so the row and arrow tests below use the picker this same
        // click may just have opened.
        int slot = scene->selection;
        if (scene->sub_state == kPicker && valid_slot(slot)) {
            std::vector<int> rows = picker_rows(scene, slot);
            int count = static_cast<int>(rows.size());
            for (int k = kRowsPerPage * scene->page; k < count && k < kRowsPerPage * (scene->page + 1); ++k) {
                if (!mouse_on_row(k - kRowsPerPage * scene->page)) continue;
                // The take-off row stores -1, the empty value draw_slot shows as bare hands or a
                // blank accessory.
                g_save->equipped[slot] = rows[k] == kTakeOffRow ? -1 : rows[k];
                play_effect(kSeEquipped);
                // Closing here makes the page test below fail, so one click cannot both equip and
                // turn a page.
                scene->sub_state = kSlots;
                break;
            }
        }
        if (scene->sub_state == kPicker && valid_slot(slot)) {
            // The rows are built again after a possible equip.
            int count = static_cast<int>(picker_rows(scene, slot).size());
            if (mouse_in_rect(400, 370, 600, 400) && scene->page > 0) --scene->page;
            else if (mouse_in_rect(600, 370, 800, 400) && count > kRowsPerPage * (scene->page + 1)) ++scene->page;
        }
    }
    // A right click in the same frame as a slot click closes the picker that
    // click opened; the screen stays.
    if (right_clicked()) {
        // From the slots a right click returns to the main menu; from the picker it only closes
        // the picker.
        if (scene->sub_state == kSlots) scene->screen = kHomeMenu;
        scene->sub_state = kSlots;
    }
}
