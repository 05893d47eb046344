// The game as a player starts it, in a real window, for bench_game's table.
//
// An X window on a 3840x2160 virtual screen of the bench's own (Xvfb, no
// window manager), with no variable steering SDL or the game (only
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
// Then, when weston is on the PATH, a Wayland window: weston's x11 backend
// on the same virtual screen (drawing with pixman, see Compositor), and the
// game started with DISPLAY unset and only WAYLAND_DISPLAY (and
// XDG_RUNTIME_DIR) set, as in a Wayland session without XWayland. There the
// picture always goes through SDL's renderer, whose OpenGL runs on the CPU
// without a graphics device. A compositor's client is not told where its
// window lies: the window's size, which the compositor gives, is checked
// before counting. Frames are counted as in the X window. Each of weston's
// two shells in turn, named in the rows:
//
//   - the kiosk shell, showing the game's window over the whole output: an
//     800x600 output, then a 1920x1080 one where the window is fullscreen;
//   - the desktop shell, as a desktop player meets it: a 1920x1080 output
//     with the shell's panel, the 800x600 window placed by the shell with
//     the title bar that the game's decorations plugin draws, then the same
//     window made fullscreen (as weston's Super+Shift+F makes it).
//
// With each shell:
//
//   - start-up to the first title frame shown (median of several runs);
//   - in the 800x600 window: the title and the largest stage in play (frames
//     shown, CPU of the game and of weston, the stage's frame cost), resident
//     memory and threads at the title, the stage's peak resident memory, and
//     resident memory back in the home menus after twenty stages played;
//   - fullscreen at 1920x1080: the title and the stage as in the 800x600
//     window.
//
// The notes name the way each kind of run put the picture on the window.
//
// This file is the bench's side: the servers, the child runs and the rows.
// What a run does inside the game's process is in window_reporter.cpp.
#include "bench/game/window_runs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/game/bench_game.h"
#include "bench/game/window_reporter.h"
#include "stage/stage_scene.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// The X-window runs.
constexpr int kWindowChildSeconds = 60;
constexpr int kWindowStartupRuns = 7;      // of each way, taking turns
constexpr int kXServerSeconds = 900;       // the virtual screen ends by then whatever happens
constexpr int kScreenW = 3840, kScreenH = 2160;
// The Wayland-window runs.
constexpr int kCompositorStartMs = 20000;  // for weston's socket to appear
constexpr int kStagesChildSeconds = 180;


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

// A program of the bench's own beside the game (a virtual screen, a
// compositor). It runs under coreutils' timeout, so it ends after its time
// limit whatever happens; it is ended when no longer needed, and by the
// kernel (through timeout) should the bench die first.
class Helper {
public:
    ~Helper() { stop(); }

    // Starts args (args[0] a path) with its output in log, the variables of
    // env ("NAME=value", or "NAME" to unset it) changed for it alone, and
    // keep_fd (when not -1) left open for it.
    bool start(const std::vector<std::string>& args, const fs::path& log, const std::vector<std::string>& env,
               int keep_fd, int limit_s) {
        pid_t bench = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != bench) _exit(127);
            if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
                close(out);
            }
            for (const std::string& e : env) {
                size_t eq = e.find('=');
                if (eq == std::string::npos)
                    unsetenv(e.c_str());
                else
                    setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
            }
            std::string limit = std::to_string(limit_s);
            std::vector<const char*> argv = {"timeout", "-k", "5", limit.c_str()};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execvp("timeout", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        return pid_ > 0;
    }

    // Whether timeout (and so the program) still runs.
    bool running() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        program_ = 0;
        return false;
    }

    // The program itself, below timeout (0 while not found).
    int program() {
        if (program_ == 0 && pid_ > 0) program_ = child_of(pid_);
        return program_;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);  // timeout passes it on to the program
        int status = 0;
        double until = now_ms() + 5000;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (now_ms() > until) {
                if (program_ > 0) kill(program_, SIGKILL);
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(20000);
        }
        pid_ = -1;
        program_ = 0;
    }

private:
    pid_t pid_ = -1;
    int program_ = 0;
};

// The first line a helper wrote to its log, as " (it said: ...)", or "".
std::string first_log_line(const fs::path& log) {
    std::string said;
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char line[200];
        if (std::fgets(line, sizeof line, f)) {
            line[std::strcspn(line, "\n")] = 0;
            said = std::string(" (it said: ") + line + ")";
        }
        std::fclose(f);
    }
    return said;
}

// A virtual X screen of the bench's own, ending after kXServerSeconds
// whatever happens.
class XServer {
public:
    bool start(const std::string& xvfb, const fs::path& log, std::string* why) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            *why = "no pipe for its display number";
            return false;
        }
        std::string screen = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
        bool started = helper_.start({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                      "-nolisten", "tcp"},
                                     log, {}, fds[1], kXServerSeconds);
        close(fds[1]);
        if (!started) {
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
            helper_.stop();
            *why = "Xvfb ended or gave no display number within 10 s" + first_log_line(log);
            return false;
        }
        display = std::atoi(number.c_str());
        server_pid = helper_.program();
        return true;
    }

    int display = -1;
    int server_pid = 0;  // the server itself, below timeout (0: not found)

private:
    Helper helper_;
};

// A Wayland compositor of the bench's own: weston's x11 backend, its output a
// window of the given size on the virtual X screen, with the given shell: the
// kiosk shell shows the one client's window over the whole output, the
// desktop shell draws its panel and places the window itself, leaving its
// title bar to the client. It draws with pixman: with
// its OpenGL renderer (llvmpipe here) each of its frames reaches the virtual
// screen through a slow copy that keeps the Xvfb busy and, at 1920x1080,
// holds the game back to its own pace, which a player's compositor does not.
class Compositor {
public:
    bool start(const std::string& weston, const char* shell, int x_display, int w, int h, const fs::path& runtime,
               const std::string& socket, const fs::path& log, std::string* why) {
        fs::remove(runtime / socket);
        bool started = helper_.start({weston, "--backend=x11-backend.so", "--use-pixman",
                                      std::string("--shell=") + shell, "--idle-time=0", "--socket=" + socket,
                                      "--width=" + std::to_string(w), "--height=" + std::to_string(h)},
                                     log,
                                     {"DISPLAY=:" + std::to_string(x_display), "XDG_RUNTIME_DIR=" + runtime.string(),
                                      "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
                                     -1, kXServerSeconds);
        if (!started) {
            *why = "fork failed";
            return false;
        }
        // It takes clients once its socket is there.
        double until = now_ms() + kCompositorStartMs;
        while (!fs::exists(runtime / socket) && helper_.running() && now_ms() < until) usleep(20000);
        if (!fs::exists(runtime / socket)) {
            helper_.stop();
            *why = "weston ended or made no socket within " + std::to_string(kCompositorStartMs / 1000) + " s" +
                   first_log_line(log);
            return false;
        }
        pid = helper_.program();
        return true;
    }

    void stop() { helper_.stop(); }

    int pid = 0;  // weston itself, below timeout (0: not found)

private:
    Helper helper_;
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

// The runs and what they found, for the rows and the notes. The display
// server (the X server, or the compositor of a Wayland window) is named in
// the CPU rows after the game; its runs' labels start with prefix.
class WindowBench {
public:
    WindowBench(const char* self, const std::string& folder, int x_server, std::vector<std::string>* notes,
                const std::string& server_name = "X server", const std::string& prefix = "X window ")
        : self_(self),
          folder_(folder),
          x_server_(x_server),
          notes_(notes),
          server_name_(server_name),
          prefix_(prefix) {}

    // The display server's process for the runs from now on, and whether
    // the window is to be made fullscreen in them.
    void set_server(int pid, bool fullscreen = false) {
        x_server_ = pid;
        fullscreen_ = fullscreen;
    }

    // One measured run of a screen; gives its report, or one with ok false
    // (and a FAILED row printed) when the run failed.
    Report measure(const char* task, int w, int h, char way, const std::string& label,
                   int limit_s = kWindowChildSeconds) {
        std::string arg = std::to_string(w) + "x" + std::to_string(h) + "," + std::to_string(x_server_) + "," + way;
        if (fullscreen_) arg += ",f";
        Report r = parse_report(run_task(self_, task, folder_, arg, limit_s));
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
        if (!r.num("from_x") && prefix_ == "X window ") geometry_from_sdl_ = true;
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
        if (r.get("xcpu") >= 0) value += " (" + server_name_ + fmt(" %.3f)", r.get("xcpu") / wall);
        if (cpu_goal >= 0)
            row(label + ": CPU / core", value, cpu_target, cpu < cpu_goal);
        else
            info_row(label + ": CPU / core", value);
    }

    // Start-up to the first title frame shown in the window: the default
    // path, HOSHI_SOFTWARE_RENDER=1 and the graphics driver asked.
    void startup_rows() {
        std::map<char, std::vector<double>> times = startup_times({kWayDefault, kWaySoftware, kWayProbe});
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
        startup_default_ms = d;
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

    // Start-up on the default path alone, its median against that of another
    // window (against_ms > 0) named by against.
    void startup_row(const std::string& label, double against_ms, const char* against) {
        std::vector<double> times = startup_times({kWayDefault})[kWayDefault];
        if (times.size() != static_cast<size_t>(kWindowStartupRuns)) {
            failed_row(label, "runs failed");
            ++failures;
            return;
        }
        double d = median_of(times);
        std::string value = fmt("%.1f ms (median of %.0f)", d, kWindowStartupRuns);
        if (against_ms > 0) value += fmt(" = %.2f x ", d / against_ms) + against;
        info_row(label, value);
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
    double startup_default_ms = 0;  // the median of startup_rows' default path

private:
    // Start-up to the first title frame shown in an 800x600 window, of each
    // way: one run of each to warm the file cache, then kWindowStartupRuns of
    // each, the ways taking turns so that none gains from the order.
    std::map<char, std::vector<double>> startup_times(const std::vector<char>& ways) {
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
        return times;
    }

    void note_path(char way, std::string label, const std::string& path) {
        if (label.compare(0, prefix_.size(), prefix_) == 0) label.erase(0, prefix_.size());
        auto& labels = paths_[{way, path}];
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }

    const char* self_;
    std::string folder_;
    int x_server_;
    bool fullscreen_ = false;
    std::vector<std::string>* notes_;
    std::string server_name_;
    std::string prefix_;
    std::map<std::pair<char, std::string>, std::vector<std::string>> paths_;
    bool geometry_from_sdl_ = false;
};

// The game in a Wayland window: weston on the bench's virtual X screen, a
// compositor for each output, first with its kiosk shell showing the game's
// window over the whole output, then with its desktop shell as a desktop
// player meets it. Prints table rows and adds notes for below the table;
// gives the number of runs that failed. x_startup_ms is the X window's
// start-up on the default path (0: not known).
int wayland_figures(const char* self, const std::string& folder, const fs::path& root, int x_display,
                    double x_startup_ms, std::vector<std::string>* notes) {
    std::string weston = find_on_path("weston");
    if (weston.empty()) {
        notes->push_back("Wayland-window figures skipped: weston is not on the PATH (Debian's package weston "
                         "brings it)");
        return 0;
    }
    // The compositor's socket lies in a runtime folder that only its user may enter.
    fs::path runtime = root / "runtime";
    std::error_code error;
    fs::create_directories(runtime, error);
    chmod(runtime.c_str(), 0700);
    std::string socket = "hoshikuzu-bench-" + std::to_string(getpid());
    // The game sees no X display, only the compositor's socket.
    const char* display = std::getenv("DISPLAY");
    std::string x_display_name = display ? display : "";
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    notes->push_back("Wayland window: weston's x11 backend on the Xvfb above, drawing with pixman, a compositor for "
                     "each output; the game started with DISPLAY unset, WAYLAND_DISPLAY and XDG_RUNTIME_DIR set, "
                     "SDL_AUDIODRIVER=dummy; the window's size, which the compositor gives, checked before counting; "
                     "fps counts the frames whose picture reached the window, as in the X window; the CPU in "
                     "brackets is weston's (its output window on the Xvfb not counted)");
    notes->push_back("Wayland window, kiosk shell: outputs of 800x600 and then 1920x1080, the game's window over the "
                     "whole output (at 1920x1080 fullscreen)");
    notes->push_back("Wayland window, desktop shell: a 1920x1080 output with the shell's panel; the 800x600 window "
                     "placed by the shell, with the title bar of the decorations library's plugin; then the window "
                     "made fullscreen over the whole output, as weston's Super+Shift+F makes it (the CPU of the "
                     "shell's own client, which draws the panel and the background, not counted)");

    WindowBench bench(self, folder, 0, notes, "weston", "Wayland window ");
    // A compositor and what its runs measure: the game's window of w x h on
    // an output of out_w x out_h, made fullscreen by the bench's request
    // (ask_fullscreen) or by the shell itself; the start-up and the home menus
    // after stages are measured in the first window of each shell.
    struct Output {
        const char* shell;       // weston's module
        const char* shell_name;  // in the labels
        int out_w, out_h, w, h;
        bool ask_fullscreen, first;
        const char* name;
    };
    const Output outputs[] = {
        {"kiosk-shell.so", "kiosk shell", 800, 600, 800, 600, false, true, "800x600"},
        {"kiosk-shell.so", "kiosk shell", 1920, 1080, 1920, 1080, false, false, "1920x1080 fullscreen"},
        {"desktop-shell.so", "desktop shell", 1920, 1080, 800, 600, false, true, "800x600"},
        {"desktop-shell.so", "desktop shell", 1920, 1080, 1920, 1080, true, false, "1920x1080 fullscreen"},
    };
    for (const Output& out : outputs) {
        std::string shell = std::string(" (") + out.shell_name + ")";
        std::string at = std::string("Wayland window ") + out.name + shell;
        std::string log = std::string("weston-") + out.shell_name + "-" + out.name + ".log";
        std::replace(log.begin(), log.end(), ' ', '-');
        Compositor compositor;
        std::string why;
        if (!compositor.start(weston, out.shell, x_display, out.out_w, out.out_h, runtime, socket, root / log,
                              &why)) {
            failed_row(at, "no compositor");
            notes->push_back(at + ": figures not made: " + why);
            ++bench.failures;
            continue;
        }
        if (compositor.pid == 0) notes->push_back(at + ": weston's process was not found, its CPU is not given");
        bench.set_server(compositor.pid, out.ask_fullscreen);
        if (out.first) {
            bench.startup_row("Wayland window" + shell + ": start-up to the first title frame shown", x_startup_ms,
                              "X window");
        }
        Report title = bench.measure("window-title", out.w, out.h, kWayDefault, at + ", title");
        if (title.ok) {
            bench.rate_rows(at + ", title", title, -1, "");
            info_row(at + ", title: resident memory, threads",
                     fmt("%.1f MB, %.0f threads", title.get("rss") / 1024.0, title.get("threads")));
        }
        Report stage = bench.measure("window-stage", out.w, out.h, kWayDefault, at + ", stage");
        if (stage.ok && stage.num("phase") != kStagePlaying) {
            failed_row(at + ", stage", "the stage ended early");
            ++bench.failures;
        } else if (stage.ok) {
            std::string label = at + ", stage " + std::to_string(stage.num("board_w")) + "x" +
                                std::to_string(stage.num("board_h"));
            bench.rate_rows(label, stage, -1, "");
            double p99 = stage.get("p99");
            info_row(label + ": frame cost, 99th pct", fmt("%.2f ms = %.1f %% of 16 ms", p99, p99 * 100 / kBudgetMs));
            info_row(label + ": peak resident memory", fmt("%.1f MB", stage.get("maxrss") / 1024.0));
        }
        if (out.first) {
            std::string label = at + ", home after " + std::to_string(kStagesBeforeHome) + " stages";
            Report home = bench.measure("window-home-after-stages", out.w, out.h, kWayDefault, label,
                                        kStagesChildSeconds);
            if (home.ok) info_row(label + ": resident memory", fmt("%.1f MB", home.get("rss") / 1024.0));
        }
        compositor.stop();
    }
    bench.path_notes();
    notes->push_back("Wayland window: the stage is the largest of the stage table, as in the X window; the home "
                     "menus are measured after " + std::to_string(kStagesBeforeHome) +
                     " stages entered from them one after another (each stage of the table once, its first cell "
                     "opened, " + std::to_string(kFramesPerStage) + " frames played)");
    unsetenv("WAYLAND_DISPLAY");
    if (!x_display_name.empty()) setenv("DISPLAY", x_display_name.c_str(), 1);
    return bench.failures;
}

}  // namespace

// The game as a player starts it, in a real X window. Prints table rows and
// adds notes for below the table; gives the number of runs that failed. Then
// the game in a Wayland window.
int window_figures(const char* self, const std::string& folder, const fs::path& root,
                   std::vector<std::string>* notes) {
    std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) {
        notes->push_back("X-window figures skipped: Xvfb is not on the PATH (Debian's package xvfb brings it)");
        notes->push_back("Wayland-window figures skipped too: their compositor runs on the bench's Xvfb");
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
    return bench.failures + wayland_figures(self, folder, root, x.display, bench.startup_default_ms, notes);
}

}  // namespace bench
