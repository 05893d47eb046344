/*
 * Builds a temporary game folder and the shared records the home scene needs, then drives that
 * scene frame by frame through the headless kit. SetUp writes the stage table and media files
 * before the load calls that read them, then fills the item table and resets the save record. Each
 * frame reads keys and mouse before the scene's draw and update, and the inspection helpers read
 * the sounds and draws the headless kit recorded. TearDown destroys the scene only when
 * create_scene ran, then releases the shared records before removing the folder.
 */
#include "tests/support/home_fixture.h"

#include <cstdio>
#include <cstring>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/kit.h"

// Row 5 gives "S5,desc5,202,15,10,15,105,3,1,600": number (5 / 4 + 1) * 100 + 5 % 4 + 1 = 202,
// rank 5 / 2 + 1 = 3, stars 5 % 5 + 1 = 1 and price 600.
std::string fixture_stage_line(int row) {
    char line[256];
    snprintf(line, sizeof line, "S%d,desc%d,%d,%d,10,%d,%d,%d,%d,%d", row, row, (row / 4 + 1) * 100 + row % 4 + 1,
             10 + row, 10 + row, 100 + row, row / 2 + 1, row % 5 + 1, 100 * (row + 1));
    return line;
}

void write_fixture_stage_table() {
    // The header's column order must match the order in which fixture_stage_line fills its fields.
    std::vector<std::string> lines = {"name,description,number,width,height,bombs,time,rank,stars,price"};
    for (int row = 0; row < kStageRowCount; ++row) lines.push_back(fixture_stage_line(row));
    write_file("data/map.csv", crlf_lines(lines));
}

// Sizes differ by group: 32 × 32 icons, 72 × 24 for the mode, trophy and data icons, 80 × 80 menu
// pictures, 48 × 48 window skins and 400 × 150 map pictures.
void write_fixture_media() {
    const char* singles[] = {"data/img/icon/unknown.png", "data/img/icon/bomb.png",   "data/img/icon/timer.png",
                             "data/img/icon/hp.png",      "data/img/icon/attack.png", "data/img/icon/defense.png",
                             "data/img/icon/speed.png",   "data/img/hnd.png",         "data/img/submit.png",
                             "data/img/net_rank.png",     "data/img/retry.png"};
    for (const char* path : singles) write_file(path, tiny_png(32, 32));
    for (const char* path : {"data/img/icon/mode.png", "data/img/icon/trophy.png", "data/img/icon/data.png"})
        write_file(path, tiny_png(72, 24));
    for (int i = 1; i <= 6; ++i) write_file("data/img/menu/00" + std::to_string(i) + ".png", tiny_png(80, 80));
    write_file("data/img/chara/mio.png", tiny_png(96, 128));
    write_file("data/img/window.png", tiny_png(48, 48));
    write_file("data/img/window2.png", tiny_png(48, 48));
    for (int w = 1; w <= 6; ++w) write_file("data/img/map/00" + std::to_string(w) + ".jpg", tiny_png(400, 150));
    for (int i = 0; i < kItemIconCount; ++i) {
        char path[64];
        // %03d gives item000.png up to kItemIconCount − 1, the same names game_data_paths makes
        // for icons 0 to 16.
        snprintf(path, sizeof path, "data/img/icon/item%03d.png", i);
        write_file(path, tiny_png(32, 32));
    }
    write_file("data/sound/bgm/main.ogg", tiny_ogg());
    for (const char* name : {"system001", "system002", "system003", "system004", "system005", "system006", "miss",
                             "attack001", "cutin", "item", "attack002"})
        write_file(std::string("data/sound/se/") + name + ".ogg", tiny_ogg());
}

// Every item gets unlock 1, value i and price 10 * (i + 1), so item 4 costs 50 and has value 4.
// The category chain tests bounds in order: up to kLastConsumable is a consumable, anything else
// below kFirstGlove is ore, and any index past kLastBoots is an accessory.
void fill_fixture_items() {
    for (int i = 0; i < kItemCount; ++i) {
        ItemDef& def = g_items[i];
        snprintf(def.name, sizeof def.name, "item%d", i);
        snprintf(def.description, sizeof def.description, "about item%d", i);
        // Icons wrap, so an item index of kItemIconCount or more reuses the icon at i modulo that
        // count.
        def.icon = i % kItemIconCount;
        def.price = 10 * (i + 1);
        def.value = i;
        def.unlock = 1;
        def.category = i <= kLastConsumable ? kCategoryConsumable
                       : i < kFirstGlove    ? kCategoryOre
                       : i <= kLastGlove    ? kCategoryGlove
                       : i <= kLastClothes  ? kCategoryClothes
                       : i <= kLastBoots    ? kCategoryBoots
                                            : kCategoryAccessory;
    }
}

void HomeTest::SetUp() {
    dir_ = std::make_unique<TempGameDir>();
    write_fixture_stage_table();
    write_fixture_media();
    set_up_shared_records();
    // The 48 × 48 window pictures written by write_fixture_media match three rows and three
    // columns of 16 × 16 pieces.
    load_image_tiles("data/img/window.png", 9, 3, 3, 16, 16, g_window_frame.piece);
    load_image_tiles("data/img/window2.png", 9, 3, 3, 16, 16, g_window_frame2.piece);
    load_shared_images();
    load_sounds();
    fill_fixture_items();
    // The save record is reset last, so every test starts from the same save whatever earlier
    // tests left in it.
    reset_save_data(g_save);
}

void HomeTest::TearDown() {
    // The scene_alive_ check keeps tests that never call create_scene from destroying an empty
    // scene.
    if (scene_alive_) home_scene_destroy(&scene_);
    tear_down_shared_records();
    // The folder is removed only after the shared records are released.
    dir_.reset();
}

void HomeTest::create_scene() {
    // The scene is set back to a value-initialised HomeScene before creation, so no field from an
    // earlier scene is carried over.
    scene_ = HomeScene{};
    home_scene_create(&scene_);
    scene_alive_ = true;
}

void HomeTest::frame() {
    clear_screen(nullptr);
    unsigned char keys[256];
    key_state_all(keys);
    update_key_counters(keys);
    update_mouse();
    // Draw runs before update, so a frame's recorded draws show the state left by the previous
    // update.
    home_scene_draw(&scene_);
    home_scene_update(&scene_);
}

// The buttons stay as set until changed; bit 1 is left and bit 2 is right.
void HomeTest::frame_at(int x, int y, int buttons) {
    headless_set_mouse(x, y);
    headless_set_buttons(buttons);
    frame();
}

void HomeTest::click(int x, int y) {
    frame_at(x, y, 1);
    frame_at(x, y, 0);
}

void HomeTest::right_click(int x, int y) {
    frame_at(x, y, 2);
    frame_at(x, y, 0);
}

// Each play event is matched by handle against the effect bank, so events for sounds outside the
// bank, such as music, are left out.
std::vector<int> HomeTest::effects_played() const {
    std::vector<int> played;
    for (const SoundEvent& e : headless_sound_events()) {
        if (e.kind != SoundEventKind::Play) continue;
        for (int n = 0; n < g_sounds->effect_count; ++n)
            if (g_sounds->effects[n] == e.sound) played.push_back(n);
    }
    return played;
}

// Only Image and Stretched draws count; text and rectangles of the same handle do not.
int HomeTest::image_draws(int image) const {
    int count = 0;
    for (const DrawRecord& r : headless_draws())
        if (r.image == image && (r.kind == DrawKind::Stretched || r.kind == DrawKind::Image)) ++count;
    return count;
}

// The match is exact and the first hit wins, so comparing the indices of two texts tells which was
// drawn first.
int HomeTest::text_draw_index(const std::string& text) const {
    const std::vector<DrawRecord>& draws = headless_draws();
    for (size_t i = 0; i < draws.size(); ++i)
        if (draws[i].kind == DrawKind::Text && draws[i].text == text) return static_cast<int>(i);
    return -1;
}
