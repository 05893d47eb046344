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
// Then, when Xvfb is on the PATH, the game as a player starts it, in a real
// X window on a virtual screen of the bench's own, and when weston is there
// too, in a Wayland window: frames shown, CPU, start-up, memory and threads,
// several sizes and screens (window_runs.cpp; the game's side of those runs in
// window_reporter.cpp).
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
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/game/bench_game.h"
#include "bench/game/window_reporter.h"
#include "bench/game/window_runs.h"
#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "frame/title_scene.h"
#include "home/home_scene.h"
#include "platform/sdl/sdl_internal.h"
#include "stage/stage_scene.h"
#include "tests/hooks/followed_stage.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

constexpr int kLargestRow = 19;
constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 900;
constexpr double kIdleSeconds = 10.0;
constexpr int kStartupRuns = 15;
constexpr int kDefaultEntries = 300;

}  // namespace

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

FILE* g_out = nullptr;
HomeScene* g_home = nullptr;
double g_clear_at = 0;
int g_stage_frames = 0;
int g_entries = 0;
bool g_flip_shown = false;
bool g_flip_had_title = false;

namespace {

enum Task {
    kTaskNone,
    kTaskStartup,
    kTaskIdle,
    kTaskStage,
    kTaskEntries,
    kTaskWindow,  // a run in a real window (window_reporter.cpp)
};

constexpr TaskName<Task> kTasks[] = {
    {"startup", kTaskStartup},
    {"idle", kTaskIdle},
    {"stage", kTaskStage},
    {"entries", kTaskEntries},
};

Task g_task = kTaskNone;
bool g_title_drawn = false;
bool g_done = false;
double g_idle_wall0 = 0, g_idle_cpu0 = 0;
std::vector<double> g_frame_ms;
int g_effect_frames = 0;  // measured frames with a battle effect or text running

constexpr int kEntryWarmup = 20;  // entries before the first reading: caches fill
constexpr int kFramesPerEntry = 4;
constexpr int kEntryReadings = 5;  // after the warm-up, then at each fifth of the run
int g_entries_wanted = 300;

// One reading: resident memory and the handle tables (slots / live).
void print_reading() {
    SdlTableSizes t = sdl_table_sizes();
    std::fprintf(g_out, "%d %ld %zu %zu %zu %zu %zu %zu %zu\n", g_entries, resident_kb(), t.image_slots, t.images_live,
                 t.font_slots, t.fonts_live, t.sound_slots, t.sounds_live, t.cached_texts);
}

}  // namespace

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

bool title_running() { return g_scene == kSceneTitle && g_scene_phase == kPhaseRun && g_title_drawn; }

bool stage_running() { return g_scene == kSceneStage && g_scene_phase == kPhaseRun && followed_stage(); }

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

bool stage_entries_at_home(int frames_per_entry) {
    if (title_running()) {
        reset_save_data(g_save);
        g_next_scene = kSceneHome;
        g_scene_phase = kPhaseDestroy;
    } else if (g_scene == kSceneHome && g_scene_phase == kPhaseRun) {
        return true;
    } else if (stage_running()) {
        // A few frames of play: the first opens the board (a monster comes,
        // its face is loaded), the others draw it.
        StageScene* s = followed_stage();
        if (g_stage_frames == 0) {
            place_bombs(s, 0);
            open_cell(s, 0);
        }
        if (++g_stage_frames >= frames_per_entry) {
            g_next_scene = kSceneHome;
            g_scene_phase = kPhaseDestroy;
        }
    }
    return false;
}

void enter_next_stage() {
    g_stage_index = g_entries % 20;
    g_play_mode = kModeNormal;
    g_next_scene = kSceneStage;
    g_scene_phase = kPhaseDestroy;
    g_stage_frames = 0;
    ++g_entries;
}

namespace {

void after_flip() {
    if (g_done) return;
    switch (g_task) {
        case kTaskStartup:
            if (g_flip_had_title && g_flip_shown) {
                std::fprintf(g_out, "%.3f\n", now_ms());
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
                    const StageScene* s = followed_stage();
                    if (s->player_attack_frame || s->monster_attack_frame || s->defeat_frame || s->appear_frame ||
                        s->level_up_frame || s->combo_text_frame || s->drop_flight_frame)
                        ++g_effect_frames;
                }
                StageScene* stage = followed_stage();
                drive_stage(stage);
                if (static_cast<int>(g_frame_ms.size()) >= kMeasuredFrames) {
                    rusage ru;
                    getrusage(RUSAGE_SELF, &ru);
                    std::sort(g_frame_ms.begin(), g_frame_ms.end());
                    double median = g_frame_ms[g_frame_ms.size() / 2];
                    double p99 = g_frame_ms[g_frame_ms.size() * 99 / 100];
                    std::fprintf(g_out, "%.4f %.4f %ld %d %d %d %d\n", median, p99, ru.ru_maxrss, stage->width,
                                 stage->height, stage->phase, g_effect_frames * 100 / kMeasuredFrames);
                    finish();
                }
            }
            break;
        case kTaskEntries:
            if (stage_entries_at_home(kFramesPerEntry)) {
                // Back in the home menus after a stage (or first arrived).
                int played = g_entries - kEntryWarmup;
                int step = std::max(1, g_entries_wanted / kEntryReadings);
                if (played >= 0 && (played % step == 0 || played == g_entries_wanted)) print_reading();
                if (played == g_entries_wanted) {
                    finish();
                    break;
                }
                enter_next_stage();
            }
            break;
        case kTaskWindow:
            window_child_flip();
            break;
        default:
            break;
    }
}

}  // namespace
}  // namespace bench

using namespace bench;

// The scene machine's calls, wrapped by the link (see CMakeLists.txt); the
// stage scene is followed by the shared hooks (tests/hooks/followed_stage.cpp).
extern "C" {
int __real__Z11screen_flipv();
int __real__Z12clear_screenPKv(const void* rect);
void __real__Z16title_scene_drawP10TitleScene(TitleScene* scene);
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

HomeScene* __wrap__Z17home_scene_createP9HomeScene(HomeScene* scene) {
    g_home = __real__Z17home_scene_createP9HomeScene(scene);
    return g_home;
}

void __wrap__Z18home_scene_destroyP9HomeScene(HomeScene* scene) {
    if (scene == g_home) g_home = nullptr;
    __real__Z18home_scene_destroyP9HomeScene(scene);
}
}

namespace bench {
namespace {

// arg is the number of stage entries, or for a window run the window's size,
// the display server's process and the way to start as WxH,PID,WAY[,f] (see
// window_reporter.h).
int run_child(const char* task, const char* folder, int fd, const char* arg) {
    g_task = task_named(kTasks, task, kTaskNone);
    int window = g_task == kTaskNone ? window_child_begin(task, arg) : 0;
    if (window < 0) return 2;
    if (window > 0) {
        g_task = kTaskWindow;
    } else if (std::atoi(arg) > 0) {
        g_entries_wanted = std::atoi(arg);
    }
    g_out = fdopen(fd, "w");
    if (g_task == kTaskNone || !g_out || chdir(folder) != 0) return 2;
    int r = game_main();
    std::fclose(g_out);
    return r == 0 ? 0 : 1;
}

}  // namespace

ChildResult run_task(const char* self, const char* task, const std::string& folder, const std::string& arg,
                     int limit_s) {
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

// A task whose argument is a count.
ChildResult run_task(const char* self, const char* task, const std::string& folder, int count = 0) {
    return run_task(self, task, folder, std::to_string(count));
}

namespace {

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

}  // namespace

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- The table -------------------------------------------------------------------------

namespace {

constexpr int kFigureWidth = 56, kValueWidth = 34, kTargetWidth = 14, kMetWidth = 6;

void print_row(const std::string& figure, const std::string& value, const std::string& target,
               const std::string& met) {
    std::printf("| %-*s | %-*s | %-*s | %-*s |\n", kFigureWidth, figure.c_str(), kValueWidth, value.c_str(),
                kTargetWidth, target.c_str(), kMetWidth, met.c_str());
}

}  // namespace

void row(const std::string& figure, const std::string& value, const char* target, bool met) {
    print_row(figure, value, target, met ? "met" : "MISSED");
}

void info_row(const std::string& figure, const std::string& value) { print_row(figure, value, "-", ""); }

void failed_row(const std::string& figure, const std::string& why) { print_row(figure, why, "", "FAILED"); }

std::string fmt(const char* f, double a, double b, double c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

namespace {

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
}  // namespace bench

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

    // The game as a player starts it, in a real X window, then in a Wayland one.
    std::vector<std::string> notes;
    failures += window_figures(self, archive, root, &notes);
    for (const std::string& n : notes) std::printf("%s\n", n.c_str());

    fs::remove_all(root);
    return failures == 0 ? 0 : 1;
}
