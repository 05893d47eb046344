// Cost of the stage's board code on large boards, with the real renderer
// drawing into its off-screen picture:
//   - one flood that opens the whole board from a single click;
//   - one frame (clear, draw, update and present) of a board in play, as a
//     fraction of the 16 ms frame budget.
// Boards: the largest of the game's stage table, the tallest narrow board the
// rules accept (20 × 600, every cell drawn each frame) and the largest wide
// board they accept (1000 × 1000).
//
// Usage: bench_stage_board [game folder]   (default: the build's game folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace fs = std::filesystem;

namespace {

struct Board {
    const char* label;
    int width, height, bombs;
};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A bench folder whose data/ holds our own stage table and links to the
// game's pictures, sounds and other tables.
std::string make_bench_folder(const std::string& game, const std::vector<Board>& boards) {
    fs::path dir = fs::temp_directory_path() / ("stage-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "savedata");
    for (const char* name : {"img", "sound", "item.csv", "monster.csv"}) {
        fs::path from = fs::path(game) / "data" / name;
        if (fs::exists(from)) fs::create_symlink(fs::absolute(from), dir / "data" / name);
    }
    std::string table = "name,description,number,width,height,bombs,time,rank,stars,price\r\n";
    for (const Board& b : boards) {
        char line[160];
        std::snprintf(line, sizeof line, "bench,bench,601,%d,%d,%d,600,12,5,0\r\n", b.width, b.height, b.bombs);
        table += line;
    }
    FILE* f = std::fopen((dir / "data" / "map.csv").c_str(), "wb");
    if (!f) return "";
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
    return dir.string();
}

void set_up_records() {
    g_colors = new ColorTable();
    g_input = new InputState();
    g_sounds = sound_bank_init(new SoundBank());
    init_color_table();
    load_sounds();
    load_shared_images();
    load_item_table();
    g_system = new SystemSettings();
    g_system->click_method = kClickOnRelease;
    g_save = new SaveData();
    reset_save_data(g_save);
}

// Puts the mouse over a cell as the input record sees it.
void point_at(StageScene* s, int cell) {
    int x1, y1, x2, y2;
    board_cell_rect(s, cell, &x1, &y1, &x2, &y2);
    g_input->mouse_x = (x1 + x2) / 2;
    g_input->mouse_y = (y1 + y2) / 2;
}

// One left-button release over a cell, handled by the stage's update alone.
double release_over(StageScene* s, int cell) {
    point_at(s, cell);
    g_input->buttons[kButtonLeft] = -1;
    auto t0 = Clock::now();
    stage_scene_update(s);
    double ms = ms_since(t0);
    g_input->buttons[kButtonLeft] = 0;
    return ms;
}

double frame_ms(StageScene* s, int frames) {
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        clear_screen(nullptr);
        stage_scene_draw(s);
        stage_scene_update(s);
        // The renderer may queue its work until the picture is presented.
        screen_flip();
    }
    return ms_since(t0) / frames;
}

// The board's own part of a frame: its drawing, its scroll bars and its
// input handling, then the present.
double board_frame_ms(StageScene* s, int frames) {
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        clear_screen(nullptr);
        draw_board(s);
        draw_scroll_bars(s);
        handle_board_click(s);
        scroll_board(s);
        screen_flip();
    }
    return ms_since(t0) / frames;
}

// The same loop with no scene: what clearing and presenting the picture cost.
double empty_frame_ms(int frames) {
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        clear_screen(nullptr);
        screen_flip();
    }
    return ms_since(t0) / frames;
}

StageScene* build(int row) {
    StageScene* s = new StageScene();
    stage_scene_create(s, row);
    if (s->refused) {
        std::printf("  row %d refused\n", row);
        stage_scene_destroy(s);
        delete s;
        return nullptr;
    }
    return s;
}

void release(StageScene* s) {
    stage_scene_destroy(s);
    delete s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string game = argc > 1 ? argv[1] : GAME_DIR;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    // The largest board of the game's own stage table.
    std::string cwd = fs::current_path().string();
    fs::current_path(game);
    StageDef largest{};
    for (int row = 0; row < kStageRowCount; ++row) {
        StageDef d{};
        read_stage_row(&d, row);
        if (static_cast<long long>(d.width) * d.height > static_cast<long long>(largest.width) * largest.height)
            largest = d;
    }
    fs::current_path(cwd);
    if (largest.width == 0) {
        std::fprintf(stderr, "no stage table in %s/data\n", game.c_str());
        return 1;
    }

    const std::vector<Board> boards = {
        {"largest of the table", largest.width, largest.height, largest.bombs},
        {"narrow 20 x 600", 20, 600, 2400},
        {"wide 1000 x 1000", 1000, 1000, 150000},
    };
    std::vector<Board> rows;
    for (const Board& b : boards) {
        rows.push_back(b);
        rows.push_back({b.label, b.width, b.height, 0});  // the same without bombs, for the flood
    }
    std::string dir = make_bench_folder(game, rows);
    if (dir.empty()) return 1;
    fs::current_path(dir);  // a game folder of its own, whose lock is ours

    set_window_mode(1);
    set_window_title("stage bench");
    set_graphics_mode(800, 600, 16, 60);
    if (kit_init() != 0) {
        std::fprintf(stderr, "the kit did not start\n");
        return 1;
    }
    set_draw_target(-2);
    set_up_records();

    const double budget = 16.0;
    const int frames = 200;
    std::printf("stage board bench (frame budget %.0f ms, %d frames each)\n", budget, frames);
    empty_frame_ms(10);
    double empty = empty_frame_ms(frames);
    std::printf("clear and present alone: %.3f ms = %.1f %% of the budget\n", empty, empty / budget * 100.0);
    for (size_t i = 0; i < boards.size(); ++i) {
        const Board& b = boards[i];
        std::printf("%s: %d x %d, %d bombs\n", b.label, b.width, b.height, b.bombs);

        // One click that floods the whole bomb-free board.
        if (StageScene* s = build(static_cast<int>(2 * i + 1))) {
            double ms = release_over(s, 0);
            std::printf("  flood of %d cells: %.2f ms (%s)\n", s->open_count, ms,
                        s->phase == kStageCleared ? "cleared" : "not cleared");
            release(s);
        }

        // A board in play: bombs laid, the upper half of its safe cells open,
        // the mouse over a closed cell.
        if (StageScene* s = build(static_cast<int>(2 * i))) {
            int cells = s->width * s->height;
            release_over(s, 0);
            s->phase = kStagePlaying;
            for (int c = 0; c < cells / 2; ++c)
                if (s->cells[c] == kCellClosed && s->flags[c] == 0) open_cell(s, c);
            s->phase = kStagePlaying;
            s->pending_attack = 0;
            int target = cells - 1;
            while (target > 0 && s->cells[target] == kCellOpen) --target;
            point_at(s, target);
            frame_ms(s, 10);  // warm-up
            double ms = frame_ms(s, frames);
            std::printf("  frame (draw, update, present): %.3f ms = %.1f %% of the budget\n", ms, ms / budget * 100.0);
            std::printf("  the stage's share (frame less clear and present): %.3f ms = %.1f %% of the budget\n",
                        ms - empty, (ms - empty) / budget * 100.0);
            double board = board_frame_ms(s, frames) - empty;
            std::printf("  the board's share (drawing, scroll bars, input): %.3f ms = %.1f %% of the budget\n", board,
                        board / budget * 100.0);
            release(s);
        }
    }

    delete_all_images(0);
    sound_delete_all();
    kit_end();
    fs::current_path(cwd);
    fs::remove_all(dir);
    return 0;
}
