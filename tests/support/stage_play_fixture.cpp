/*
 * Fills StagePlay's item rows and writes the stage, monster and item tables into the folder the
 * base test bed made, then reloads the item table so the shared item records match the file.
 * Changes to the rows reach the files only through another write_tables call.
 */
#include "tests/support/stage_play_fixture.h"

#include <cstdio>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "platform/kit.h"

StagePlay::StagePlay() {
    load_shared_images();
    load_image_tiles("data/img/window.png", 9, 3, 3, 16, 16, g_window_frame.piece);
    reset_save_data(g_save);

    // Every row is named "item<i>"; ranges get their categories, and items 0–2 and each glove,
    // clothes and boots item get a value, the rest keeping PlayItemRow's 0.
    items.resize(kItemCount);
    for (int i = 0; i < kItemCount; ++i) items[i].name = "item" + std::to_string(i);
    for (int i = kFirstConsumable; i <= kLastConsumable; ++i) items[i].category = kCategoryConsumable;
    items[0].value = items[1].value = items[2].value = 30;
    for (int i = kFirstGlove; i <= kLastGlove; ++i) items[i].category = kCategoryGlove, items[i].value = 60;
    for (int i = kFirstClothes; i <= kLastClothes; ++i) items[i].category = kCategoryClothes, items[i].value = 45;
    for (int i = kFirstBoots; i <= kLastBoots; ++i) items[i].category = kCategoryBoots, items[i].value = 30;
    for (int i = kFirstAccessory; i <= kLastAccessory; ++i) items[i].category = kCategoryAccessory;
    write_tables();
}

void StagePlay::write_tables() {
    // The braces copy each fixture row into a plain table row.
    write_stage_table({stages.begin(), stages.end()});
    write_monster_table({monsters.begin(), monsters.end()});

    // The description column is always "desc".
    std::vector<std::string> lines{"name,description,icon,category,unlock,rarity,price,value"};
    for (const auto& it : items) {
        char line[256];
        std::snprintf(line, sizeof line, "%s,desc,%d,%d,%d,%d,%d,%d", it.name.c_str(), it.icon, it.category,
                      it.unlock, it.rarity, it.price, it.value);
        lines.push_back(line);
    }
    write_file("data/item.csv", crlf_lines(lines));
    // Freed and loaded again so the shared item records hold the file just written.
    free_item_table();
    load_item_table();
}

// The release needs its own frame, so a tap costs two.
void StagePlay::key_tap(int code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
}
