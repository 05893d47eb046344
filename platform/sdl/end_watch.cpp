// What ends the game from outside while it runs.
//
//  - SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, the terminal
//    closing) end the frame loop at its next pass, so the game shuts down as
//    when its window is closed: the settings are written, status 0.
//  - The display's server going away (the compositor ends, the X server
//    dies, the desktop logs out) ends the loop the same way, with one line on
//    stderr and status 1; the dead connection is never used again, so nothing
//    waits on it or loops on it at the end.
//
// A thread of its own waits, costing nothing, for either. When the loop
// cannot end because the game's thread is stuck in a call to the display (a
// compositor that no longer answers, a toolkit looping on a dead connection),
// the thread ends the process with one line and status 1, kGraceMs after the
// request or after the call began, whichever came later, and so it does
// kLastResortMs after the request whatever holds the game. Files are written
// atomically, so whatever was being written stays whole, and the system
// drops the lock with the process.
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdl_internal.h"

namespace {

constexpr long long kGraceMs = 2000;        // stuck in a call to the display
constexpr long long kLastResortMs = 10000;  // anything else, after an end was asked

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::atomic<int> g_signal{0};            // the first ending signal
std::atomic<bool> g_display_lost{false};
std::atomic<long long> g_end_since{0};   // when an end was asked or the display was lost
std::atomic<long long> g_call_since{0};  // when the game's thread entered a display call, 0 outside
std::atomic<bool> g_said{false};         // the one line is on stderr
std::atomic<bool> g_stop{false};
std::atomic<int> g_display_fd{-1};       // a duplicate of the display connection's descriptor
int g_forgotten_fd = -1;                 // the same, once the game closes the connection itself

int g_wake[2] = {-1, -1};
bool g_thread_up = false;
pthread_t g_thread;
int g_exit_status = 0;

// The lines, made before they are needed: the thread and the signal
// handler only write them.
char g_lost_line[512];
char g_stuck_line[256];       // stuck on the display
char g_last_resort_line[256];  // stuck anywhere else
const char kSecondSignalLine[] = "hoshikuzu-digger: a second request to end; the game ends at once\n";

// Writes a line unless one was written already: at most one reaches stderr.
void say_once(const char* line) {
    if (g_said.exchange(true)) return;
    ssize_t unused = write(2, line, std::strlen(line));
    (void)unused;
}

void wake_thread() {
    if (g_wake[1] < 0) return;
    char b = 1;
    ssize_t unused = write(g_wake[1], &b, 1);
    (void)unused;
}

void mark_ending() {
    long long expected = 0;
    g_end_since.compare_exchange_strong(expected, now_ms());
}

// The time is marked before the flag is raised: the watch thread, once it
// sees a flag, counts from that time.
void on_end_signal(int sig) {
    const int saved = errno;
    mark_ending();
    if (g_signal.exchange(sig) != 0) {
        say_once(kSecondSignalLine);
        _exit(1);
    }
    wake_thread();
    errno = saved;
}

// Whether the display's server has closed the connection.
bool connection_closed(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

void note_display_lost() {
    mark_ending();
    if (g_display_lost.exchange(true)) return;
    say_once(g_lost_line);
    wake_thread();
}

void* watch(void*) {
    // Until an end is asked or the display goes away.
    while (!g_stop.load()) {
        if (g_signal.load() || g_display_lost.load()) break;
        const int fd = g_display_fd.load();
        pollfd fds[2] = {{g_wake[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
        int n = poll(fds, fd >= 0 ? 2 : 1, -1);
        if (n < 0) continue;  // (a signal)
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (read(g_wake[0], buf, sizeof buf) > 0) {
            }
        }
        // (A connection the game is closing itself hangs up too.)
        if (fd >= 0 && (fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) && g_display_fd.load() == fd)
            note_display_lost();
    }
    // The game's thread ends the game; this one ends the process only when
    // that thread is stuck.
    while (!g_stop.load()) {
        const long long now = now_ms();
        const long long since = g_end_since.load();
        const long long call = g_call_since.load();
        long long left = since + kLastResortMs - now;
        if (call != 0) left = std::min(left, std::max(call, since) + kGraceMs - now);
        if (left <= 0) {
            say_once(call != 0 ? g_stuck_line : g_last_resort_line);
            _exit(1);
        }
        pollfd p{g_wake[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min(left, 100LL))) > 0) {
            char buf[64];
            while (read(g_wake[0], buf, sizeof buf) > 0) {
            }
        }
    }
    return nullptr;
}

// ---- The X display ------------------------------------------------------------------

// Xlib's own way with a lost connection is to print three lines and exit(),
// running the process's exit handlers under the other threads' feet. Where
// the library lets the exit handler return (libX11 1.7 and later), the
// connection is only marked dead and every later call on it returns at
// once; the game then ends as on any loss. Otherwise it ends here.
using XIOErrorHandler = int (*)(Display*);
using XIOErrorExitHandler = void (*)(Display*, void*);
using SetXIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
XIOErrorHandler g_x_handler_before = nullptr;
bool g_x_handler_set = false;

int on_x_io_error_ending(Display*) {
    note_display_lost();
    _exit(1);
}

int on_x_io_error_quiet(Display*) {
    note_display_lost();
    return 0;
}

void on_x_io_error_exit(Display*, void*) { note_display_lost(); }

void* x11_symbol(const char* name) { return display_library_symbol("libX11.so.6", name); }

int watch_x11(Display* display) {
    using SetExit = void (*)(Display*, XIOErrorExitHandler, void*);
    using Fd = int (*)(Display*);
    auto set_exit = reinterpret_cast<SetExit>(x11_symbol("XSetIOErrorExitHandler"));
    auto set = reinterpret_cast<SetXIOErrorHandler>(x11_symbol("XSetIOErrorHandler"));
    if (set_exit && set) {
        set(on_x_io_error_quiet);
        set_exit(display, on_x_io_error_exit, nullptr);
    } else if (set) {
        set(on_x_io_error_ending);
    }
    auto fd = reinterpret_cast<Fd>(x11_symbol("XConnectionNumber"));
    return fd ? fd(display) : -1;
}

int watch_wayland(struct wl_display* display) {
    using Fd = int (*)(struct wl_display*);
    auto fd = reinterpret_cast<Fd>(wayland_client_symbol("wl_display_get_fd"));
    return fd ? fd(display) : -1;
}

const char* env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

DisplayCall::DisplayCall() : outer_(g_call_since.load() != 0) {
    if (!outer_) g_call_since.store(now_ms());
}

DisplayCall::~DisplayCall() {
    if (!outer_) g_call_since.store(0);
}

void end_watch_start() {
    g_signal = 0;
    g_display_lost = false;
    g_end_since = 0;
    g_call_since = 0;
    g_said = false;
    g_stop = false;
    g_display_fd = -1;
    g_exit_status = 0;
    // Until the window exists, a lost connection can only be the X display's
    // (Xlib reports it; a Wayland display that goes away then fails the start).
    std::snprintf(g_lost_line, sizeof g_lost_line,
                  "hoshikuzu-digger: the connection to the X display %s was lost; the game ends\n",
                  env_or("DISPLAY", ""));
    std::snprintf(g_stuck_line, sizeof g_stuck_line,
                  "hoshikuzu-digger: the game did not end within %lld s of the request to end (its display does not "
                  "answer); it ends without finishing its shut-down\n",
                  kGraceMs / 1000);
    std::snprintf(g_last_resort_line, sizeof g_last_resort_line,
                  "hoshikuzu-digger: the game did not end within %lld s of the request to end; it ends without "
                  "finishing its shut-down\n",
                  kLastResortMs / 1000);
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    // SDL's own handlers would only post a quit event, which a game stuck on
    // its display never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) sigaction(sig, &sa, nullptr);
    if (auto set = reinterpret_cast<SetXIOErrorHandler>(x11_symbol("XSetIOErrorHandler"))) {
        g_x_handler_before = set(on_x_io_error_ending);
        g_x_handler_set = true;
    }
    if (g_wake[0] >= 0) {
        // The thread takes no signal of these: the game's thread takes them.
        sigset_t block, old;
        sigemptyset(&block);
        for (int sig : kEndSignals) sigaddset(&block, sig);
        pthread_sigmask(SIG_BLOCK, &block, &old);
        g_thread_up = pthread_create(&g_thread, nullptr, watch, nullptr) == 0;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}

void end_watch_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return;
    int fd = -1;
    std::string what;
    if (info.subsystem == SDL_SYSWM_X11) {
        fd = watch_x11(info.info.x11.display);
        what = std::string("the X display ") + env_or("DISPLAY", "");
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        fd = watch_wayland(info.info.wl.display);
        what = std::string("the Wayland display ") + env_or("WAYLAND_DISPLAY", "wayland-0");
    }
    if (fd < 0) return;
    std::snprintf(g_lost_line, sizeof g_lost_line, "hoshikuzu-digger: the connection to %s was lost; the game ends\n",
                  what.c_str());
    // A duplicate of its own: the thread never polls a number that SDL has
    // closed and the system has given to another file.
    int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (dup_fd < 0) return;
    g_display_fd = dup_fd;
    wake_thread();
}

bool end_watch_requested() {
    if (g_display_lost.load()) return true;
    if (connection_closed(g_display_fd.load())) {
        note_display_lost();
        return true;
    }
    return g_signal.load() != 0;
}

bool end_watch_display_lost() {
    if (!g_display_lost.load() && connection_closed(g_display_fd.load())) note_display_lost();
    return g_display_lost.load();
}

void end_watch_forget_display() {
    const int fd = g_display_fd.exchange(-1);
    if (fd >= 0) g_forgotten_fd = fd;
    wake_thread();
}

void end_watch_stop() {
    if (g_display_lost.load()) g_exit_status = 1;
    g_stop = true;
    wake_thread();
    if (g_thread_up) pthread_join(g_thread, nullptr);
    g_thread_up = false;
    if (g_x_handler_set && !g_display_lost.load()) {
        if (auto set = reinterpret_cast<SetXIOErrorHandler>(x11_symbol("XSetIOErrorHandler"))) set(g_x_handler_before);
    }
    g_x_handler_set = false;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndSignals) sigaction(sig, &sa, nullptr);
    for (int* fd : {&g_wake[0], &g_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    for (int fd : {g_display_fd.exchange(-1), g_forgotten_fd}) {
        if (fd >= 0) close(fd);
    }
    g_forgotten_fd = -1;
}

int end_watch_exit_status() { return g_exit_status; }
