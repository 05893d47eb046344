// Item finds: the roll for every opened cell, the item the stage allows, the
// pickup log under the bag with the flights to it, the drop of a defeated
// monster, and the commit of the finds into stock and money.
#include "stage/finds.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "frame/widgets.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// The flight lasts 500 ms, and log entries expire 5000 ms after their tick. draw_bag lists an
// entry only between those two ages.
constexpr int kFlightMs = 500;      // a find flies to the bag for this long
constexpr int kLogLifeMs = 5000;    // and leaves the log this long after its tick
constexpr int kBagCornerX = 410;
constexpr int kBagCornerY = 320;
// draw_drop_flight moves the ball for this many frames before the drop counts as found.
constexpr int kDropFlightFrames = 40;

bool valid_item(int item) { return item >= 0 && item < kItemCount; }

int item_icon(int item) {
    if (!g_items || !valid_item(item)) return -1;
    int icon = g_items[item].icon;
    // Any icon index outside kItemIconCount, or any invalid item, gives -1.
    return icon >= 0 && icon < kItemIconCount ? g_item_icons[icon] : -1;
}

// Adds an entry at the end of the pickup log. A full log lets its oldest
// entry go first, so a flood of finds keeps the newest ones.
void log_find(StageScene* scene, int item, int cell, int tick) {
    // A negative count is treated as an empty log.
    if (scene->pickup_count < 0) scene->pickup_count = 0;
    if (scene->pickup_count >= kPickupLogSize) {
        // Shifts every entry down one place, dropping the oldest at index 0, so the new entry can
        // go at the end.
        std::copy(scene->pickup_log + 1, scene->pickup_log + kPickupLogSize, scene->pickup_log);
        scene->pickup_count = kPickupLogSize - 1;
    }
    scene->pickup_log[scene->pickup_count++] = PickupLogEntry{item, cell, tick};
}

}  // namespace

int find_chance_percent(const StageScene* scene) {
    long long bonus = 0;
    int accessory = g_save->equipped[kSlotAccessory];
    // Only the two accessory ids checked here add their item-table value to the chance.
    if ((accessory == 177 || accessory == 178) && g_items) bonus = g_items[accessory].value;
    // The base chance is 20 in time attack and 10 otherwise. For example, a bonus of 15 in a
    // normal mode gives 25. The total is clamped to -1..101.
    return static_cast<int>(std::clamp(bonus + (scene->mode == kModeTimeAttack ? 20 : 10), -1LL, 101LL));
}

void roll_item_find(StageScene* scene, int cell) {
    // A find happens when random_int(99) + 1 does not exceed the chance, so a larger percentage
    // lets more rolls through.
    if (random_int(99) + 1 > find_chance_percent(scene)) return;
    int item = pick_found_item(scene);
    log_find(scene, item, cell, time_now_ms());
    append_found_item(scene, item);
}

int pick_found_item(StageScene* scene) {
    intptr_t file = file_open("data/item.csv", nullptr);
    // If the file cannot be opened, the pick falls back to item 0.
    if (file == 0) return 0;
    char header[512];
    file_read_line(header, sizeof header, file);

    int candidates[kItemCount];
    int n = 0;
    if (g_items) {
        const StageDef& stage = scene->stage->def;
        for (int i = 0; i < kItemCount; ++i) {
            const ItemDef& item = g_items[i];
            // An item is a candidate when it is bound to this stage's number. It is also a
            // candidate when its unlock is at or below the stage rank, unless it is a glove,
            // clothes or boots item.
            bool bound_here = item.unlock == stage.number;
            bool by_rank = item.unlock <= stage.rank && item.category != kCategoryGlove &&
                           item.category != kCategoryClothes && item.category != kCategoryBoots;
            if (bound_here || by_rank) candidates[n++] = i;
        }
    }
    file_close(file);
    // With no candidates, item 0 is returned.
    if (n == 0) return 0;
    int pick = random_int(n - 1);
    // An out-of-range pick falls back to the first candidate.
    return pick >= 0 && pick < n ? candidates[pick] : candidates[0];
}

void append_found_item(StageScene* scene, int item) {
    if (scene->found_count < 0) scene->found_count = 0;
    // A null buffer counts as capacity 0, so the first append allocates.
    if (!scene->found_items) scene->found_capacity = 0;
    // Capacity starts at 16 and doubles. If realloc fails, the old buffer is kept and this find is
    // dropped.
    if (scene->found_count >= scene->found_capacity) {
        int capacity = scene->found_capacity > 0 ? scene->found_capacity * 2 : 16;
        int* grown = static_cast<int*>(std::realloc(scene->found_items, sizeof(int) * capacity));
        if (!grown) return;
        scene->found_items = grown;
        scene->found_capacity = capacity;
    }
    scene->found_items[scene->found_count++] = item;
}

void purge_pickup_log(StageScene* scene) {
    int now = time_now_ms();
    int kept = 0;
    for (int i = 0; i < scene->pickup_count && i < kPickupLogSize; ++i) {
        // Entries 5000 ms or older are dropped. The rest are moved down in place, keeping their
        // order.
        if (time_span_ms(now, scene->pickup_log[i].tick) >= kLogLifeMs) continue;
        scene->pickup_log[kept++] = scene->pickup_log[i];
    }
    scene->pickup_count = kept;
}

void sort_found_items(StageScene* scene) {
    // Sorts in ascending item id.
    if (scene->found_items && scene->found_count > 1)
        std::sort(scene->found_items, scene->found_items + scene->found_count);
}

void commit_found_items(StageScene* scene) {
    for (int i = 0; i < scene->found_count && scene->found_items; ++i) {
        int item = scene->found_items[i];
        // Each consumable adds one to its stock, and any other valid item adds its price to the
        // money. Both additions saturate instead of wrapping.
        if (item >= kFirstConsumable && item <= kLastConsumable) {
            g_save->stock[item] = add_saturating(g_save->stock[item], 1);
        } else if (valid_item(item) && g_items) {
            g_save->money = add_saturating(g_save->money, g_items[item].price);
        }
    }
}

void draw_bag(StageScene* scene) {
    draw_image_stretched(405, 320, 429, 344, scene->icon_bag, 1);
    draw_text_fmt(450, 325, g_colors->white, "%d個", scene->found_count);

    int now = time_now_ms();
    int y = 345;
    // Log rows are 25 pixels apart from y 345 and stop before y 595, so a long log is cut off at
    // the bottom.
    for (int i = 0; i < scene->pickup_count && i < kPickupLogSize && y < 595; ++i) {
        const PickupLogEntry& entry = scene->pickup_log[i];
        int age = time_span_ms(now, entry.tick);
        // Entries younger than the flight are still drawn by draw_item_flights, so each entry
        // appears here only once it has landed.
        if (age <= kFlightMs || age >= kLogLifeMs) continue;
        draw_image_stretched(405, y, 429, y + 24, item_icon(entry.item), 1);
        if (g_items && valid_item(entry.item)) draw_text(440, y + 5, g_items[entry.item].name, g_colors->white);
        y += 25;
    }
}

void draw_item_flights(StageScene* scene) {
    if (scene->width <= 0 || scene->height <= 0) return;
    int now = time_now_ms();
    for (int i = 0; i < scene->pickup_count && i < kPickupLogSize; ++i) {
        const PickupLogEntry& entry = scene->pickup_log[i];
        int age = time_span_ms(now, entry.tick);
        if (age >= kFlightMs) continue;
        int c = entry.cell % scene->width;
        int r = entry.cell / scene->width;
        if (scene->width <= kNarrowBoardMaxWidth) {
            int cw = 400 / scene->width;
            int x0 = c * cw;
            int y0 = r * (600 / scene->height);
            // The ball is 80% of a cell wide.
            int side = static_cast<int>(cw * 0.8);
            // The ball moves in a straight line from the cell corner to the bag corner over 500
            // ms. For example, from x0 0 at age 250 it is at x 205.
            double x = x0 + age * ((kBagCornerX - x0) / static_cast<double>(kFlightMs));
            double y = y0 + age * ((kBagCornerY - y0) / static_cast<double>(kFlightMs));
            draw_image_stretched(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + side),
                                 static_cast<int>(y + side), scene->icon_ball, 1);
        } else {
            // On wide boards, finds from cells outside the scroll window get no flight.
            if (c < scene->scroll_column || c > scene->scroll_column + kWindowColumns - 1) continue;
            if (r < scene->scroll_row || r > scene->scroll_row + kWindowRows - 1) continue;
            draw_tweened_image((c - scene->scroll_column) * kWideCellSize, (r - scene->scroll_row) * kWideCellSize,
                               kBagCornerX, kBagCornerY, 16, 16, age, kFlightMs, scene->icon_ball);
        }
    }
}

void draw_drop_flight(StageScene* scene) {
    int f = scene->drop_flight_frame;
    if (f == 0) return;
    // The drop flies from (706, 136) down and to the left. At frame 39 it reaches about (417,
    // 315), near the bag corner.
    double x = 706 - 7.4 * f;
    double y = 136 + 4.6 * f;
    draw_image_stretched(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + 24), static_cast<int>(y + 24),
                         scene->icon_ball, 1);
    scene->drop_flight_frame = f + 1;
    // The item is added to the finds only after the 40th frame.
    if (scene->drop_flight_frame < kDropFlightFrames) return;

    scene->drop_flight_frame = 0;
    // A drop item that the item table does not have is never found.
    if (!valid_item(scene->dropped_item)) return;
    int now = time_now_ms();
    // Cell 0 is stored because the tick below skips the flight that would use it.
    log_find(scene, scene->dropped_item, 0, now);
    append_found_item(scene, scene->dropped_item);
    // Listed under the bag at once, with no flight from a cell.
    scene->pickup_log[scene->pickup_count - 1].tick = (now - kFlightMs) & 0x7FFFFFFF;
}
