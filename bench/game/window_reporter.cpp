// The game's side of a window run, in the child that runs the game: it
// leads the game to the screen the run measures (the title, the largest
// stage in play, an end screen, the monster list, the home menus after
// stages played), waits until the window lies where it should, warms up,
// counts five seconds and writes its report for the bench (window_runs.cpp).
#include "bench/game/window_reporter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/game/bench_game.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "home/home_scene.h"
#include "platform/sdl/sdl_internal.h"
#include "stage/stage_scene.h"
#include "tests/hooks/followed_stage.h"

#if defined(BENCH_X11)
#include "bench/game/window_place.h"
#endif

namespace bench {
namespace {

constexpr double kWindowWarmupMs = 1500;  // after the window lies where it should
constexpr double kWindowPlaceWaitMs = 5000;
constexpr double kWindowMeasureMs = 5000;

// What a window run measures.
enum WindowTask {
    kWindowNone,
    kWindowStartup,
    kWindowTitle,
    kWindowStage,
    kWindowResult,
    kWindowMiss,
    kWindowMonsters,
    kWindowHomeAfterStages,
};

constexpr TaskName<WindowTask> kWindowTasks[] = {
    {"window-startup", kWindowStartup},
    {"window-title", kWindowTitle},
    {"window-stage", kWindowStage},
    {"window-result", kWindowResult},
    {"window-miss", kWindowMiss},
    {"window-monsters", kWindowMonsters},
    {"window-home-after-stages", kWindowHomeAfterStages},
};

WindowTask g_window_task = kWindowNone;
bool g_screen_prepared = false;  // the end screen or list of a window run asked for

// A window run: the size wanted, the display server's process (the X server
// or the compositor; 0: unknown) and where the run stands.
struct WindowRun {
    int want_w = 0, want_h = 0;
    bool fullscreen = false;  // the window to be made fullscreen (a Wayland one, by its compositor)
    int x_server = 0;
    char way = kWayDefault;
    double ready_at = 0;    // the screen to measure first reached
    double placed_at = 0;   // the window first seen at (0, 0) with its size
    double asked_at = 0;    // the last time the place was asked for
    double start_ms = 0, start_cpu = 0, start_x_cpu = 0;
    PresentStats start_stats;
    int flips = -1;         // flips since the start; -1 before it
    std::vector<double> cost;
};
WindowRun g_window;

// CPU time of another process in ms (user and system), -1 when unreadable.
double process_cpu_ms(int pid) {
    if (pid <= 0) return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the name may hold spaces
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

bool on_wayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

// Where the window lies on the screen. Asked of the X server itself where
// the bench is built with Xlib; else what SDL last heard of it. A Wayland
// client is not told where its window lies: taken as (0, 0).
struct WindowGeometry {
    int x = 0, y = 0, w = 0, h = 0;
    int screen_w = 0, screen_h = 0;
    bool from_x = false;
};

WindowGeometry window_geometry() {
    WindowGeometry g;
#if defined(BENCH_X11)
    WindowPlace place;
    if (x_window_place(g_sdl.window, &place)) {
        g.x = place.x;
        g.y = place.y;
        g.w = place.w;
        g.h = place.h;
        g.screen_w = place.screen_w;
        g.screen_h = place.screen_h;
        g.from_x = true;
        return g;
    }
#endif
    if (!on_wayland()) SDL_GetWindowPosition(g_sdl.window, &g.x, &g.y);
    SDL_GetWindowSize(g_sdl.window, &g.w, &g.h);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(g_sdl.window), &bounds) == 0) {
        g.screen_w = bounds.w;
        g.screen_h = bounds.h;
    }
    return g;
}

bool window_placed(const WindowGeometry& g, int want_w, int want_h) {
    return g.x == 0 && g.y == 0 && g.w == want_w && g.h == want_h && g.w <= g.screen_w && g.h <= g.screen_h;
}

// One flip of a window run, once the screen to measure is reached: the
// window is put at (0, 0) with its size (a Wayland window is given its size
// by the compositor), and once it lies there it is warmed up; then the
// frames shown, the flips, their cost and the CPU of five seconds are
// counted.
void window_run_flip() {
    WindowRun& run = g_window;
    double t = now_ms();
    if (run.ready_at == 0) run.ready_at = t;
    if (run.placed_at == 0) {
        WindowGeometry g = window_geometry();
        if (window_placed(g, run.want_w, run.want_h)) {
            run.placed_at = t;
            return;
        }
        if (t - run.ready_at >= kWindowPlaceWaitMs) {
            std::fprintf(g_out, "error=1 x=%d y=%d w=%d h=%d screen_w=%d screen_h=%d|%s\n", g.x, g.y, g.w, g.h,
                         g.screen_w, g.screen_h, present_path_description().c_str());
            finish();
            return;
        }
        if (t - run.asked_at < 1000) return;  // asked again now and then, should a request be lost
        run.asked_at = t;
        if (!on_wayland()) {
            SDL_SetWindowSize(g_sdl.window, run.want_w, run.want_h);
            SDL_SetWindowPosition(g_sdl.window, 0, 0);
        } else if (run.fullscreen && !(SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_FULLSCREEN)) {
            // The game has no switch of its own: a player has the compositor
            // make the window fullscreen (weston's Super+Shift+F), which
            // ends where this request does.
            SDL_SetWindowFullscreen(g_sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        return;
    }
    if (run.flips < 0) {
        if (t - run.placed_at < kWindowWarmupMs) return;
        run.start_ms = t;
        run.start_cpu = cpu_ms();
        run.start_x_cpu = process_cpu_ms(run.x_server);
        run.start_stats = present_stats();
        run.flips = 0;
        run.cost.clear();
        return;
    }
    ++run.flips;
    run.cost.push_back(t - g_clear_at);
    if (t - run.start_ms < kWindowMeasureMs) return;
    double cpu = cpu_ms() - run.start_cpu;
    double x_end = process_cpu_ms(run.x_server);
    double x_cpu = run.start_x_cpu >= 0 && x_end >= 0 ? x_end - run.start_x_cpu : -1;
    PresentStats stats = present_stats();
    WindowGeometry g = window_geometry();
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(g_sdl.window, &pw, &ph);
    std::sort(run.cost.begin(), run.cost.end());
    double p99 = run.cost[run.cost.size() * 99 / 100];
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    const StageScene* s = g_scene == kSceneStage ? followed_stage() : nullptr;
    std::fprintf(g_out,
                 "shown=%lld not_shown=%lld pixels=%lld flips=%d wall=%.3f cpu=%.3f xcpu=%.3f x=%d y=%d w=%d h=%d "
                 "pw=%d ph=%d screen_w=%d screen_h=%d from_x=%d board_w=%d board_h=%d phase=%d sub=%d p99=%.4f "
                 "maxrss=%ld rss=%ld threads=%ld texture=%d|%s\n",
                 stats.frames_shown - run.start_stats.frames_shown,
                 stats.frames_not_shown - run.start_stats.frames_not_shown,
                 stats.pixels_sent - run.start_stats.pixels_sent, run.flips, t - run.start_ms, cpu, x_cpu, g.x, g.y,
                 g.w, g.h, pw, ph, g.screen_w, g.screen_h, g.from_x ? 1 : 0, s ? s->width : 0, s ? s->height : 0,
                 s ? s->phase : -1, s ? s->sub_step : -1, p99, ru.ru_maxrss, resident_kb(), self_status("Threads"),
                 present_uses_texture() ? 1 : 0, present_path_description().c_str());
    finish();
}

// The failed stage: the first click, then a bomb opened. The flash runs its
// course into the MISS picture with RETRY and MENU.
void prepare_miss(StageScene* s) {
    int cells = s->width * s->height;
    int centre = (s->height / 2) * s->width + s->width / 2;
    place_bombs(s, centre);
    open_cell(s, centre);
    for (int i = 0; i < cells; ++i) {
        if (s->cells[i] == kCellBomb) {
            open_cell(s, i);
            break;
        }
    }
}

// The cleared stage: every cell without a bomb opened (each a find rolled,
// the monsters fought), then the clear checked as a click does. The cut-in,
// the finishing blow and the fade run their course into the result list.
void prepare_clear(StageScene* s) {
    int cells = s->width * s->height;
    int centre = (s->height / 2) * s->width + s->width / 2;
    place_bombs(s, centre);
    for (int i = 0; i < cells && s->phase == kStagePlaying; ++i) {
        if (s->cells[i] == kCellClosed && s->flags[i] == 0) open_cell(s, i);
    }
    check_clear(s);
}

}  // namespace

// arg: the window's size, the display server's process and the way to start
// as WxH,PID,WAY, and ",f" after them when the window is to be made
// fullscreen.
int window_child_begin(const char* task, const char* arg) {
    g_window_task = task_named(kWindowTasks, task, kWindowNone);
    if (g_window_task == kWindowNone) return 0;
    char way = 0, full = 0;
    int fields =
        std::sscanf(arg, "%dx%d,%d,%c,%c", &g_window.want_w, &g_window.want_h, &g_window.x_server, &way, &full);
    if (fields < 4 || (fields == 5 && full != 'f') || g_window.want_w <= 0 || g_window.want_h <= 0) return -1;
    g_window.fullscreen = fields == 5;
    g_window.way = way;
    switch (way) {
        case kWayDefault: break;
        case kWaySoftware: setenv("HOSHI_SOFTWARE_RENDER", "1", 1); break;
        case kWayProbe: g_present_probe_always = true; break;
        case kWayTexture: g_present_force = PresentForce::kTexture; break;
        default: return -1;
    }
    return 1;
}

void window_child_flip() {
    switch (g_window_task) {
        case kWindowStartup:
            if (g_flip_had_title && g_flip_shown) {
                std::fprintf(g_out, "t=%.3f texture=%d|%s\n", now_ms(), present_uses_texture() ? 1 : 0,
                             present_path_description().c_str());
                finish();
            }
            break;
        case kWindowTitle:
            if (title_running()) window_run_flip();
            break;
        case kWindowStage:
            if (!enter_largest_stage() && stage_running()) {
                drive_stage(followed_stage());
                window_run_flip();
            }
            break;
        case kWindowMiss:
        case kWindowResult:
            if (!enter_largest_stage() && stage_running()) {
                StageScene* s = followed_stage();
                if (!g_screen_prepared) {
                    g_screen_prepared = true;
                    if (g_window_task == kWindowMiss)
                        prepare_miss(s);
                    else
                        prepare_clear(s);
                } else if (g_window_task == kWindowMiss ? s->phase == kStageFailed && s->sub_step == 1
                                                        : s->phase == kStageResult && s->sub_step == 1) {
                    window_run_flip();
                }
            }
            break;
        case kWindowMonsters:
            // The data screen's monster list as its menu entry opens it, with
            // every monster met so that each row shows a name.
            if (title_running()) {
                reset_save_data(g_save);
                for (int& kills : g_save->kills) kills = 1;
                g_next_scene = kSceneHome;
                g_scene_phase = kPhaseDestroy;
            } else if (g_scene == kSceneHome && g_scene_phase == kPhaseRun && g_home) {
                if (!g_screen_prepared) {
                    g_screen_prepared = true;
                    g_home->screen = kHomeData;
                    g_home->sub_state = 2;  // the monster list
                    g_home->page = 0;
                    g_home->selection = 0;
                    load_monster_faces(g_home);
                } else if (g_home->screen == kHomeData && g_home->sub_state == 2) {
                    window_run_flip();
                }
            }
            break;
        case kWindowHomeAfterStages:
            // Back in the home menus after stages played one after another,
            // each from its first cell to a few frames of play.
            if (stage_entries_at_home(kFramesPerStage)) {
                if (g_entries < kStagesBeforeHome)
                    enter_next_stage();
                else
                    window_run_flip();
            }
            break;
        default:
            break;
    }
}

}  // namespace bench
