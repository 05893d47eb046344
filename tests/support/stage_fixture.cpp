/*
 * Writes the stage and monster tables and the pictures and sounds a stage loads, then drives one
 * stage scene through the headless kit. StageTestBed sets up the shared records, sets the clock to
 * 100000 ms, writes the files and loads the sounds; start sets the mode, stage index and scene
 * globals, then creates the scene. frame plays the scene machine's part: each call advances the
 * clock 16 ms and reads input, then either handles a pending restart or destroy phase or runs the
 * scene's draw and update. StageFixture adds fixed equipment and one-row tables, and its click
 * helpers aim at cells through board_cell_rect.
 */
#include "tests/support/stage_fixture.h"

#include <cstdio>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"

// ---- Tables ------------------------------------------------------------------

void write_stage_table(const std::vector<StageTableRow>& rows) {
    // The header's column order must match the snprintf below; each row's description is always
    // "desc".
    std::vector<std::string> lines{"name,description,number,width,height,bombs,limit,rank,stars,price"};
    for (const auto& r : rows) {
        char line[256];
        std::snprintf(line, sizeof line, "%s,desc,%d,%d,%d,%d,%d,%d,%d,%d", r.name.c_str(), r.number, r.width,
                      r.height, r.bombs, r.time_limit, r.rank, r.stars, r.price);
        lines.push_back(line);
    }
    write_file("data/map.csv", crlf_lines(lines));
}

void write_monster_table(const std::vector<MonsterTableRow>& rows) {
    // The last column carries drop_item.
    std::vector<std::string> lines{"name,face,rank,hp,attack,defense,speed,experience,drop"};
    for (const auto& r : rows) {
        char line[256];
        std::snprintf(line, sizeof line, "%s,%s,%d,%d,%d,%d,%d,%d,%d", r.name.c_str(), r.face.c_str(), r.rank, r.hp,
                      r.attack, r.defense, r.speed, r.experience, r.drop_item);
        lines.push_back(line);
    }
    write_file("data/monster.csv", crlf_lines(lines));
}

// Faces are written only for mio, slime and bat. Effect strips get their own sizes: 840 × 120,
// 1200 × 240 and 1800 × 180.
void write_stage_stand_ins() {
    const char* squares[] = {"data/img/icon/flag.png",    "data/img/icon/bomb.png",   "data/img/icon/timer.png",
                             "data/img/icon/unknown.png", "data/img/icon/bag.png",    "data/img/icon/ball.png",
                             "data/img/icon/hp.png",      "data/img/icon/attack.png", "data/img/icon/defense.png",
                             "data/img/retry.png",        "data/img/return.png",      "data/img/cursour_a.jpg",
                             "data/img/cursour_b.jpg",    "data/img/face/slime.png",  "data/img/face/bat.png"};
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
    // Each world w from 1 to 6 gets a panel, a map and a stage tune; w = 2 gives
    // data/img/panel/002.jpg.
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
        // "item0%02d" yields three-digit names for icons below 100, such as item007.png for i = 7,
        // the same as %03d in the home fixture.
        std::snprintf(path, sizeof path, "data/img/icon/item0%02d.png", i);
        write_file(path, tiny_png(24, 24));
    }
    const char* effects[] = {"system001", "system002", "system003", "system004", "system005", "system006",
                             "miss",      "attack001", "cutin",     "item",      "attack002"};
    for (const char* e : effects) write_file(std::string("data/sound/se/") + e + ".ogg", tiny_ogg());
    write_file("data/sound/bgm/main.ogg", tiny_ogg());
}

// ---- The driver -------------------------------------------------------------------

StageTestBed::StageTestBed() {
    set_up_shared_records();
    // The clock starts at a fixed value, so tick arithmetic in tests gives the same results on
    // every run.
    headless_set_time(100000);
    write_stage_stand_ins();
    load_sounds();
}

StageTestBed::~StageTestBed() {
    // Tests that destroy the scene themselves set scene to nullptr, which stops a second destroy
    // here.
    if (scene) {
        stage_scene_destroy(scene);
        delete scene;
    }
    tear_down_shared_records();
}

StageScene* StageTestBed::start(int row, int mode) {
    g_play_mode = mode;
    g_stage_index = row;
    g_scene = kSceneStage;
    // The mode, stage index and scene globals are set before creation. The phase becomes kPhaseRun
    // only afterwards, so a refused row still leaves with the next frame.
    scene = stage_scene_create(new StageScene(), row);
    g_scene_phase = kPhaseRun;
    return scene;
}

void StageTestBed::frame() {
    // The clock moves 16 ms before anything else, so a test that advances N − 16 ms lands its next
    // frame exactly N ms later.
    headless_advance_time(16);
    clear_screen(nullptr);
    unsigned char keys[256];
    key_state_all(keys);
    update_key_counters(keys);
    update_mouse();
    // Once the stage has been left, or when there is no scene, a frame only advances the clock and
    // the input.
    if (left_ || !scene) return;
    // A restart takes a whole frame with no draw or update, the same pass the scene machine makes,
    // and is counted in restarts_.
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
    // The check is repeated after update, so left_ is set in the same frame that asked to leave.
    if (g_scene_phase == kPhaseDestroy) left_ = true;
}

void StageTestBed::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void StageTestBed::mouse_at(int x, int y) { headless_set_mouse(x, y); }

// The mouse moves to the middle of the cell's rectangle; a cell spanning x 160 to 240 puts it at x
// 200. When board_cell_rect returns false, the mouse stays where it was.
void StageTestBed::mouse_to_cell(int cell) {
    int x1, y1, x2, y2;
    if (board_cell_rect(scene, cell, &x1, &y1, &x2, &y2)) mouse_at((x1 + x2) / 2, (y1 + y2) / 2);
}

void StageTestBed::buttons(int bits) { headless_set_buttons(bits); }

void StageTestBed::key(int code, bool down) { headless_set_key(code, down); }

// A press frame and then a release frame, the two frames a click on release needs.
void StageTestBed::press_and_release(int bits) {
    buttons(bits);
    frame();
    buttons(0);
    frame();
}

void StageTestBed::left_click(int x, int y) {
    mouse_at(x, y);
    press_and_release(1);
}

void StageTestBed::right_click(int x, int y) {
    mouse_at(x, y);
    press_and_release(2);
}

// ---- Board and battle tests ------------------------------------------------------

StageFixture::StageFixture() {
    // Both tables are set to −1 before any stage is created.
    for (int i = 0; i < kWorldCount; ++i) g_world_images[i] = -1;
    for (int i = 0; i < kItemIconCount; ++i) g_item_icons[i] = -1;
    // No glove or accessory is equipped. Clothes 135 and boots 147 are given values 30 and 20.
    g_save->equipped[kSlotGlove] = -1;
    g_save->equipped[kSlotClothes] = 135;
    g_save->equipped[kSlotBoots] = 147;
    g_save->equipped[kSlotAccessory] = -1;
    g_items[135].value = 30;  // defence 30
    g_items[147].value = 20;  // speed 20
    // One default row in each table lets start() run without a test writing its own.
    write_stages({FixtureStageRow{}});
    write_monsters({FixtureMonsterRow{}});
}

void StageFixture::write_stages(const std::vector<FixtureStageRow>& rows) {
    // Each FixtureStageRow is converted to a StageTableRow as the vector is built from the range.
    write_stage_table({rows.begin(), rows.end()});
}

void StageFixture::write_monsters(const std::vector<FixtureMonsterRow>& rows) {
    write_monster_table({rows.begin(), rows.end()});
}

void StageFixture::left_click_cell(int cell) {
    mouse_to_cell(cell);
    press_and_release(1);
}

void StageFixture::right_click_cell(int cell) {
    mouse_to_cell(cell);
    press_and_release(2);
}

// The values go to the headless random source in the given order.
void StageFixture::script_bombs(const std::vector<int>& cells) { headless_script_random(cells); }

void StageFixture::bring_monster() {
    spawn_monster(scene);
    // appear_frame is reset to 0 right after spawn_monster.
    scene->appear_frame = 0;
}
