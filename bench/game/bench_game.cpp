// The game's figures, each measured in a fresh process of the real game with
// the real SDL backend, printed as one table with notes below it.
//
// First on SDL's dummy video driver with HOSHI_SOFTWARE_RENDER=1, where every
// frame is drawn into an off-screen picture:
//
//   - frame cost on the largest board of the stage table with the battle's
//     effects running: median and 99th percentile, as a share of the 16 ms
//     frame budget (from the clear of the back buffer to the end of its flip);
//   - CPU used by the paced loop while the title idles for ten seconds;
//   - start-up, from the process's start to the first title frame shown,
//     from data.pkd and from the plain data folder, and their ratio;
//   - peak resident memory while that stage runs.
//
// Then, when Xvfb is on the PATH, the game as a player starts it: a real X
// window on a 3840x2160 virtual screen of the bench's own (no window
// manager), with no variable steering SDL or the game (only
// SDL_AUDIODRIVER=dummy, as there is no sound device here). The window is put
// at (0, 0) with the size measured, and that it lies there, wholly on the
// screen, is checked before anything is counted. A frame counts only when
// its picture reached the window (the kit's present statistics), not for
// each flip. Over five seconds after a warm-up:
//
//   - the idle title and the largest stage in play at 800x600, 1920x1080 and
//     3840x2160: frames shown per second against the 60 the loop is paced
//     at, CPU of the game's process as a share of one core (and that of the
//     X server beside it); for the stage also the 99th percentile of the
//     frame cost and the peak resident memory;
//   - the heaviest screens standing idle at 800x600: the result of a cleared
//     stage, the failed stage's MISS screen, the data screen's monster list;
//   - start-up to the first title frame shown in the window (median of
//     several runs) on the default path, with HOSHI_SOFTWARE_RENDER=1, and
//     with the graphics driver asked in a child process as the default path
//     does on a machine with a graphics device;
//   - resident memory and threads at the title, default against
//     HOSHI_SOFTWARE_RENDER=1;
//   - the title with the texture path forced (what a player with a graphics
//     device gets; here on the CPU rasteriser) at 800x600 and 1920x1080.
//
// The notes name the way each kind of run put the picture on the window.
//
// Usage: bench_game [game folder]   (default: the build's game folder)
//
//        bench_game --stage-entries [count] [game folder]
// plays count stages one after the other (default 300), each entered from the
// home menus, drawn for a few frames and left again, and prints the resident
// memory and the backend's handle tables after a warm-up and at the end: what
// a long session of play leaves behind.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "frame/title_scene.h"
#include "home/home_scene.h"
#include "platform/sdl/sdl_internal.h"
#include "stage/stage_scene.h"

#if defined(BENCH_X11)
#include "bench/game/window_place.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kBudgetMs = 16;
constexpr int kLargestRow = 19;
constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 900;
constexpr double kIdleSeconds = 10.0;
constexpr int kStartupRuns = 15;
constexpr int kDefaultEntries = 300;
constexpr int kChildSeconds = 120;  // a child that hangs is ended
// The X-window runs.
constexpr double kWindowWarmupMs = 1500;   // after the window lies where it should
constexpr double kWindowPlaceWaitMs = 5000;
constexpr double kWindowMeasureMs = 5000;
constexpr int kWindowChildSeconds = 60;
constexpr int kWindowStartupRuns = 7;      // of each way, taking turns
constexpr int kXServerSeconds = 600;       // the virtual screen ends by then whatever happens
constexpr int kScreenW = 3840, kScreenH = 2160;

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double cpu_ms() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

// A "Name: value" line of /proc/self/status (-1 when missing).
long self_status(const char* name) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            value = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

long resident_kb() { return self_status("VmRSS"); }

// ---- The child: one run of the game with a measuring task ----------------------

enum Task {
    kTaskNone,
    kTaskStartup,
    kTaskIdle,
    kTaskStage,
    kTaskEntries,
    kTaskWindowStartup,
    kTaskWindowTitle,
    kTaskWindowStage,
    kTaskWindowResult,
    kTaskWindowMiss,
    kTaskWindowMonsters,
};

struct TaskName {
    const char* name;
    Task task;
};
constexpr TaskName kTasks[] = {
    {"startup", kTaskStartup},
    {"idle", kTaskIdle},
    {"stage", kTaskStage},
    {"entries", kTaskEntries},
    {"window-startup", kTaskWindowStartup},
    {"window-title", kTaskWindowTitle},
    {"window-stage", kTaskWindowStage},
    {"window-result", kTaskWindowResult},
    {"window-miss", kTaskWindowMiss},
    {"window-monsters", kTaskWindowMonsters},
};

Task g_task = kTaskNone;
FILE* g_out = nullptr;
bool g_title_drawn = false;
bool g_done = false;
double g_idle_wall0 = 0, g_idle_cpu0 = 0;
StageScene* g_stage = nullptr;
HomeScene* g_home = nullptr;
double g_clear_at = 0;
std::vector<double> g_frame_ms;
int g_stage_frames = 0;
int g_effect_frames = 0;  // measured frames with a battle effect or text running
// The flip just made: whether it put a picture in the window, and whether
// the title had been drawn into that picture.
bool g_flip_shown = false;
bool g_flip_had_title = false;
bool g_screen_prepared = false;  // the end screen or list of a window run asked for

constexpr int kEntryWarmup = 20;  // entries before the first reading: caches fill
constexpr int kFramesPerEntry = 4;
constexpr int kEntryReadings = 5;  // after the warm-up, then at each fifth of the run
int g_entries_wanted = 300;
int g_entries = 0;

// How an X-window child starts the game: as a player does, with
// HOSHI_SOFTWARE_RENDER=1, with the graphics driver asked even without a
// graphics device, or with the texture path taken whatever the machine offers.
enum WindowWay : char { kWayDefault = 'd', kWaySoftware = 's', kWayProbe = 'p', kWayTexture = 't' };

// An X-window run: the size wanted, the X server's process (0: unknown) and
// where the run stands.
struct WindowRun {
    int want_w = 0, want_h = 0;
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

// One reading: resident memory and the handle tables (slots / live).
void print_reading() {
    SdlTableSizes t = sdl_table_sizes();
    std::fprintf(g_out, "%d %ld %zu %zu %zu %zu %zu %zu %zu\n", g_entries, resident_kb(), t.image_slots, t.images_live,
                 t.font_slots, t.fonts_live, t.sound_slots, t.sounds_live, t.cached_texts);
}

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

// Where the window lies on the screen. Asked of the X server itself where
// the bench is built with Xlib; else what SDL last heard of it.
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
    SDL_GetWindowPosition(g_sdl.window, &g.x, &g.y);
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

void finish() {
    g_done = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Keeps the stage busy: a cell opened every half second (attacks, combos,
// finds, monsters coming and falling), a level-up text now and then, and the
// heroine kept alive, so that effects run through the measured frames.
void drive_stage(StageScene* s) {
    int cells = s->width * s->height;
    int centre = (s->height / 2) * s->width + s->width / 2;
    if (!s->bombs_placed) {
        place_bombs(s, centre);
        open_cell(s, centre);
    } else if (g_stage_frames % 30 == 0 && s->open_count < cells - s->bombs - 40) {
        for (int i = (g_stage_frames * 7919) % cells, n = 0; n < cells; ++n, i = (i + 1) % cells) {
            if (s->cells[i] == kCellClosed && s->flags[i] == 0) {
                open_cell(s, i);
                break;
            }
        }
    }
    if (g_stage_frames % 90 == 0 && s->level_up_frame == 0) s->level_up_frame = 1;
    // Scroll across the window so that every part of the board is drawn.
    if (g_stage_frames % 45 == 0) {
        s->scroll_column = (s->scroll_column + 3) % (s->width - kWindowColumns + 1);
        s->scroll_row = (s->scroll_row + 2) % (s->height - kWindowRows + 1);
    }
    s->battle->player.current_hp = s->battle->player.hp;
    ++g_stage_frames;
}

// One flip of an X-window run, once the screen to measure is reached: the
// window is put at (0, 0) with its size, and once it lies there it is warmed
// up; then the frames shown, the flips, their cost and the CPU of five
// seconds are counted.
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
        if (t - run.asked_at >= 1000) {  // asked again now and then, should a request be lost
            run.asked_at = t;
            SDL_SetWindowSize(g_sdl.window, run.want_w, run.want_h);
            SDL_SetWindowPosition(g_sdl.window, 0, 0);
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
    const StageScene* s = g_scene == kSceneStage ? g_stage : nullptr;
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

bool title_running() { return g_scene == kSceneTitle && g_scene_phase == kPhaseRun && g_title_drawn; }

bool stage_running() { return g_scene == kSceneStage && g_scene_phase == kPhaseRun && g_stage; }

// Enters the largest stage from the title as "初めから" would.
bool enter_largest_stage() {
    if (title_running()) {
        reset_save_data(g_save);
        g_stage_index = kLargestRow;
        g_play_mode = kModeNormal;
        g_next_scene = kSceneStage;
        g_scene_phase = kPhaseDestroy;
        return true;
    }
    return false;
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

void after_flip() {
    if (g_done) return;
    switch (g_task) {
        case kTaskStartup:
            if (g_flip_had_title && g_flip_shown) {
                std::fprintf(g_out, "%.3f\n", now_ms());
                finish();
            }
            break;
        case kTaskWindowStartup:
            if (g_flip_had_title && g_flip_shown) {
                std::fprintf(g_out, "t=%.3f texture=%d|%s\n", now_ms(), present_uses_texture() ? 1 : 0,
                             present_path_description().c_str());
                finish();
            }
            break;
        case kTaskIdle:
            if (!g_title_drawn) break;
            if (g_idle_wall0 == 0) {
                g_idle_wall0 = now_ms();
                g_idle_cpu0 = cpu_ms();
            } else if (now_ms() - g_idle_wall0 >= kIdleSeconds * 1000) {
                std::fprintf(g_out, "%.3f %.3f\n", now_ms() - g_idle_wall0, cpu_ms() - g_idle_cpu0);
                finish();
            }
            break;
        case kTaskStage:
            if (!enter_largest_stage() && stage_running()) {
                if (g_clear_at > 0 && g_stage_frames > kWarmupFrames) {
                    g_frame_ms.push_back(now_ms() - g_clear_at);
                    const StageScene* s = g_stage;
                    if (s->player_attack_frame || s->monster_attack_frame || s->defeat_frame || s->appear_frame ||
                        s->level_up_frame || s->combo_text_frame || s->drop_flight_frame)
                        ++g_effect_frames;
                }
                drive_stage(g_stage);
                if (static_cast<int>(g_frame_ms.size()) >= kMeasuredFrames) {
                    rusage ru;
                    getrusage(RUSAGE_SELF, &ru);
                    std::sort(g_frame_ms.begin(), g_frame_ms.end());
                    double median = g_frame_ms[g_frame_ms.size() / 2];
                    double p99 = g_frame_ms[g_frame_ms.size() * 99 / 100];
                    std::fprintf(g_out, "%.4f %.4f %ld %d %d %d %d\n", median, p99, ru.ru_maxrss, g_stage->width,
                                 g_stage->height, g_stage->phase, g_effect_frames * 100 / kMeasuredFrames);
                    finish();
                }
            }
            break;
        case kTaskEntries:
            if (title_running()) {
                reset_save_data(g_save);
                g_next_scene = kSceneHome;
                g_scene_phase = kPhaseDestroy;
            } else if (g_scene == kSceneHome && g_scene_phase == kPhaseRun) {
                // Back in the home menus after a stage (or first arrived).
                int played = g_entries - kEntryWarmup;
                int step = std::max(1, g_entries_wanted / kEntryReadings);
                if (played >= 0 && (played % step == 0 || played == g_entries_wanted)) print_reading();
                if (played == g_entries_wanted) {
                    finish();
                    break;
                }
                g_stage_index = g_entries % 20;
                g_play_mode = kModeNormal;
                g_next_scene = kSceneStage;
                g_scene_phase = kPhaseDestroy;
                g_stage_frames = 0;
                ++g_entries;
            } else if (stage_running()) {
                // A few frames of play: the first opens the board (a monster
                // comes, its face is loaded), the others draw it.
                if (g_stage_frames == 0) {
                    place_bombs(g_stage, 0);
                    open_cell(g_stage, 0);
                }
                if (++g_stage_frames >= kFramesPerEntry) {
                    g_next_scene = kSceneHome;
                    g_scene_phase = kPhaseDestroy;
                }
            }
            break;
        case kTaskWindowTitle:
            if (title_running()) window_run_flip();
            break;
        case kTaskWindowStage:
            if (!enter_largest_stage() && stage_running()) {
                drive_stage(g_stage);
                window_run_flip();
            }
            break;
        case kTaskWindowMiss:
        case kTaskWindowResult:
            if (!enter_largest_stage() && stage_running()) {
                StageScene* s = g_stage;
                if (!g_screen_prepared) {
                    g_screen_prepared = true;
                    if (g_task == kTaskWindowMiss)
                        prepare_miss(s);
                    else
                        prepare_clear(s);
                } else if (g_task == kTaskWindowMiss ? s->phase == kStageFailed && s->sub_step == 1
                                                     : s->phase == kStageResult && s->sub_step == 1) {
                    window_run_flip();
                }
            }
            break;
        case kTaskWindowMonsters:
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
        default:
            break;
    }
}

}  // namespace

// The scene machine's calls, wrapped by the link (see CMakeLists.txt).
extern "C" {
int __real__Z11screen_flipv();
int __real__Z12clear_screenPKv(const void* rect);
void __real__Z16title_scene_drawP10TitleScene(TitleScene* scene);
StageScene* __real__Z18stage_scene_createP10StageScenei(StageScene* scene, int row);
void __real__Z19stage_scene_destroyP10StageScene(StageScene* scene);
HomeScene* __real__Z17home_scene_createP9HomeScene(HomeScene* scene);
void __real__Z18home_scene_destroyP9HomeScene(HomeScene* scene);

int __wrap__Z11screen_flipv() {
    long long shown = present_stats().frames_shown;
    g_flip_had_title = g_title_drawn;
    int r = __real__Z11screen_flipv();
    g_flip_shown = present_stats().frames_shown > shown;
    after_flip();
    return r;
}

int __wrap__Z12clear_screenPKv(const void* rect) {
    g_clear_at = now_ms();
    return __real__Z12clear_screenPKv(rect);
}

void __wrap__Z16title_scene_drawP10TitleScene(TitleScene* scene) {
    __real__Z16title_scene_drawP10TitleScene(scene);
    g_title_drawn = true;
}

StageScene* __wrap__Z18stage_scene_createP10StageScenei(StageScene* scene, int row) {
    g_stage = __real__Z18stage_scene_createP10StageScenei(scene, row);
    return g_stage;
}

void __wrap__Z19stage_scene_destroyP10StageScene(StageScene* scene) {
    if (scene == g_stage) g_stage = nullptr;
    __real__Z19stage_scene_destroyP10StageScene(scene);
}

HomeScene* __wrap__Z17home_scene_createP9HomeScene(HomeScene* scene) {
    g_home = __real__Z17home_scene_createP9HomeScene(scene);
    return g_home;
}

void __wrap__Z18home_scene_destroyP9HomeScene(HomeScene* scene) {
    if (scene == g_home) g_home = nullptr;
    __real__Z18home_scene_destroyP9HomeScene(scene);
}
}

namespace {

// arg is the number of stage entries, or for an X-window run the window's
// size, the X server's process and the way to start as WxH,PID,WAY.
int run_child(const char* task, const char* folder, int fd, const char* arg) {
    for (const TaskName& t : kTasks) {
        if (std::strcmp(task, t.name) == 0) g_task = t.task;
    }
    if (g_task >= kTaskWindowStartup) {
        char way = 0;
        if (std::sscanf(arg, "%dx%d,%d,%c", &g_window.want_w, &g_window.want_h, &g_window.x_server, &way) != 4 ||
            g_window.want_w <= 0 || g_window.want_h <= 0)
            return 2;
        g_window.way = way;
        switch (way) {
            case kWayDefault: break;
            case kWaySoftware: setenv("HOSHI_SOFTWARE_RENDER", "1", 1); break;
            case kWayProbe: g_present_probe_always = true; break;
            case kWayTexture: g_present_force = PresentForce::kTexture; break;
            default: return 2;
        }
    } else if (std::atoi(arg) > 0) {
        g_entries_wanted = std::atoi(arg);
    }
    g_out = fdopen(fd, "w");
    if (g_task == kTaskNone || !g_out || chdir(folder) != 0) return 2;
    int r = game_main();
    std::fclose(g_out);
    return r == 0 ? 0 : 1;
}

struct ChildResult {
    bool ok = false;
    double started_at = 0;
    std::string line;
};

// Starts this program again as a child running one task in a folder; the
// child is ended when it runs past its time limit.
ChildResult run_task(const char* self, const char* task, const std::string& folder, const std::string& arg,
                     int limit_s = kChildSeconds) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    result.started_at = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        alarm(static_cast<unsigned>(limit_s));
        execl(self, self, "--child", task, folder.c_str(), fd.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.line.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.line.empty();
    return result;
}

ChildResult run_task(const char* self, const char* task, const std::string& folder, int count = 0) {
    return run_task(self, task, folder, std::to_string(count));
}

// A folder holding the game's data in one of its two forms and an empty
// savedata folder.
std::string make_folder(const fs::path& root, const std::string& game, bool archive) {
    fs::path dir = root / (archive ? "archive" : "plain");
    fs::create_directories(dir / "savedata");
    if (archive) {
        fs::copy_file(fs::path(game) / "data.pkd", dir / "data.pkd");
    } else {
        fs::copy(fs::path(game) / "data", dir / "data", fs::copy_options::recursive);
    }
    return dir.string();
}

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- The table -------------------------------------------------------------------------

constexpr int kFigureWidth = 56, kValueWidth = 34, kTargetWidth = 14, kMetWidth = 6;

void print_row(const std::string& figure, const std::string& value, const std::string& target,
               const std::string& met) {
    std::printf("| %-*s | %-*s | %-*s | %-*s |\n", kFigureWidth, figure.c_str(), kValueWidth, value.c_str(),
                kTargetWidth, target.c_str(), kMetWidth, met.c_str());
}

void row(const std::string& figure, const std::string& value, const char* target, bool met) {
    print_row(figure, value, target, met ? "met" : "MISSED");
}

// A figure without a goal.
void info_row(const std::string& figure, const std::string& value) { print_row(figure, value, "-", ""); }

void failed_row(const std::string& figure, const std::string& why) { print_row(figure, why, "", "FAILED"); }

std::string fmt(const char* f, double a, double b = 0, double c = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// ---- The X-window figures ------------------------------------------------------------

// The path of a program on the PATH, empty when it is not there.
std::string find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        std::string file = dir + "/" + name;
        if (access(file.c_str(), X_OK) == 0 && fs::is_regular_file(file)) return file;
        at = end + 1;
    }
    return "";
}

// A process whose parent is the given one (0 when none is found).
int child_of(pid_t parent) {
    DIR* d = opendir("/proc");
    if (!d) return 0;
    int found = 0;
    while (dirent* e = readdir(d)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        char path[64], buf[512];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        const char* p = std::strrchr(buf, ')');
        int ppid = 0;
        if (p && std::sscanf(p + 1, " %*c %d", &ppid) == 1 && ppid == parent) {
            found = pid;
            break;
        }
    }
    closedir(d);
    return found;
}

// A virtual X screen of the bench's own. It runs under coreutils' timeout, so
// it ends after kXServerSeconds whatever happens; it is ended at the end of
// the run, and by the kernel (through timeout) should the bench die first.
class XServer {
public:
    ~XServer() { stop(); }

    bool start(const std::string& xvfb, const fs::path& log, std::string* why) {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = "no pipe for its display number";
            return false;
        }
        pid_t bench = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != bench) _exit(127);
            close(fds[0]);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
                close(out);
            }
            std::string fd = std::to_string(fds[1]);
            std::string limit = std::to_string(kXServerSeconds);
            std::string screen = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
            execlp("timeout", "timeout", "-k", "5", limit.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen",
                   "0", screen.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            *why = "fork failed";
            return false;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        double until = now_ms() + 10000;
        while (number.find('\n') == std::string::npos && now_ms() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) {
            stop();
            *why = "Xvfb ended or gave no display number within 10 s";
            if (FILE* f = std::fopen(log.c_str(), "r")) {
                char line[200];
                if (std::fgets(line, sizeof line, f)) {
                    line[std::strcspn(line, "\n")] = 0;
                    *why += std::string(" (it said: ") + line + ")";
                }
                std::fclose(f);
            }
            return false;
        }
        display = std::atoi(number.c_str());
        server_pid = child_of(pid_);
        return true;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);  // timeout passes it on to the server
        int status = 0;
        double until = now_ms() + 5000;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (now_ms() > until) {
                if (server_pid > 0) kill(server_pid, SIGKILL);
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(20000);
        }
        pid_ = -1;
    }

    int display = -1;
    int server_pid = 0;  // the server itself, below timeout (0: not found)

private:
    pid_t pid_ = -1;
};

// A child's report: name=value fields, then after '|' the present path in words.
struct Report {
    bool ok = false;
    std::map<std::string, double> field;
    std::string path;

    bool has(const char* name) const { return field.count(name) != 0; }
    double get(const char* name) const {
        auto it = field.find(name);
        return it == field.end() ? -1 : it->second;
    }
    int num(const char* name) const { return static_cast<int>(get(name)); }
};

Report parse_report(const ChildResult& r) {
    Report rep;
    if (!r.ok) return rep;
    size_t bar = r.line.find('|');
    if (bar == std::string::npos) return rep;
    std::string fields = r.line.substr(0, bar);
    rep.path = r.line.substr(bar + 1);
    while (!rep.path.empty() && (rep.path.back() == '\n' || rep.path.back() == '\r')) rep.path.pop_back();
    size_t at = 0;
    while (at < fields.size()) {
        size_t end = fields.find(' ', at);
        if (end == std::string::npos) end = fields.size();
        std::string token = fields.substr(at, end - at);
        size_t eq = token.find('=');
        if (eq != std::string::npos) rep.field[token.substr(0, eq)] = std::atof(token.c_str() + eq + 1);
        at = end + 1;
    }
    rep.ok = true;
    return rep;
}

const char* way_name(char way) {
    switch (way) {
        case kWaySoftware: return "HOSHI_SOFTWARE_RENDER=1";
        case kWayProbe: return "graphics driver asked";
        case kWayTexture: return "texture path forced";
        default: return "default";
    }
}

// The runs and what they found, for the rows and the notes.
class WindowBench {
public:
    WindowBench(const char* self, const std::string& folder, int x_server, std::vector<std::string>* notes)
        : self_(self), folder_(folder), x_server_(x_server), notes_(notes) {}

    // One measured run of a screen; gives its report, or one with ok false
    // (and a FAILED row printed) when the run failed.
    Report measure(const char* task, int w, int h, char way, const std::string& label) {
        std::string arg = std::to_string(w) + "x" + std::to_string(h) + "," + std::to_string(x_server_) + "," + way;
        Report r = parse_report(run_task(self_, task, folder_, arg, kWindowChildSeconds));
        if (!r.ok) {
            failed_row(label, "run failed");
            ++failures;
            return r;
        }
        note_path(way, label, r.path);
        if (r.has("error")) {
            failed_row(label, fmt("window at %.0f,%.0f", r.get("x"), r.get("y")) +
                                  fmt(" %.0fx%.0f, not placed", r.get("w"), r.get("h")));
            notes_->push_back(label + ": the window did not lie at (0, 0) with its size within 5 s (screen " +
                              std::to_string(r.num("screen_w")) + "x" + std::to_string(r.num("screen_h")) + ")");
            ++failures;
            r.ok = false;
            return r;
        }
        if (r.num("w") != w || r.num("h") != h || r.num("x") != 0 || r.num("y") != 0 || r.num("pw") != w ||
            r.num("ph") != h)
            notes_->push_back(label + fmt(": at the end the window lay at %.0f,%.0f", r.get("x"), r.get("y")) +
                              fmt(" with %.0fx%.0f", r.get("w"), r.get("h")) +
                              fmt(" (%.0fx%.0f pixels)", r.get("pw"), r.get("ph")));
        if (r.num("not_shown") > 0)
            notes_->push_back(label + ": " + std::to_string(r.num("not_shown")) + " of " +
                              std::to_string(r.num("flips")) + " flips put no picture in the window");
        if (!r.num("from_x")) geometry_from_sdl_ = true;
        if (way == kWayTexture && !r.num("texture"))
            notes_->push_back(label + ": the texture path was asked for but not taken");
        return r;
    }

    // The frames-shown and CPU rows of a run; cpu_goal < 0 shows the CPU
    // without a goal.
    void rate_rows(const std::string& label, const Report& r, double cpu_goal, const char* cpu_target) {
        double wall = r.get("wall");
        double fps = r.get("shown") * 1000.0 / wall;
        row(label + ": fps / 60", fmt("%.3f (%.1f fps)", fps / 60, fps), ">= 0.98", fps / 60 >= 0.98);
        double cpu = r.get("cpu") / wall;
        std::string value = fmt("%.3f", cpu);
        if (r.get("xcpu") >= 0) value += fmt(" (X server %.3f)", r.get("xcpu") / wall);
        if (cpu_goal >= 0)
            row(label + ": CPU / core", value, cpu_target, cpu < cpu_goal);
        else
            info_row(label + ": CPU / core", value);
    }

    // Start-up to the first title frame shown in the window, the ways taking
    // turns so that none gains from the order.
    void startup_rows() {
        const char ways[] = {kWayDefault, kWaySoftware, kWayProbe};
        std::map<char, std::vector<double>> times;
        std::string arg_base = "800x600," + std::to_string(x_server_) + ",";
        for (char way : ways) run_task(self_, "window-startup", folder_, arg_base + way, kWindowChildSeconds);
        for (int i = 0; i < kWindowStartupRuns; ++i) {
            for (char way : ways) {
                ChildResult c = run_task(self_, "window-startup", folder_, arg_base + way, kWindowChildSeconds);
                Report r = parse_report(c);
                if (!r.ok || !r.has("t")) continue;
                times[way].push_back(r.get("t") - c.started_at);
                note_path(way, "start-up", r.path);
            }
        }
        auto complete = [&](char way) { return times[way].size() == static_cast<size_t>(kWindowStartupRuns); };
        std::string runs = fmt("median of %.0f", kWindowStartupRuns);
        double d = median_of(times[kWayDefault]), s = median_of(times[kWaySoftware]), p = median_of(times[kWayProbe]);
        const char* startup = "X window: start-up to the first title frame shown";
        const char* against_sw = "X window: start-up, default / HOSHI_SOFTWARE_RENDER=1";
        const char* probed = "X window: start-up, graphics driver asked in a child";
        if (!complete(kWayDefault)) {
            failed_row(startup, "runs failed");
            ++failures;
            return;
        }
        info_row(startup, fmt("%.1f ms (", d) + runs + ")");
        if (complete(kWaySoftware)) {
            row(against_sw, fmt("%.1f / %.1f ms = %.2f x", d, s, d / s), "<= 1.25 x", d / s <= 1.25);
        } else {
            failed_row(against_sw, "runs failed");
            ++failures;
        }
        if (complete(kWayProbe)) {
            info_row(probed, fmt("%.1f ms = %.2f x default", p, p / d));
        } else {
            failed_row(probed, "runs failed");
            ++failures;
        }
    }

    // The present path of each way, with the runs that took it.
    void path_notes() {
        for (const auto& [key, labels] : paths_) {
            std::string line = std::string("present path, ") + way_name(key.first) + ": " + key.second + "  [";
            for (size_t i = 0; i < labels.size(); ++i) line += (i ? "; " : "") + labels[i];
            notes_->push_back(line + "]");
        }
        if (geometry_from_sdl_)
            notes_->push_back("X window: the window's place was taken from SDL, not asked of the X server (the "
                              "bench was built without Xlib)");
    }

    int failures = 0;

private:
    void note_path(char way, std::string label, const std::string& path) {
        const std::string prefix = "X window ";
        if (label.compare(0, prefix.size(), prefix) == 0) label.erase(0, prefix.size());
        auto& labels = paths_[{way, path}];
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }

    const char* self_;
    std::string folder_;
    int x_server_;
    std::vector<std::string>* notes_;
    std::map<std::pair<char, std::string>, std::vector<std::string>> paths_;
    bool geometry_from_sdl_ = false;
};

// The game as a player starts it, in a real X window. Prints table rows and
// adds notes for below the table; gives the number of runs that failed.
int window_figures(const char* self, const std::string& folder, const fs::path& root,
                   std::vector<std::string>* notes) {
    std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) {
        notes->push_back("X-window figures skipped: Xvfb is not on the PATH (Debian's package xvfb brings it)");
        return 0;
    }
    XServer x;
    std::string why;
    if (!x.start(xvfb, root / "xvfb.log", &why)) {
        failed_row("X window", "no virtual screen");
        notes->push_back("X-window figures not made: " + why);
        return 1;
    }
    // The default path: nothing chooses SDL's video or render driver or the
    // game's software drawing. There is no sound device here, so the sound
    // stays on SDL's dummy driver.
    for (const char* v : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "SDL_RENDER_VSYNC",
                          "HOSHI_SOFTWARE_RENDER", "WAYLAND_DISPLAY"})
        unsetenv(v);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DISPLAY", (":" + std::to_string(x.display)).c_str(), 1);
    notes->push_back("X window: Xvfb :" + std::to_string(x.display) + " (" + std::to_string(kScreenW) + "x" +
                     std::to_string(kScreenH) +
                     "x24, no window manager); the game started with SDL_VIDEODRIVER, SDL_RENDER_DRIVER and "
                     "HOSHI_SOFTWARE_RENDER unset, SDL_AUDIODRIVER=dummy as there is no sound device here; the "
                     "window put at (0, 0) with the size measured, checked before counting; fps counts the frames "
                     "whose picture reached the window, over 5 s after a warm-up of 1.5 s");
    if (x.server_pid == 0) notes->push_back("X window: the X server's process was not found, its CPU is not given");

    WindowBench bench(self, folder, x.server_pid, notes);
    bench.startup_rows();

    // The title and the stage in play at three sizes; the title at 800x600
    // also with HOSHI_SOFTWARE_RENDER=1 for memory and threads.
    struct Size {
        int w, h;
    };
    Report title_default;
    for (Size size : {Size{800, 600}, Size{1920, 1080}, Size{3840, 2160}}) {
        std::string at = "X window " + std::to_string(size.w) + "x" + std::to_string(size.h);
        Report title = bench.measure("window-title", size.w, size.h, kWayDefault, at + ", title");
        if (title.ok) {
            bool small = size.w == 800;
            bool full_hd = size.w == 1920;
            bench.rate_rows(at + ", title", title, small ? 0.10 : full_hd ? 0.25 : -1,
                            small ? "< 0.10" : "< 0.25");
            if (small) title_default = title;
        }
        Report stage = bench.measure("window-stage", size.w, size.h, kWayDefault, at + ", stage");
        if (!stage.ok) continue;
        if (stage.num("phase") != kStagePlaying) {
            failed_row(at + ", stage", "the stage ended early");
            ++bench.failures;
            continue;
        }
        std::string label = at + ", stage " + std::to_string(stage.num("board_w")) + "x" +
                            std::to_string(stage.num("board_h"));
        bench.rate_rows(label, stage, size.w == 800 ? 0.25 : -1, "< 0.25");
        double p99 = stage.get("p99");
        std::string cost = fmt("%.2f ms = %.1f %% of 16 ms", p99, p99 * 100 / kBudgetMs);
        if (size.w == 800)
            row(label + ": frame cost, 99th pct", cost, "< 25 %", p99 * 100 / kBudgetMs < 25);
        else
            info_row(label + ": frame cost, 99th pct", cost);
        double peak = stage.get("maxrss") / 1024.0;
        row(label + ": peak resident memory", fmt("%.1f MB", peak), "< 150 MB", peak < 150);
    }

    // Memory and threads at the title against HOSHI_SOFTWARE_RENDER=1.
    Report title_sw = bench.measure("window-title", 800, 600, kWaySoftware, "X window 800x600, title, SW");
    if (title_default.ok && title_sw.ok) {
        double d = title_default.get("rss") / 1024.0, s = title_sw.get("rss") / 1024.0;
        row("X window 800x600, title: memory, default / SW", fmt("%.1f / %.1f MB (%+.1f)", d, s, d - s),
            "within 10 MB", d - s <= 10 && s - d <= 10);
        int td = title_default.num("threads"), ts = title_sw.num("threads");
        row("X window 800x600, title: threads, default / SW", std::to_string(td) + " / " + std::to_string(ts),
            "same +-2", td - ts <= 2 && ts - td <= 2);
        double fps = title_sw.get("shown") * 1000.0 / title_sw.get("wall");
        notes->push_back(fmt("X window 800x600, title with HOSHI_SOFTWARE_RENDER=1: %.3f fps / 60, CPU %.3f / core",
                             fps / 60, title_sw.get("cpu") / title_sw.get("wall")));
    }

    // The heaviest screens standing idle, at the game's own size.
    struct Screen {
        const char* task;
        const char* name;
    };
    for (Screen s : {Screen{"window-result", "result of a cleared stage"}, Screen{"window-miss", "MISS"},
                     Screen{"window-monsters", "monster list"}}) {
        std::string label = std::string("X window 800x600, ") + s.name;
        Report r = bench.measure(s.task, 800, 600, kWayDefault, label);
        if (r.ok) bench.rate_rows(label, r, 0.10, "< 0.10");
    }

    // The texture path, as a player with a graphics device gets it.
    for (Size size : {Size{800, 600}, Size{1920, 1080}}) {
        std::string label =
            "X window " + std::to_string(size.w) + "x" + std::to_string(size.h) + ", title, texture forced";
        Report r = bench.measure("window-title", size.w, size.h, kWayTexture, label);
        if (r.ok) bench.rate_rows(label, r, -1, "");
    }

    bench.path_notes();
    notes->push_back("X window: the stage is the largest of the stage table, cells opened and effects running; the "
                     "result and MISS screens are those of that stage (every free cell opened, or a bomb), the "
                     "monster list shows every monster as met; frame cost p99 is over the ~300 frames of the 5 s");
    return bench.failures;
}

// Plays count stage entries in one process and prints where memory and the
// handle tables stood after the warm-up and at points along the run.
int stage_entries(const char* self, const std::string& folder, int count) {
    ChildResult r = run_task(self, "entries", folder, std::to_string(count), 3600);
    struct Reading {
        int entries;
        long rss_kb;
        size_t image_slots, images_live, font_slots, fonts_live, sound_slots, sounds_live, texts;
    };
    std::vector<Reading> at;
    const char* p = r.line.c_str();
    Reading x;
    int used = 0;
    while (std::sscanf(p, "%d %ld %zu %zu %zu %zu %zu %zu %zu%n", &x.entries, &x.rss_kb, &x.image_slots,
                       &x.images_live, &x.font_slots, &x.fonts_live, &x.sound_slots, &x.sounds_live, &x.texts,
                       &used) == 9) {
        at.push_back(x);
        p += used;
    }
    if (!r.ok || at.size() < 2 || at.back().entries != kEntryWarmup + count) {
        std::printf("stage entries run failed\n");
        return 1;
    }
    std::printf("%d stage entries after %d to warm up; each entered from the home menus, %d frames played, left\n",
                count, kEntryWarmup, kFramesPerEntry);
    std::printf("| %-13s | %-15s | %-16s | %-13s | %-13s | %-14s |\n", "stage entries", "resident memory",
                "image slots", "font slots", "sound slots", "rendered texts");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(15, '-').c_str(), std::string(17, '-').c_str(),
                std::string(18, '-').c_str(), std::string(15, '-').c_str(), std::string(15, '-').c_str(),
                std::string(16, '-').c_str());
    auto slots = [](size_t all, size_t live) { return std::to_string(all) + " (" + std::to_string(live) + " live)"; };
    for (const Reading& e : at) {
        std::printf("| %-13d | %-15s | %-16s | %-13s | %-13s | %-14zu |\n", e.entries,
                    fmt("%.1f MB", e.rss_kb / 1024.0).c_str(), slots(e.image_slots, e.images_live).c_str(),
                    slots(e.font_slots, e.fonts_live).c_str(), slots(e.sound_slots, e.sounds_live).c_str(), e.texts);
    }
    std::printf("resident memory from entry %d to entry %d: %+.2f MB\n", at.front().entries, at.back().entries,
                (at.back().rss_kb - at.front().rss_kb) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
        return run_child(argv[2], argv[3], std::atoi(argv[4]), argv[5]);

    bool entries_mode = argc > 1 && std::strcmp(argv[1], "--stage-entries") == 0;
    int entries = kDefaultEntries;
    int arg = 1;
    if (entries_mode) {
        ++arg;
        if (argc > arg && std::isdigit(static_cast<unsigned char>(argv[arg][0]))) entries = std::atoi(argv[arg++]);
        if (entries <= 0) entries = kDefaultEntries;
    }
    std::string game = argc > arg ? argv[arg] : GAME_DIR;
    if (!fs::exists(fs::path(game) / "data.pkd") || !fs::exists(fs::path(game) / "data")) {
        std::fprintf(stderr, "bench_game: %s holds no data.pkd and data folder\n", game.c_str());
        return 1;
    }
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = 0;

    fs::path root = fs::temp_directory_path() / ("hoshikuzu-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string archive = make_folder(root, game, true);
    std::string plain = make_folder(root, game, false);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOSHI_SOFTWARE_RENDER", "1", 1);

    if (entries_mode) {
        int r = stage_entries(self, archive, entries);
        fs::remove_all(root);
        return r;
    }

    int failures = 0;
    print_row("figure", "measured", "target", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(kFigureWidth + 2, '-').c_str(),
                std::string(kValueWidth + 2, '-').c_str(), std::string(kTargetWidth + 2, '-').c_str(),
                std::string(kMetWidth + 2, '-').c_str());

    // Frame cost and memory on the largest board.
    ChildResult stage = run_task(self, "stage", archive);
    double median = 0, p99 = 0;
    long rss_kb = 0;
    int w = 0, h = 0, phase = -1, effects = 0;
    if (stage.ok &&
        std::sscanf(stage.line.c_str(), "%lf %lf %ld %d %d %d %d", &median, &p99, &rss_kb, &w, &h, &phase,
                    &effects) == 7 &&
        phase == kStagePlaying) {
        char label[96];
        std::snprintf(label, sizeof label, "frame cost, median (%dx%d board, effects %d%%)", w, h, effects);
        row(label, fmt("%.2f ms = %.1f %% of 16 ms", median, median * 100 / kBudgetMs), "< 10 %",
            median * 100 / kBudgetMs < 10);
        row("frame cost, 99th percentile", fmt("%.2f ms = %.1f %% of 16 ms", p99, p99 * 100 / kBudgetMs), "< 25 %",
            p99 * 100 / kBudgetMs < 25);
        row("peak resident memory during the stage", fmt("%.1f MB", rss_kb / 1024.0), "< 150 MB",
            rss_kb / 1024.0 < 150);
    } else {
        failed_row("stage", "run failed");
        ++failures;
    }

    // Idle CPU of the paced title loop.
    ChildResult idle = run_task(self, "idle", archive);
    double wall = 0, cpu = 0;
    if (idle.ok && std::sscanf(idle.line.c_str(), "%lf %lf", &wall, &cpu) == 2 && wall > 0) {
        row("CPU of the paced loop, title idle for 10 s", fmt("%.1f %% of one core", cpu * 100 / wall), "< 10 %",
            cpu * 100 / wall < 10);
    } else {
        failed_row("title idle", "run failed");
        ++failures;
    }

    // Start-up, the two forms taking turns so that neither gains from order.
    std::vector<double> from_archive, from_plain;
    run_task(self, "startup", archive);  // warms the file cache for both
    run_task(self, "startup", plain);
    for (int i = 0; i < kStartupRuns; ++i) {
        for (int form = 0; form < 2; ++form) {
            ChildResult r = run_task(self, "startup", form == 0 ? archive : plain);
            double shown = 0;
            if (r.ok && std::sscanf(r.line.c_str(), "%lf", &shown) == 1)
                (form == 0 ? from_archive : from_plain).push_back(shown - r.started_at);
        }
    }
    if (from_archive.size() == kStartupRuns && from_plain.size() == kStartupRuns) {
        double a = median_of(from_archive), p = median_of(from_plain);
        row("start-up to the first title frame, data.pkd", fmt("%.1f ms (median of %.0f)", a, kStartupRuns),
            "< 300 ms", a < 300);
        row("start-up to the first title frame, data/", fmt("%.1f ms (median of %.0f)", p, kStartupRuns), "< 300 ms",
            p < 300);
        row("start-up, archive against plain", fmt("%.2f x", a / p), "<= 1.2 x", a / p <= 1.2);
    } else {
        failed_row("start-up", "runs failed");
        ++failures;
    }

    // The game as a player starts it, in a real X window.
    std::vector<std::string> notes;
    failures += window_figures(self, archive, root, &notes);
    for (const std::string& n : notes) std::printf("%s\n", n.c_str());

    fs::remove_all(root);
    return failures == 0 ? 0 : 1;
}
