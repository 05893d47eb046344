// The game's figures, each measured in a fresh process of the real game with
// the real SDL backend (the dummy video driver and the software renderer, so
// every frame is drawn into an off-screen picture), printed as one table:
//
//   - frame cost on the largest board of the stage table with the battle's
//     effects running: median and 99th percentile, as a share of the 16 ms
//     frame budget (from the clear of the back buffer to the end of its
//     present);
//   - CPU used by the paced loop while the title idles for ten seconds;
//   - start-up, from the process's start to the first presented title frame,
//     from data.pkd and from the plain data folder, and their ratio;
//   - peak resident memory while that stage runs.
//
// Then, when Xvfb is on the PATH, the game as a player starts it: a real X
// window on a virtual screen of the bench's own, with no variable steering
// SDL's video or render driver (only SDL_AUDIODRIVER=dummy, as there is no
// sound device here). For the idle title and for that stage in play, each in
// an 800x600 window and in one of 1920x1080, five seconds after a warm-up:
//
//   - frames presented per second, against the 60 the loop is paced at;
//   - CPU of the game's process as a share of one core, and that of the X
//     server beside it;
//   - which way SDL puts the picture on the window.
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
#include "frame/title_scene.h"
#include "platform/sdl/sdl_internal.h"
#include "stage/stage_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBudgetMs = 16;
constexpr int kLargestRow = 19;
constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 900;
constexpr double kIdleSeconds = 10.0;
constexpr int kStartupRuns = 15;
constexpr int kDefaultEntries = 300;
// The X-window runs.
constexpr double kWindowWarmupMs = 1500;   // after the window has its size
constexpr double kWindowResizeWaitMs = 5000;
constexpr double kWindowMeasureMs = 5000;
constexpr int kWindowChildSeconds = 60;    // a game child that hangs is ended
constexpr int kXServerSeconds = 300;       // and so is the virtual screen
constexpr int kScreenW = 1920, kScreenH = 1080;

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

// ---- The child: one run of the game with a measuring task ----------------------

enum Task { kTaskNone, kTaskStartup, kTaskIdle, kTaskStage, kTaskEntries, kTaskWindowTitle, kTaskWindowStage };

Task g_task = kTaskNone;
FILE* g_out = nullptr;
bool g_title_drawn = false;
bool g_done = false;
double g_idle_wall0 = 0, g_idle_cpu0 = 0;
StageScene* g_stage = nullptr;
double g_clear_at = 0;
std::vector<double> g_frame_ms;
int g_stage_frames = 0;
int g_effect_frames = 0;  // measured frames with a battle effect or text running

constexpr int kEntryWarmup = 20;  // entries before the first reading: caches fill
constexpr int kFramesPerEntry = 4;
constexpr int kEntryReadings = 5;  // after the warm-up, then at each fifth of the run
int g_entries_wanted = 300;
int g_entries = 0;

// An X-window run: the size wanted, the X server's process (0: unknown) and
// where the run stands.
struct WindowRun {
    int want_w = 0, want_h = 0;
    int x_server = 0;
    double ready_at = 0;    // the scene to measure first presented
    double sized_at = 0;    // the window first seen at its size
    double start_ms = 0, start_cpu = 0, start_x_cpu = 0;
    int frames = -1;        // flips since the start; -1 before it
};
WindowRun g_window;

long resident_kb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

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

// How the kit brings the picture onto the window: through a texture of a
// renderer on graphics hardware (with the GL driver's name), or through the
// window's own surface.
std::string present_path(SDL_Window* w) {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string s = driver ? driver : "?";
    if (!w) return s + ", no window";
    SDL_RendererInfo info{};
    if (!g_sdl.presenter || SDL_GetRendererInfo(g_sdl.presenter, &info) != 0) return s + ", window surface";
    s += std::string(", texture scaled by the ") + (info.name ? info.name : "?") + " renderer";
    std::string gl = current_gl_renderer_name();
    if (!gl.empty()) s += " (GL: " + gl + ")";
    return s;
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

// One flip of an X-window run, once the scene to measure is presented: the
// window is given its size, warmed up, then the flips and the CPU of five
// seconds are counted.
void window_run_flip() {
    WindowRun& run = g_window;
    double t = now_ms();
    if (run.ready_at == 0) {
        run.ready_at = t;
        int w = 0, h = 0;
        SDL_GetWindowSize(g_sdl.window, &w, &h);
        if (w != run.want_w || h != run.want_h) SDL_SetWindowSize(g_sdl.window, run.want_w, run.want_h);
        return;
    }
    if (run.frames < 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(g_sdl.window, &w, &h);
        if (run.sized_at == 0 && ((w == run.want_w && h == run.want_h) || t - run.ready_at >= kWindowResizeWaitMs))
            run.sized_at = t;  // (a size that never takes is measured as it is, and reported)
        if (run.sized_at == 0 || t - run.sized_at < kWindowWarmupMs) return;
        run.start_ms = t;
        run.start_cpu = cpu_ms();
        run.start_x_cpu = process_cpu_ms(run.x_server);
        run.frames = 0;
        return;
    }
    ++run.frames;
    if (t - run.start_ms < kWindowMeasureMs) return;
    double cpu = cpu_ms() - run.start_cpu;
    double x_end = process_cpu_ms(run.x_server);
    double x_cpu = run.start_x_cpu >= 0 && x_end >= 0 ? x_end - run.start_x_cpu : -1;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(g_sdl.window, &w, &h);
    SDL_GetWindowSizeInPixels(g_sdl.window, &pw, &ph);
    int board_w = g_stage ? g_stage->width : 0, board_h = g_stage ? g_stage->height : 0;
    int phase = g_stage ? g_stage->phase : -1;
    std::fprintf(g_out, "%d %.3f %.3f %.3f %d %d %d %d %d %d %d|%s\n", run.frames, t - run.start_ms, cpu, x_cpu, w, h,
                 pw, ph, board_w, board_h, phase, present_path(g_sdl.window).c_str());
    finish();
}

// Enters the largest stage from the title as "初めから" would.
bool enter_largest_stage() {
    if (g_scene == kSceneTitle && g_scene_phase == kPhaseRun && g_title_drawn) {
        reset_save_data(g_save);
        g_stage_index = kLargestRow;
        g_play_mode = kModeNormal;
        g_next_scene = kSceneStage;
        g_scene_phase = kPhaseDestroy;
        return true;
    }
    return false;
}

void after_flip() {
    if (g_done) return;
    switch (g_task) {
        case kTaskStartup:
            if (g_title_drawn) {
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
            if (!enter_largest_stage() && g_scene == kSceneStage && g_scene_phase == kPhaseRun && g_stage) {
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
            if (g_scene == kSceneTitle && g_scene_phase == kPhaseRun && g_title_drawn) {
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
            } else if (g_scene == kSceneStage && g_scene_phase == kPhaseRun && g_stage) {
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
            if (g_scene == kSceneTitle && g_scene_phase == kPhaseRun && g_title_drawn) window_run_flip();
            break;
        case kTaskWindowStage:
            if (!enter_largest_stage() && g_scene == kSceneStage && g_scene_phase == kPhaseRun && g_stage) {
                drive_stage(g_stage);
                window_run_flip();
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

int __wrap__Z11screen_flipv() {
    int r = __real__Z11screen_flipv();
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
}

namespace {

// count is the number of stage entries, or for an X-window run the window's
// size and the X server's process as WxH,PID.
int run_child(const char* task, const char* folder, int fd, const char* count) {
    g_task = std::strcmp(task, "startup") == 0        ? kTaskStartup
             : std::strcmp(task, "idle") == 0         ? kTaskIdle
             : std::strcmp(task, "stage") == 0        ? kTaskStage
             : std::strcmp(task, "entries") == 0      ? kTaskEntries
             : std::strcmp(task, "window-title") == 0 ? kTaskWindowTitle
             : std::strcmp(task, "window-stage") == 0 ? kTaskWindowStage
                                                      : kTaskNone;
    if (g_task == kTaskWindowTitle || g_task == kTaskWindowStage) {
        if (std::sscanf(count, "%dx%d,%d", &g_window.want_w, &g_window.want_h, &g_window.x_server) != 3 ||
            g_window.want_w <= 0 || g_window.want_h <= 0)
            return 2;
    } else if (std::atoi(count) > 0) {
        g_entries_wanted = std::atoi(count);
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

// Starts this program again as a child running one task in a folder; a child
// given a time limit is ended when it runs past it.
ChildResult run_task(const char* self, const char* task, const std::string& folder, const std::string& count,
                     int limit_s = 0) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    result.started_at = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        if (limit_s > 0) alarm(static_cast<unsigned>(limit_s));
        execl(self, self, "--child", task, folder.c_str(), fd.c_str(), count.c_str(), static_cast<char*>(nullptr));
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

void row(const char* figure, const std::string& value, const char* target, bool met) {
    std::printf("| %-46s | %-24s | %-12s | %-6s |\n", figure, value.c_str(), target, met ? "met" : "MISSED");
}

// A figure without a goal.
void info_row(const char* figure, const std::string& value) {
    std::printf("| %-46s | %-24s | %-12s | %-6s |\n", figure, value.c_str(), "-", "");
}

std::string fmt(const char* f, double a, double b = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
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

// The idle title and the largest stage in play, each in an 800x600 window and
// in one filling the screen, on the path a player gets. Prints table rows and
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
        std::printf("| X window: no virtual screen%52s|\n", "");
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
                     "x24, no window manager), the game started with SDL_VIDEODRIVER, SDL_RENDER_DRIVER and "
                     "HOSHI_SOFTWARE_RENDER unset; SDL_AUDIODRIVER=dummy, as there is no sound device here");
    if (x.server_pid == 0) notes->push_back("X window: the X server's process was not found, its CPU is not given");

    int failures = 0;
    struct Size {
        int w, h;
        bool goals;  // the CPU goals hold for the game's own window size
    };
    for (Size size : {Size{800, 600, true}, Size{kScreenW, kScreenH, false}}) {
        for (bool stage : {false, true}) {
            std::string arg = std::to_string(size.w) + "x" + std::to_string(size.h) + "," +
                              std::to_string(x.server_pid);
            ChildResult r = run_task(self, stage ? "window-stage" : "window-title", folder, arg, kWindowChildSeconds);
            int frames = 0, w = 0, h = 0, pw = 0, ph = 0, bw = 0, bh = 0, phase = -1, used = 0;
            double wall = 0, cpu = 0, x_cpu = -1;
            bool parsed = r.ok && std::sscanf(r.line.c_str(), "%d %lf %lf %lf %d %d %d %d %d %d %d|%n", &frames,
                                              &wall, &cpu, &x_cpu, &w, &h, &pw, &ph, &bw, &bh, &phase, &used) == 11 &&
                          used > 0 && wall > 0;
            char what[64];
            std::snprintf(what, sizeof what, "X window %dx%d, %s", size.w, size.h,
                          stage ? "stage in play" : "title idle");
            if (!parsed || (stage && phase != kStagePlaying)) {
                std::printf("| %-46s | %-24s | %-12s | %-6s |\n", what, "run failed", "", "");
                ++failures;
                continue;
            }
            std::string path = r.line.substr(static_cast<size_t>(used));
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
            char label[96];
            if (stage)
                std::snprintf(label, sizeof label, "X window %dx%d, stage %dx%d: fps / 60", w, h, bw, bh);
            else
                std::snprintf(label, sizeof label, "X window %dx%d, title: fps / 60", w, h);
            double fps = frames * 1000.0 / wall;
            row(label, fmt("%.3f (%.1f fps)", fps / 60, fps), ">= 0.98", fps / 60 >= 0.98 && w == size.w && h == size.h);
            if (stage)
                std::snprintf(label, sizeof label, "X window %dx%d, stage %dx%d: CPU / core", w, h, bw, bh);
            else
                std::snprintf(label, sizeof label, "X window %dx%d, title: CPU / core", w, h);
            std::string value = fmt("%.3f", cpu / wall);
            if (x_cpu >= 0) value += fmt(" (X server %.3f)", x_cpu / wall);
            double goal = stage ? 0.25 : 0.10;
            if (size.goals)
                row(label, value, stage ? "< 0.25" : "< 0.10", cpu / wall < goal);
            else
                info_row(label, value);
            notes->push_back(std::string("present path, ") + (what + 9) + ": " + path);
            if (w != size.w || h != size.h || pw != w || ph != h)
                notes->push_back(std::string(what) + ": the window measured " + std::to_string(w) + "x" +
                                 std::to_string(h) + " (" + std::to_string(pw) + "x" + std::to_string(ph) +
                                 " pixels)");
        }
    }
    return failures;
}

// Plays count stage entries in one process and prints where memory and the
// handle tables stood after the warm-up and at points along the run.
int stage_entries(const char* self, const std::string& folder, int count) {
    ChildResult r = run_task(self, "entries", folder, count);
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
    std::printf("| %-46s | %-24s | %-12s | %-6s |\n", "figure", "measured", "target", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(26, '-').c_str(),
                std::string(14, '-').c_str(), std::string(8, '-').c_str());

    // Frame cost and memory on the largest board.
    ChildResult stage = run_task(self, "stage", archive);
    double median = 0, p99 = 0;
    long rss_kb = 0;
    int w = 0, h = 0, phase = -1, effects = 0;
    if (stage.ok &&
        std::sscanf(stage.line.c_str(), "%lf %lf %ld %d %d %d %d", &median, &p99, &rss_kb, &w, &h, &phase,
                    &effects) == 7 &&
        phase == kStagePlaying) {
        char label[64];
        std::snprintf(label, sizeof label, "frame cost, median (%dx%d board, effects %d%%)", w, h, effects);
        row(label, fmt("%.2f ms = %.1f %% of 16 ms", median, median * 100 / kBudgetMs), "< 10 %",
            median * 100 / kBudgetMs < 10);
        row("frame cost, 99th percentile", fmt("%.2f ms = %.1f %% of 16 ms", p99, p99 * 100 / kBudgetMs), "< 25 %",
            p99 * 100 / kBudgetMs < 25);
        row("peak resident memory during the stage", fmt("%.1f MB", rss_kb / 1024.0), "< 150 MB",
            rss_kb / 1024.0 < 150);
    } else {
        std::printf("| stage run failed%63s|\n", "");
        ++failures;
    }

    // Idle CPU of the paced title loop.
    ChildResult idle = run_task(self, "idle", archive);
    double wall = 0, cpu = 0;
    if (idle.ok && std::sscanf(idle.line.c_str(), "%lf %lf", &wall, &cpu) == 2 && wall > 0) {
        row("CPU of the paced loop, title idle for 10 s", fmt("%.1f %% of one core", cpu * 100 / wall), "< 10 %",
            cpu * 100 / wall < 10);
    } else {
        std::printf("| idle run failed%64s|\n", "");
        ++failures;
    }

    // Start-up, the two forms taking turns so that neither gains from order.
    std::vector<double> from_archive, from_plain;
    run_task(self, "startup", archive);  // warms the file cache for both
    run_task(self, "startup", plain);
    for (int i = 0; i < kStartupRuns; ++i) {
        for (int form = 0; form < 2; ++form) {
            ChildResult r = run_task(self, "startup", form == 0 ? archive : plain);
            double presented = 0;
            if (r.ok && std::sscanf(r.line.c_str(), "%lf", &presented) == 1)
                (form == 0 ? from_archive : from_plain).push_back(presented - r.started_at);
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
        std::printf("| start-up runs failed%59s|\n", "");
        ++failures;
    }

    // The game as a player starts it, in a real X window.
    std::vector<std::string> notes;
    failures += window_figures(self, archive, root, &notes);
    for (const std::string& n : notes) std::printf("%s\n", n.c_str());

    fs::remove_all(root);
    return failures == 0 ? 0 : 1;
}
