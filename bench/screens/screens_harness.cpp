// The whole game on the SDL kit, made repeatable: a fixed random seed, a
// virtual clock that moves 16 ms a frame, no sleeping, and a scripted mouse.
// It walks through the game's screens, and on each, after it has stood still
// for a while, saves the back buffer (kit_save_screenshot) as OUT/<screen>.png
// and prints the CPU time of the next FRAMES frames. Two builds that draw the
// same must give byte-identical pictures, random screens included.
//
//   screens_harness OUT [FRAMES]   (run in a game folder, SDL_VIDEODRIVER=dummy)
//
// HARNESS_FOCUS=<screen> times that screen alone (the others one frame each)
// and, under valgrind --tool=callgrind --instr-atstart=no, counts only it.
// Built by CMake (target bench_screens) and run by harness.sh.
#include <SDL.h>
#include <time.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/save.h"
#include "platform/kit.h"
#include "frame/scene.h"
#include "stage/stage_scene.h"
#include "tests/hooks/followed_stage.h"

namespace {

std::string g_out;
int g_measure_frames = 300;
long g_frame = 0;
int g_mouse_x = 600, g_mouse_y = 590, g_buttons = 0;

using Step = std::function<bool()>;  // true when done
std::vector<Step> g_steps;
size_t g_at = 0;

double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void add(Step s) { g_steps.push_back(std::move(s)); }
void idle(int n) {
    auto left = std::make_shared<int>(n);
    add([left] { return --*left <= 0; });
}
void wait_until(std::function<bool()> cond) { add(cond); }
void move(int x, int y) {
    add([x, y] {
        g_mouse_x = x;
        g_mouse_y = y;
        return true;
    });
}
void click(int x, int y, int button = 1) {
    add([x, y, button] {
        g_mouse_x = x;
        g_mouse_y = y;
        g_buttons = button == 1 ? 1 : 2;
        return true;
    });
    add([] {
        g_buttons = 0;
        return true;
    });
    idle(3);
}
void screen(const std::string& name, int x = 600, int y = 590) {
    move(x, y);
    idle(40);
    add([name] {
        kit_save_screenshot((g_out + "/" + name + ".png").c_str());
        return true;
    });
    auto start = std::make_shared<double>(0);
    auto left = std::make_shared<int>(0);
    add([name, start, left] {
        if (*left == 0) {
            *start = cpu_now();
            const char* focus = std::getenv("HARNESS_FOCUS");
            *left = focus && name != focus ? 1 : g_measure_frames;
            if (focus && name == focus) CALLGRIND_START_INSTRUMENTATION;
            return false;
        }
        if (--*left > 0) return false;
        const char* focus = std::getenv("HARNESS_FOCUS");
        if (focus && name != focus) return true;
        if (focus) CALLGRIND_STOP_INSTRUMENTATION;
        double ms = (cpu_now() - *start) * 1000.0 / g_measure_frames;
        std::printf("%-18s %7.3f ms/frame\n", name.c_str(), ms);
        std::fflush(stdout);
        return true;
    });
}
bool in_scene(int scene) { return g_scene == scene && g_scene_phase == kPhaseRun; }
bool in_stage_phase(int phase, int sub) {
    const StageScene* stage = followed_stage();
    return in_scene(kSceneStage) && stage && stage->phase == phase && stage->sub_step == sub;
}

int find_cell(const StageScene* s, bool want_bomb) {
    if (!s->bombs_placed) return want_bomb ? -1 : (s->height / 2) * s->width + s->width / 2;
    for (int i = 0; i < s->width * s->height; ++i) {
        int x1, y1, x2, y2;
        if (s->flags[i] != 0 || !board_cell_rect(s, i, &x1, &y1, &x2, &y2)) continue;
        if (want_bomb ? s->cells[i] == kCellBomb : s->cells[i] == kCellClosed) return i;
    }
    return -1;
}

// Clicks cells (safe ones, or after `safe_clicks` a bomb) until the phase
// leaves play; with shot_after, the stage is shown after that many clicks.
void play(bool to_bomb, const std::string& shot_name) {
    auto clicks = std::make_shared<int>(0);
    auto pressed = std::make_shared<bool>(false);
    auto shot_taken = std::make_shared<bool>(shot_name.empty());
    auto wait = std::make_shared<int>(0);
    wait_until([] { return in_stage_phase(kStagePlaying, 0); });
    add([=] {
        StageScene* stage = followed_stage();
        if (!in_scene(kSceneStage) || !stage) return false;
        if (stage->phase != kStagePlaying) {
            g_buttons = 0;
            return true;
        }
        if (*pressed) {
            g_buttons = 0;
            *pressed = false;
            *wait = 3;
            return false;
        }
        if (*wait > 0) {
            --*wait;
            return false;
        }
        if (!*shot_taken && *clicks == 4) {
            *shot_taken = true;
            return true;  // the stage screen's steps follow, then play goes on
        }
        if (stage->sub_step != 0) return false;
        int cell = find_cell(stage, to_bomb && stage->bombs_placed);
        if (cell < 0) return false;
        int x1, y1, x2, y2;
        board_cell_rect(stage, cell, &x1, &y1, &x2, &y2);
        g_mouse_x = (x1 + x2) / 2;
        g_mouse_y = (y1 + y2) / 2;
        g_buttons = 1;
        *pressed = true;
        ++*clicks;
        return false;
    });
    if (!shot_name.empty()) {
        screen(shot_name, 600, 20);
        play(to_bomb, "");
    }
}

void build_script() {
    wait_until([] { return in_scene(kSceneTitle); });
    screen("title");
    click(650, 430);  // new game
    wait_until([] { return in_scene(kSceneHome); });
    screen("hub");
    click(250, 200);
    screen("stage_select");
    screen("stage_select_row", 100, 30);
    click(100, 30);  // row 0 is open: its stage starts
    play(false, "stage");
    wait_until([] { return in_stage_phase(kStageResult, 1); });
    screen("result");
    click(400, 300, 2);  // commit
    wait_until([] { return in_scene(kSceneHome); });
    idle(10);
    click(100, 30);  // a cleared row asks for the mode
    screen("mode_dialog");
    click(400, 300, 2);
    click(768, 568);
    click(400, 200);
    screen("equipment");
    click(76, 80);
    screen("equipment_picker");
    click(600, 590, 2);
    click(768, 568);
    click(550, 200);
    screen("shop");
    click(768, 568);
    click(250, 400);
    screen("net_ranking");
    click(768, 568);
    click(400, 400);
    screen("data");
    click(254, 300);
    screen("data_items");
    screen("data_items_hover", 100, 100);
    click(400, 300, 2);
    click(400, 300);
    screen("data_monsters");
    screen("data_monsters_hover", 100, 50);
    click(400, 300, 2);
    click(546, 300);
    screen("data_titles");
    click(400, 300, 2);
    click(768, 568);
    click(550, 400);
    screen("system");
    click(768, 568);
    click(250, 200);
    click(100, 30);
    click(260, 300);  // normal mode
    play(true, "");
    wait_until([] { return in_stage_phase(kStageFailed, 0); });
    idle(60);
    add([] {
        kit_save_screenshot((g_out + "/miss_flash.png").c_str());
        return true;
    });
    wait_until([] { return in_stage_phase(kStageFailed, 1); });
    screen("miss");
    add([] {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        return true;
    });
}

}  // namespace

// The link wraps these (see CMakeLists.txt); the stage scene is followed by
// the shared hooks (tests/hooks/followed_stage.cpp).
extern "C" {
int __real__Z11screen_flipv();

int __wrap__Z11screen_flipv() {
    int r = __real__Z11screen_flipv();
    ++g_frame;
    if (g_at < g_steps.size()) {
        if (g_steps[g_at]()) ++g_at;
    }
    if (g_frame > 200000) {
        std::fprintf(stderr, "stuck at step %zu\n", g_at);
        std::exit(2);
    }
    return r;
}
int __wrap__Z11time_now_msv() { return static_cast<int>((1000 + 16 * g_frame) & 0x7FFFFFFF); }
void __wrap__Z8sleep_msi(int) {}
void __wrap__Z11seed_randomRSt23mersenne_twister_engineImLm32ELm624ELm397ELm31ELm2567483615ELm11ELm4294967295ELm7ELm2636928640ELm15ELm4022730752ELm18ELm1812433253EE(
    std::mt19937& random) {
    random.seed(20240601u);
}
int __wrap__Z14mouse_positionPiS_(int* x, int* y) {
    *x = g_mouse_x;
    *y = g_mouse_y;
    return 0;
}
int __wrap__Z13mouse_buttonsv() { return g_buttons; }
int __wrap__Z18mouse_set_positionii(int x, int y) {
    g_mouse_x = x;
    g_mouse_y = y;
    return 0;
}
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_out = argv[1];
    if (argc > 2) g_measure_frames = std::atoi(argv[2]);
    if (g_measure_frames < 1) g_measure_frames = 1;
    build_script();
    int rc = game_main();
    if (g_at < g_steps.size()) {
        std::fprintf(stderr, "the script stopped at step %zu of %zu\n", g_at, g_steps.size());
        return 1;
    }
    return rc == -1 ? 1 : 0;
}
