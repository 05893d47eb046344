#include "tests/support/stage_play_fixture.h"

#include <cstdio>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"

namespace {

void write_play_pictures() {
    const char* squares[] = {"data/img/icon/flag.png",    "data/img/icon/bomb.png", "data/img/icon/timer.png",
                             "data/img/icon/unknown.png", "data/img/icon/bag.png",  "data/img/icon/ball.png",
                             "data/img/icon/hp.png",      "data/img/icon/attack.png", "data/img/icon/defense.png",
                             "data/img/retry.png",        "data/img/return.png",    "data/img/cursour_a.jpg",
                             "data/img/cursour_b.jpg",    "data/img/face/slime.png"};
    for (const char* p : squares) write_file(p, tiny_png(20, 20));
    write_file("data/img/cutin.jpg", tiny_png(400, 100));
    write_file("data/img/clear.png", tiny_png(300, 120));
    write_file("data/img/miss.png", tiny_png(200, 150));
    write_file("data/img/window.png", tiny_png(48, 48));
    write_file("data/img/effect/001.png", tiny_png(840, 120));
    write_file("data/img/effect/002.png", tiny_png(1200, 240));
    write_file("data/img/effect/003.png", tiny_png(1800, 180));
    write_file("data/img/chara/mio.png", tiny_png(96, 128));
    write_file("data/img/chara/monster.png", tiny_png(96, 128));
    write_file("data/img/face/mio.png", tiny_png(96, 96));
    char path[64];
    for (int w = 1; w <= 6; ++w) {
        std::snprintf(path, sizeof path, "data/img/panel/00%d.jpg", w);
        write_file(path, tiny_png(40, 40));
        std::snprintf(path, sizeof path, "data/img/map/00%d.jpg", w);
        write_file(path, tiny_png(80, 30));
        std::snprintf(path, sizeof path, "data/sound/bgm/stage00%d.ogg", w);
        write_file(path, tiny_ogg());
    }
    for (int n = 1; n <= 8; ++n) {
        std::snprintf(path, sizeof path, "data/img/num/00%d.png", n);
        write_file(path, tiny_png(20, 20));
    }
    for (int i = 0; i < kItemIconCount; ++i) {
        std::snprintf(path, sizeof path, "data/img/icon/item0%02d.png", i);
        write_file(path, tiny_png(24, 24));
    }
    const char* effects[] = {"system001", "system002", "system003", "system004", "system005", "system006",
                             "miss",      "attack001", "cutin",     "item",      "attack002"};
    for (const char* e : effects) write_file(std::string("data/sound/se/") + e + ".ogg", tiny_ogg());
    write_file("data/sound/bgm/main.ogg", tiny_ogg());
}

}  // namespace

StagePlay::StagePlay() {
    set_up_shared_records();
    headless_set_time(100000);
    write_play_pictures();
    load_sounds();
    load_shared_images();
    load_image_tiles("data/img/window.png", 9, 3, 3, 16, 16, g_window_frame.piece);
    reset_save_data(g_save);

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

StagePlay::~StagePlay() {
    if (scene) {
        stage_scene_destroy(scene);
        delete scene;
    }
    tear_down_shared_records();
}

void StagePlay::write_tables() {
    std::vector<std::string> lines{"name,description,number,width,height,bombs,limit,rank,stars,price"};
    for (const auto& s : stages) {
        char line[256];
        std::snprintf(line, sizeof line, "%s,desc,%d,%d,%d,%d,%d,%d,%d,%d", s.name.c_str(), s.number, s.width,
                      s.height, s.bombs, s.time_limit, s.rank, s.stars, s.price);
        lines.push_back(line);
    }
    write_file("data/map.csv", crlf_lines(lines));

    lines = {"name,face,rank,hp,attack,defense,speed,experience,drop"};
    for (const auto& m : monsters) {
        char line[256];
        std::snprintf(line, sizeof line, "%s,%s,%d,%d,%d,%d,%d,%d,%d", m.name.c_str(), m.face.c_str(), m.rank, m.hp,
                      m.attack, m.defense, m.speed, m.experience, m.drop_item);
        lines.push_back(line);
    }
    write_file("data/monster.csv", crlf_lines(lines));

    lines = {"name,description,icon,category,unlock,rarity,price,value"};
    for (const auto& it : items) {
        char line[256];
        std::snprintf(line, sizeof line, "%s,desc,%d,%d,%d,%d,%d,%d", it.name.c_str(), it.icon, it.category,
                      it.unlock, it.rarity, it.price, it.value);
        lines.push_back(line);
    }
    write_file("data/item.csv", crlf_lines(lines));
    free_item_table();
    load_item_table();
}

StageScene* StagePlay::start(int row, int mode) {
    g_play_mode = mode;
    g_stage_index = row;
    g_scene = kSceneStage;
    scene = stage_scene_create(new StageScene(), row);
    g_scene_phase = kPhaseRun;
    return scene;
}

void StagePlay::frame() {
    headless_advance_time(16);
    clear_screen(nullptr);
    unsigned char keys[256];
    key_state_all(keys);
    update_key_counters(keys);
    update_mouse();
    if (left_ || !scene) return;
    if (g_scene_phase == kPhaseRestart) {
        stage_scene_restart(scene);
        g_scene_phase = kPhaseRun;
        ++restarts_;
        return;
    }
    if (g_scene_phase == kPhaseDestroy) {
        left_ = true;
        return;
    }
    stage_scene_draw(scene);
    stage_scene_update(scene);
    if (g_scene_phase == kPhaseDestroy) left_ = true;
}

void StagePlay::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void StagePlay::mouse_at(int x, int y) { headless_set_mouse(x, y); }

void StagePlay::mouse_to_cell(int cell) {
    int cw = 400 / scene->width, ch = 600 / scene->height;
    headless_set_mouse(cell % scene->width * cw + cw / 2, cell / scene->width * ch + ch / 2);
}

void StagePlay::buttons(int bits) { headless_set_buttons(bits); }

void StagePlay::key_tap(int code) {
    headless_set_key(code, true);
    frame();
    headless_set_key(code, false);
    frame();
}

void StagePlay::left_click(int x, int y) {
    mouse_at(x, y);
    buttons(1);
    frame();
    buttons(0);
    frame();
}

void StagePlay::right_click(int x, int y) {
    mouse_at(x, y);
    buttons(2);
    frame();
    buttons(0);
    frame();
}
