// The whole game as a player meets it, through the real game_main and the
// built data archive: title, hub, stages played by clicks chosen from the
// board, the shop, the equipment, the system screen's save, and a second run
// that continues the saved game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"
#include "tests/e2e/game_driver.h"

namespace {

constexpr uint32_t kStartTime = 7919;  // the random source is seeded from the clock
constexpr int kGlove = 115;            // the first glove, sold after row 0 is cleared
constexpr int kClickOnPressWord = 1;

std::string file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_save(const SaveData& record) {
    std::ofstream out(kSaveDataPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

SaveData new_game_record() {
    SaveData r{};
    reset_save_data(&r);
    return r;
}

// A cell's screen centre; false when it lies outside the visible window.
bool cell_centre(const StageScene* s, int cell, int* x, int* y) {
    int x1, y1, x2, y2;
    if (!board_cell_rect(s, cell, &x1, &y1, &x2, &y2)) return false;
    *x = (x1 + x2) / 2;
    *y = (y1 + y2) / 2;
    return true;
}

// The next cell a careful player opens: the middle of the board first, then
// any visible closed cell that hides no bomb. -1 when none is visible.
int next_safe_cell(const StageScene* s) {
    int cells = s->width * s->height;
    if (!s->bombs_placed) return (s->height / 2) * s->width + s->width / 2;
    for (int i = 0; i < cells; ++i) {
        int x, y;
        if (s->cells[i] == kCellClosed && s->flags[i] == 0 && cell_centre(s, i, &x, &y)) return i;
    }
    return -1;
}

// Opens safe cells by clicking them until the board is cleared.
void play_to_clear(GameRun& run) {
    for (int clicks = 0; clicks < 2000; ++clicks) {
        StageScene* s = running_stage();
        ASSERT_NE(nullptr, s);
        if (s->phase != kStagePlaying) break;
        int cell = next_safe_cell(s);
        ASSERT_NE(-1, cell) << "no safe cell in view";
        int x, y;
        ASSERT_TRUE(cell_centre(s, cell, &x, &y));
        run.click(x, y);
    }
    ASSERT_EQ(kStageCleared, running_stage()->phase);
}

// Through the cut-in and the clear picture to the result list; a right click
// there commits it and the hub comes back at stage select.
void commit_result(GameRun& run) {
    ASSERT_TRUE(run.pass_until(
        [] { return running_stage() && running_stage()->phase == kStageResult && running_stage()->sub_step == 1; },
        2000));
    run.pass();
    EXPECT_TRUE(headless_drew_text("ステージセレクト画面へ"));
    run.click(400, 300, 2);
    ASSERT_TRUE(run.pass_until([] { return scene_running(kSceneHome); }, 10));
    run.pass();
}

void start_from_title(GameRun& run, const char* entry) {
    ASSERT_TRUE(run.pass_until([&] { return scene_running(kSceneTitle) && headless_drew_text(entry); }, 10));
    ASSERT_TRUE(click_text(run, entry));
    ASSERT_TRUE(run.pass_until([] { return scene_running(kSceneHome); }, 10));
    run.pass();
}

// From the hub's main menu: opens a sub-screen by its picture button.
void open_menu(GameRun& run, const char* label) {
    ASSERT_TRUE(click_text(run, label)) << "not on the main menu";
}

// From stage select: the row with this label, scrolling the list as needed.
void click_stage_row(GameRun& run, const std::string& label) {
    for (int i = 0; i < 20 && !headless_drew_text(label); ++i) {
        headless_set_key(kKeyDown, true);
        run.pass();
        headless_set_key(kKeyDown, false);
        run.pass();
    }
    ASSERT_TRUE(click_text(run, label)) << label;
}

// From the main menu into a stage of the given mode ("" for a stage whose
// first click starts it in normal mode).
void enter_stage(GameRun& run, const std::string& label, const char* mode) {
    open_menu(run, "ステージセレクト");
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    click_stage_row(run, label);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    if (*mode) {
        ASSERT_TRUE(click_text(run, mode));
    }
    ASSERT_TRUE(run.pass_until([] { return running_stage() != nullptr && scene_running(kSceneStage); }, 10));
    run.pass();
}

}  // namespace

TEST(WholeGame, NewGameThroughStageShopEquipmentAndSaveThenContinue) {
    GameFolder folder(GameFolder::kArchive);
    std::string saved;
    {
        GameRun run(kStartTime);
        ASSERT_NO_FATAL_FAILURE(start_from_title(run, "初めから"));
        EXPECT_TRUE(headless_drew_text("ショップ"));

        // Row 0, played to a clear as often as it takes to afford the glove.
        ASSERT_NO_FATAL_FAILURE(enter_stage(run, "Stage1-1", ""));
        EXPECT_EQ(0, running_stage()->stage->row);
        EXPECT_EQ(kModeNormal, running_stage()->mode);
        // The stage plays its world's music in place of the hub's.
        int home_music = g_sounds->music[0];
        EXPECT_EQ(0, sound_is_playing(home_music));
        EXPECT_EQ(1, sound_is_playing(running_stage()->images[kSlotMusic]));
        ASSERT_NO_FATAL_FAILURE(play_to_clear(run));
        ASSERT_NO_FATAL_FAILURE(commit_result(run));
        // Back at stage select with the hub's music and the autosave written.
        EXPECT_EQ(1, sound_is_playing(home_music));
        EXPECT_TRUE(headless_drew_text("Stage1-2"));
        EXPECT_EQ(kProgressCleared, stage_progress(g_save, 0, kModeNormal));
        EXPECT_NE(-1, g_save->best_time[0]);
        ASSERT_EQ(sizeof(SaveData), file_bytes(kSaveDataPath).size());
        EXPECT_EQ(0, std::memcmp(g_save, file_bytes(kSaveDataPath).data(), sizeof(SaveData)));

        for (int tries = 0; g_save->money < g_items[kGlove].price && tries < 8; ++tries) {
            run.click(400, 300, 2);  // back to the menu
            ASSERT_NO_FATAL_FAILURE(enter_stage(run, "Stage1-1", "ノーマル"));
            ASSERT_NO_FATAL_FAILURE(play_to_clear(run));
            ASSERT_NO_FATAL_FAILURE(commit_result(run));
        }
        ASSERT_GE(g_save->money, g_items[kGlove].price);
        int money = g_save->money;
        run.click(400, 300, 2);

        // The shop: the glove is on sale; buying it asks first.
        ASSERT_NO_FATAL_FAILURE(open_menu(run, "ショップ"));
        ASSERT_TRUE(click_text(run, g_items[kGlove].name));
        ASSERT_TRUE(click_text(run, "はい"));
        EXPECT_EQ(1, g_save->owned[kGlove]);
        EXPECT_EQ(money - g_items[kGlove].price, g_save->money);
        run.click(400, 300, 2);

        // The equipment screen: the glove slot's picker, then the glove.
        ASSERT_NO_FATAL_FAILURE(open_menu(run, "装備変更"));
        EXPECT_TRUE(headless_drew_text("素手"));
        run.click(76, 80);
        ASSERT_TRUE(click_text(run, g_items[kGlove].name));
        EXPECT_EQ(kGlove, g_save->equipped[kSlotGlove]);
        run.pass();
        EXPECT_TRUE(headless_drew_text(g_items[kGlove].name));
        run.click(400, 300, 2);

        // The system screen: the click method to "DOWN", then a manual save.
        ASSERT_NO_FATAL_FAILURE(open_menu(run, "システム"));
        ASSERT_TRUE(click_text(run, "DOWN"));
        EXPECT_EQ(kClickOnPressWord, g_system->click_method);
        ASSERT_TRUE(click_text(run, "セーブする"));
        ASSERT_TRUE(headless_drew_text("セーブします。よろしいですか？"));
        ASSERT_TRUE(click_text(run, "はい"));
        saved = file_bytes(kSaveDataPath);
        ASSERT_EQ(sizeof(SaveData), saved.size());
        EXPECT_EQ(0, std::memcmp(g_save, saved.data(), sizeof(SaveData)));

        // Closing the window ends the game; the settings are written then.
        EXPECT_EQ(0, run.quit());
        SystemSettings settings{};
        std::string sys = file_bytes(kSystemPath);
        ASSERT_EQ(sizeof settings, sys.size());
        std::memcpy(&settings, sys.data(), sizeof settings);
        EXPECT_EQ(kClickOnPressWord, settings.click_method);
        EXPECT_EQ(saved, file_bytes(kSaveDataPath)) << "the save file is not written at exit";
    }
    {
        GameRun run(kStartTime + 100000);
        ASSERT_NO_FATAL_FAILURE(start_from_title(run, "続きから"));
        EXPECT_EQ(0, std::memcmp(g_save, saved.data(), sizeof(SaveData)));
        EXPECT_EQ(kClickOnPressWord, g_system->click_method);

        ASSERT_NO_FATAL_FAILURE(open_menu(run, "装備変更"));
        EXPECT_TRUE(headless_drew_text(g_items[kGlove].name));
        run.click(400, 300, 2);
        ASSERT_NO_FATAL_FAILURE(open_menu(run, "ステージセレクト"));
        EXPECT_TRUE(headless_drew_text("Stage1-2"));
        run.click(400, 300, 2);
        ASSERT_NO_FATAL_FAILURE(open_menu(run, "システム"));
        run.pass();
        // The chosen option is the filled box beside "DOWN".
        int x, y;
        ASSERT_TRUE(find_text("DOWN", &x, &y));
        bool filled = false;
        for (const DrawRecord& d : headless_draws())
            filled = filled || (d.kind == DrawKind::Rect && d.flag == 1 && d.x1 == x - 25 && d.y1 == y - 3);
        EXPECT_TRUE(filled);
        EXPECT_EQ(0, run.quit());
    }
}

TEST(WholeGame, TimeAttackLostByTheClock) {
    GameFolder folder;
    SaveData r = new_game_record();
    stage_progress(&r, 0, kModeNormal) = kProgressCleared;
    r.experience = 300 * 30 * 29;  // level 30: strong enough to outlast the clock
    write_save(r);

    GameRun run(kStartTime);
    ASSERT_NO_FATAL_FAILURE(start_from_title(run, "続きから"));
    run.click(400, 300, 2);
    ASSERT_NO_FATAL_FAILURE(enter_stage(run, "Stage1-1", "タイムアタック"));
    StageScene* s = running_stage();
    ASSERT_EQ(kModeTimeAttack, s->mode);
    int limit_ms = s->stage->def.time_limit * 1000;
    ASSERT_GT(limit_ms, 0);

    // The clock starts with the first opened cell.
    int x, y;
    ASSERT_TRUE(cell_centre(s, next_safe_cell(s), &x, &y));
    run.click(x, y);
    int started = time_now_ms();
    ASSERT_TRUE(run.pass_until([&] { return s->phase != kStagePlaying; }, limit_ms / 16 + 200));
    EXPECT_EQ(kStageFailed, s->phase);
    EXPECT_EQ(0, s->killed_by_hp);
    EXPECT_GT(s->battle->player.current_hp, 0);
    EXPECT_GE(time_span_ms(time_now_ms(), started), limit_ms - 32);
    EXPECT_EQ(limit_ms, s->clock_ms);

    // The miss picture's MENU leads home with nothing recorded.
    ASSERT_TRUE(run.pass_until([&] { return s->sub_step == 1 && headless_drew_text("MENU"); }, 600));
    ASSERT_TRUE(click_text(run, "MENU"));
    ASSERT_TRUE(run.pass_until([] { return scene_running(kSceneHome); }, 10));
    EXPECT_EQ(kProgressOpen, stage_progress(g_save, 0, kModeTimeAttack));
    EXPECT_EQ(-1, g_save->best_time[0]);
}

TEST(WholeGame, StageLostToAMonster) {
    GameFolder folder;
    SaveData r = new_game_record();
    // Far into the game, but still at level 1 in the first clothes.
    for (int row = 0; row < 16; ++row) stage_progress(&r, row, kModeNormal) = kProgressCleared;
    stage_progress(&r, 16, kModeNormal) = kProgressOpen;
    write_save(r);

    GameRun run(kStartTime);
    ASSERT_NO_FATAL_FAILURE(start_from_title(run, "続きから"));
    run.click(400, 300, 2);
    ASSERT_NO_FATAL_FAILURE(enter_stage(run, "Stage5-1", ""));
    StageScene* s = running_stage();
    ASSERT_EQ(16, s->stage->row);

    int x, y;
    ASSERT_TRUE(cell_centre(s, next_safe_cell(s), &x, &y));
    run.click(x, y);
    // The monster comes and strikes until the heroine falls.
    ASSERT_TRUE(run.pass_until([&] { return s->phase != kStagePlaying; }, 20000));
    EXPECT_EQ(kStageFailed, s->phase);
    EXPECT_EQ(1, s->killed_by_hp);
    EXPECT_EQ(0, s->battle->player.current_hp);
    EXPECT_EQ(-1, s->exploded_cell);
    EXPECT_NE(-1, s->battle->monster.monster_id);
}

TEST(WholeGame, WideBoardScrolledToItsFarCorner) {
    GameFolder folder(GameFolder::kPlainFolder);
    SaveData r = new_game_record();
    for (int row = 0; row < 3; ++row) stage_progress(&r, row, kModeNormal) = kProgressCleared;
    stage_progress(&r, 3, kModeNormal) = kProgressOpen;
    write_save(r);

    GameRun run(kStartTime);
    ASSERT_NO_FATAL_FAILURE(start_from_title(run, "続きから"));
    run.click(400, 300, 2);
    ASSERT_NO_FATAL_FAILURE(enter_stage(run, "Stage1-4", ""));
    StageScene* s = running_stage();
    ASSERT_TRUE(board_is_wide(s));
    int corner = s->width * s->height - 1;
    int x, y;
    EXPECT_FALSE(cell_centre(s, corner, &x, &y));

    // Holding the button on an arrow repeats its step.
    auto hold = [&](int ax, int ay, int passes) {
        headless_set_mouse(ax, ay);
        headless_set_buttons(1);
        run.pass(passes);
        headless_set_buttons(0);
        run.pass();
    };
    hold(370, 590, 60);  // right arrow
    hold(390, 570, 60);  // down arrow
    EXPECT_EQ(s->width - kWindowColumns, s->scroll_column);
    EXPECT_EQ(s->height - kWindowRows, s->scroll_row);
    EXPECT_EQ(0, s->bombs_placed) << "the arrows are no part of the board";

    // The far corner is in view, drawn closed, and opens under the mouse.
    ASSERT_TRUE(cell_centre(s, corner, &x, &y));
    EXPECT_EQ(corner, board_cell_at(s, x, y));
    int x1, y1, x2, y2;
    board_cell_rect(s, corner, &x1, &y1, &x2, &y2);
    auto panel_drawn_at_corner = [&] {
        for (const DrawRecord& d : headless_draws())
            if (d.kind == DrawKind::Stretched && d.x1 == x1 && d.y1 == y1 &&
                headless_image_path(d.image).find("panel") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(panel_drawn_at_corner());
    run.click(x, y);
    EXPECT_EQ(kCellOpen, s->cells[corner]);
    run.pass();
    EXPECT_FALSE(panel_drawn_at_corner());

    // Closing the window in the middle of the stage keeps the save file as
    // it was and writes the settings.
    std::remove(kSystemPath);
    EXPECT_EQ(0, run.quit());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), sizeof r), file_bytes(kSaveDataPath));
    EXPECT_EQ(sizeof(SystemSettings), file_bytes(kSystemPath).size());
}

TEST(WholeGame, QuitFromTheTitleWritesTheSettingsOnly) {
    GameFolder folder;
    GameRun run(kStartTime);
    ASSERT_TRUE(run.pass_until([] { return scene_running(kSceneTitle) && headless_drew_text("ゲームをやめる"); }, 10));
    ASSERT_TRUE(click_text(run, "ゲームをやめる"));
    ASSERT_TRUE(run.pass_until([&] { return run.finished(); }, 10));
    EXPECT_EQ(0, run.result());
    EXPECT_EQ(sizeof(SystemSettings), file_bytes(kSystemPath).size());
    std::ifstream save(kSaveDataPath);
    EXPECT_FALSE(save.good());
}
