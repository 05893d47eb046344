// What ends the game from outside while it runs.
//
//  - SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, the terminal
//    closing) end the frame loop at its next pass, so the game shuts down as
//    when its window is closed: the settings are written, status 0. Signals
//    that arrive together are one request: a terminal that closes sends
//    SIGHUP twice (the shell and the kernel), a session that is stopped
//    SIGTERM and then SIGHUP. Only a request made again a second or more
//    after the first (a second Ctrl+C) ends the game at once. A signal that
//    was ignored when the game started (nohup) stays ignored, and what was
//    found is put back at the end.
//  - SIGPIPE is ignored: a line written to a stderr whose reader has gone
//    must not end the game before it has written its settings.
//  - The display's server going away (the compositor ends, the X server
//    dies, the desktop logs out) ends the loop the same way, with one line on
//    stderr and status 1; the dead connection is never used again, so nothing
//    waits on it or loops on it at the end. A Wayland connection is watched
//    from its first moment (the game opens it and hands it to SDL): a display
//    that goes away while the game is still starting ends it at once, there
//    being nothing to write yet, before SDL goes on with the dead connection
//    (should SDL fault on it first, the fault ends the game the same way).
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "sdl_internal.h"

bool g_end_watch_thread_sees_display = true;
bool g_end_watch_without_x_exit_handler = false;

namespace {

constexpr long long kGraceMs = 2000;        // stuck in a call to the display
constexpr long long kLastResortMs = 10000;  // anything else, after an end was asked
constexpr long long kSameRequestMs = 1000;  // signals this close to the first are the same request
constexpr int kLastWordsMs = 250;           // for a compositor's error being read as it hangs up
constexpr long long kSayingMs = 1000;       // for the one line another thread is writing

std::atomic<int> g_signal{0};            // the first ending signal
std::atomic<long long> g_signal_at{0};   // and when it came
std::atomic<bool> g_display_lost{false};
std::atomic<long long> g_end_since{0};   // when an end was asked or the display was lost
std::atomic<long long> g_call_since{0};  // when the game's thread entered a display call, 0 outside
std::atomic<int> g_said{0};              // the one line: 0 not said, 1 being written, 2 written
std::atomic<bool> g_stop{false};
std::atomic<bool> g_starting{false};     // from the start of the watch until the game's window is up
std::atomic<int> g_display_fd{-1};       // a duplicate of the display connection's descriptor
std::atomic<void*> g_wl_display{nullptr};  // the Wayland connection, once the window exists
// Duplicates no longer watched, closed at the end (the thread may still be
// polling one when it is replaced).
int g_retired_fds[4] = {-1, -1, -1, -1};

int g_wake[2] = {-1, -1};
bool g_thread_up = false;
pthread_t g_thread;
int g_exit_status = 0;
void (*g_abrupt_end_writer)() = nullptr;

// What the signals were when the watch started, and whether it took them.
struct FoundSignal {
    int sig;
    struct sigaction found;
    bool taken;
};
FoundSignal g_found[] = {{SIGTERM, {}, false}, {SIGINT, {}, false}, {SIGHUP, {}, false}, {SIGPIPE, {}, false}};

// The display as the lines name it ("the Wayland display wayland-0"): set
// by the game's thread, read by the watch.
std::mutex g_names_mutex;
std::string g_display_words;
bool g_wayland_connection = false;  // the display is a Wayland compositor
// The connection to the Wayland display handed to SDL, until SDL takes it.
int g_handed_fd = -1;
// The line for a display lost while the game starts, made before SDL runs:
// the fault handler only writes it.
char g_start_lost_line[512];
// What libwayland last said (it speaks through its log, which the game
// keeps off stderr), and whether that was a compositor's error it read.
char g_wayland_said[512];
bool g_wayland_said_error = false;

// The lines: the loss's made as it is noted, the others before they are
// needed (the signal handler and the watch only write them).
char g_lost_line[1024];
char g_stuck_line[256];        // stuck on the display
char g_last_resort_line[256];  // stuck anywhere else
const char kSecondSignalLine[] = "hoshikuzu-digger: a second request to end; the game ends at once\n";

// Writes a line unless one was written already: at most one reaches stderr.
// The line another thread is writing is waited for (kSayingMs at most: a
// stderr that does not take it, or this thread's own write interrupted by a
// signal), since the caller may be about to end the process under it.
void say_once(const char* line) {
    int none = 0;
    if (g_said.compare_exchange_strong(none, 1)) {
        ssize_t unused = write(2, line, std::strlen(line));
        (void)unused;
        g_said.store(2);
        return;
    }
    const long long until = monotonic_ms() + kSayingMs;
    while (g_said.load() == 1 && monotonic_ms() < until) {
        timespec t{0, 1000000};
        nanosleep(&t, nullptr);
    }
}

void wake_thread() {
    if (g_wake[1] < 0) return;
    char b = 1;
    ssize_t unused = write(g_wake[1], &b, 1);
    (void)unused;
}

void drain_wake() {
    char buf[64];
    while (read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

void mark_ending(long long now) {
    long long expected = 0;
    g_end_since.compare_exchange_strong(expected, now);
}

// The time is marked before the flag is raised: the watch thread, once it
// sees a flag, counts from that time.
void on_end_signal(int sig) {
    const int saved = errno;
    const long long now = monotonic_ms();
    long long first = 0;
    if (g_signal_at.compare_exchange_strong(first, now)) {
        mark_ending(now);
        g_signal.store(sig);
        wake_thread();
    } else if (now - first >= kSameRequestMs) {
        say_once(kSecondSignalLine);
        _exit(1);
    }
    errno = saved;
}

// Whether the display's server has closed the connection.
bool connection_closed(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

// Control characters out, so that what a compositor said stays on one line.
std::string one_line(std::string s) {
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The error a Wayland compositor sent before it closed the connection (the
// core object's error event), read without taking it from the socket: ""
// when the unread part holds none.
std::string error_left_on_socket(int fd) {
    alignas(4) unsigned char buf[16384];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    size_t at = 0;
    while (n > 0 && at + 8 <= static_cast<size_t>(n)) {
        uint32_t sender, size_opcode;
        std::memcpy(&sender, buf + at, 4);
        std::memcpy(&size_opcode, buf + at + 4, 4);
        const size_t size = size_opcode >> 16;
        if (size < 8 || size % 4 != 0 || at + size > static_cast<size_t>(n)) break;
        if (sender == 1 && (size_opcode & 0xFFFF) == 0 && size >= 20) {
            uint32_t object, code, length;
            std::memcpy(&object, buf + at + 8, 4);
            std::memcpy(&code, buf + at + 12, 4);
            std::memcpy(&length, buf + at + 16, 4);
            if (length == 0 || length > size - 20) break;
            const char* text = reinterpret_cast<const char*>(buf + at + 20);
            return "object " + std::to_string(object) + ": error " + std::to_string(code) + ": " +
                   one_line(std::string(text, strnlen(text, length)));
        }
        at += size;
    }
    return "";
}

// The error over which the compositor closed the connection, if it closed
// it over one: left on the socket, or already read by libwayland.
std::string wayland_protocol_error(int fd) {
    if (fd >= 0) {
        std::string left = error_left_on_socket(fd);
        if (!left.empty()) return left;
    }
    {
        std::lock_guard<std::mutex> lock(g_names_mutex);
        if (g_wayland_said_error) return one_line(g_wayland_said);
    }
    void* display = g_wl_display.load();
    using GetError = int (*)(void*);
    auto get_error = reinterpret_cast<GetError>(wayland_client_symbol("wl_display_get_error"));
    if (!display || !get_error || get_error(display) != EPROTO) return "";
    return "an error of the protocol";
}

void note_display_lost(int fd) {
    mark_ending(monotonic_ms());
    if (g_display_lost.exchange(true)) return;
    std::string words;
    bool wayland;
    {
        std::lock_guard<std::mutex> lock(g_names_mutex);
        words = g_display_words;
        wayland = g_wayland_connection;
    }
    const std::string error = wayland ? wayland_protocol_error(fd) : "";
    if (!error.empty()) {
        std::snprintf(g_lost_line, sizeof g_lost_line,
                      "hoshikuzu-digger: the compositor of %s closed the connection over an error (%s); the game "
                      "ends\n",
                      words.c_str(), error.c_str());
    } else {
        std::snprintf(g_lost_line, sizeof g_lost_line, "hoshikuzu-digger: the connection to %s was lost; the game ends\n",
                      words.c_str());
    }
    say_once(g_lost_line);
    wake_thread();
}

// A compositor's error that the game's thread is reading as the
// connection hangs up is told by libwayland a moment later (the loss it
// notes then wakes the watch): the line waits for it, kLastWordsMs at most.
// Not while the game starts: SDL must not go on with the dead connection.
void wait_for_last_words(int fd) {
    {
        std::lock_guard<std::mutex> lock(g_names_mutex);
        if (!g_wayland_connection) return;
    }
    if (g_starting.load() || g_call_since.load() == 0 || !wayland_protocol_error(fd).empty()) return;
    pollfd p{g_wake[0], POLLIN, 0};
    if (poll(&p, 1, kLastWordsMs) > 0) drain_wake();
}

void retire_fd(int fd) {
    if (fd < 0) return;
    for (int& slot : g_retired_fds) {
        if (slot < 0) {
            slot = fd;
            return;
        }
    }
    // (Four connections in one run: the oldest could only be one SDL gave up.)
    close(g_retired_fds[0]);
    g_retired_fds[0] = fd;
}

// Watches a duplicate of the display connection's descriptor from now on.
void watch_connection(int fd) {
    const int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (dup_fd < 0) return;
    retire_fd(g_display_fd.exchange(dup_fd));
    wake_thread();
}

void* watch(void*) {
    // Until an end is asked or the display goes away.
    while (!g_stop.load()) {
        if (g_signal.load() || g_display_lost.load()) break;
        const int fd = g_end_watch_thread_sees_display ? g_display_fd.load() : -1;
        pollfd fds[2] = {{g_wake[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
        int n = poll(fds, fd >= 0 ? 2 : 1, -1);
        if (n < 0) continue;  // (a signal)
        if (fds[0].revents & POLLIN) drain_wake();
        // (A connection the game is closing itself hangs up too.)
        if (fd >= 0 && (fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) && g_display_fd.load() == fd) {
            wait_for_last_words(fd);
            note_display_lost(fd);
        }
    }
    // A display gone while the game starts: nothing is written yet, and SDL
    // must not go on with the half-made connection.
    if (g_display_lost.load() && g_starting.load()) _exit(1);
    // The game's thread ends the game; this one ends the process only when
    // that thread is stuck.
    while (!g_stop.load()) {
        const long long now = monotonic_ms();
        const long long since = g_end_since.load();
        const long long call = g_call_since.load();
        const long long last_resort = since + kLastResortMs;
        const long long grace = call != 0 ? std::max(call, since) + kGraceMs : LLONG_MAX;
        const long long due = std::min(grace, last_resort);
        if (now >= due) {
            say_once(grace <= last_resort ? g_stuck_line : g_last_resort_line);
            _exit(1);
        }
        pollfd p{g_wake[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min(due - now, 100LL))) > 0) drain_wake();
    }
    return nullptr;
}

// libwayland's log, off stderr: its last words are kept for the game's line.
// A compositor's error, which libwayland reads as "<object>: error <code>:
// <message>", ends the connection: the compositor closes it, and libwayland
// takes it for dead already. This runs on the game's thread, inside
// libwayland; while the game starts it ends the game here, before SDL goes
// on with the dead connection.
void keep_wayland_words(const char* format, va_list args) {
    char said[sizeof g_wayland_said];
    std::vsnprintf(said, sizeof said, format, args);
    const bool error = std::strstr(format, "error %d: %s") != nullptr;
    {
        std::lock_guard<std::mutex> lock(g_names_mutex);
        std::memcpy(g_wayland_said, said, sizeof said);
        g_wayland_said_error = error;
    }
    if (!error) return;
    note_display_lost(-1);
    if (g_starting.load()) _exit(1);
}

// ---- The X display ------------------------------------------------------------------

// Xlib's own way with a lost connection is to print three lines and exit(),
// running the process's exit handlers under the other threads' feet. Where
// the library lets the exit handler return (libX11 1.7 and later), the
// connection is only marked dead and every later call on it returns at
// once; the game then ends as on any loss. Otherwise it ends here, on the
// game's own thread, with its settings written first.
using XIOErrorHandler = int (*)(Display*);
using XIOErrorExitHandler = void (*)(Display*, void*);
using SetXIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
XIOErrorHandler g_x_handler_before = nullptr;
bool g_x_handler_set = false;

int on_x_io_error_ending(Display*) {
    note_display_lost(-1);
    if (!g_starting.load() && g_abrupt_end_writer) {
        // Writing is work outside the display: the last resort's time, not
        // the grace of a call to the display.
        g_call_since.store(0);
        g_abrupt_end_writer();
    }
    _exit(1);
}

int on_x_io_error_quiet(Display*) {
    note_display_lost(-1);
    return 0;
}

void on_x_io_error_exit(Display*, void*) { note_display_lost(-1); }

int watch_x11(Display* display) {
    using SetExit = void (*)(Display*, XIOErrorExitHandler, void*);
    using Fd = int (*)(Display*);
    auto set_exit = reinterpret_cast<SetExit>(x11_symbol("XSetIOErrorExitHandler"));
    if (g_end_watch_without_x_exit_handler) set_exit = nullptr;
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

// The Wayland display's socket as libwayland finds it ("" when it cannot).
std::string wayland_socket_path() {
    const char* display = env_or("WAYLAND_DISPLAY", "wayland-0");
    if (display[0] == '/') return display;
    const char* runtime = env_or("XDG_RUNTIME_DIR", nullptr);
    return runtime ? std::string(runtime) + "/" + display : "";
}

// In a child the kit or SDL forks (the graphics driver's, the browser's
// opener): the signals as the game found them, SIGPIPE not ignored in what
// it runs.
void give_back_signals_in_child() {
    for (const FoundSignal& f : g_found) {
        if (f.taken) sigaction(f.sig, &f.found, nullptr);
    }
}

// While the game starts, SDL may fault on a Wayland connection that died
// under it (it does not check a failed round trip, and goes on with the
// compositor's objects missing). A fault with the connection hung up ends
// the game as the loss does; any other is left to crash as it would have.
struct sigaction g_fault_found[2];
bool g_fault_taken = false;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};

void give_back_fault_signals() {
    if (!g_fault_taken) return;
    g_fault_taken = false;
    for (int i = 0; i < 2; ++i) sigaction(kFaultSignals[i], &g_fault_found[i], nullptr);
}

void on_fault_while_starting(int) {
    if (g_start_lost_line[0] && connection_closed(g_display_fd.load())) {
        say_once(g_start_lost_line);
        _exit(1);
    }
    // (Back as found; the fault comes again and takes its course.)
    for (int i = 0; i < 2; ++i) sigaction(kFaultSignals[i], &g_fault_found[i], nullptr);
}

void take_fault_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_fault_while_starting;
    sigemptyset(&sa.sa_mask);
    g_fault_taken = true;
    for (int i = 0; i < 2; ++i) {
        if (sigaction(kFaultSignals[i], nullptr, &g_fault_found[i]) != 0) g_fault_found[i] = {};
    }
    for (int sig : kFaultSignals) sigaction(sig, &sa, nullptr);
}

void take_signals() {
    static bool at_fork = pthread_atfork(nullptr, nullptr, give_back_signals_in_child) == 0;
    (void)at_fork;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (FoundSignal& f : g_found) {
        f.taken = false;
        if (sigaction(f.sig, nullptr, &f.found) != 0) continue;
        const bool ignored = !(f.found.sa_flags & SA_SIGINFO) && f.found.sa_handler == SIG_IGN;
        if (f.sig == SIGPIPE) {
            // Only the default (ending the process) is replaced.
            if (!(f.found.sa_flags & SA_SIGINFO) && f.found.sa_handler == SIG_DFL)
                f.taken = sigaction(SIGPIPE, &ignore, nullptr) == 0;
        } else if (!ignored) {
            f.taken = sigaction(f.sig, &sa, nullptr) == 0;
        }
    }
}

}  // namespace

DisplayCall::DisplayCall() : outer_(g_call_since.load() != 0) {
    if (!outer_) g_call_since.store(monotonic_ms());
}

DisplayCall::~DisplayCall() {
    if (!outer_) g_call_since.store(0);
}

void end_watch_start() {
    g_signal = 0;
    g_signal_at = 0;
    g_display_lost = false;
    g_end_since = 0;
    g_call_since = 0;
    g_said = 0;
    g_stop = false;
    g_starting = true;
    g_display_fd = -1;
    g_wl_display = nullptr;
    g_exit_status = 0;
    g_wayland_said[0] = 0;
    g_wayland_said_error = false;
    g_start_lost_line[0] = 0;
    {
        // Until the window exists, a lost connection is the X display (Xlib
        // reports that one), or the Wayland display handed to SDL.
        std::lock_guard<std::mutex> lock(g_names_mutex);
        g_wayland_connection = false;
        g_display_words = std::string("the X display ") + env_or("DISPLAY", "");
    }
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
    take_signals();
    take_fault_signals();
    using SetLog = void (*)(void (*)(const char*, va_list));
    if (auto set_log = reinterpret_cast<SetLog>(wayland_client_symbol("wl_log_set_handler_client"))) {
        set_log(keep_wayland_words);
    }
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
        g_wl_display = info.info.wl.display;
        what = std::string("the Wayland display ") + env_or("WAYLAND_DISPLAY", "wayland-0");
    }
    if (fd < 0) return;
    end_watch_connection(fd, what, info.subsystem == SDL_SYSWM_WAYLAND);
}

void end_watch_connection(int fd, const std::string& words, bool wayland) {
    {
        std::lock_guard<std::mutex> lock(g_names_mutex);
        g_display_words = words;
        g_wayland_connection = wayland;
    }
    // The connection found while the game started is the same socket: kept.
    const int watched = g_display_fd.load();
    struct stat a, b;
    if (watched >= 0 && fstat(watched, &a) == 0 && fstat(fd, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
        return;
    watch_connection(fd);
}

void end_watch_hand_wayland_connection() {
    const std::string words = std::string("the Wayland display ") + env_or("WAYLAND_DISPLAY", "wayland-0");
    std::snprintf(g_start_lost_line, sizeof g_start_lost_line,
                  "hoshikuzu-digger: the connection to %s was lost; the game ends\n", words.c_str());
    if (const char* given = env_or("WAYLAND_SOCKET", nullptr)) {
        // The compositor that started the game handed it a connection,
        // which SDL takes: watched as it is.
        char* end = nullptr;
        const long fd = std::strtol(given, &end, 10);
        if (*end == 0 && fd >= 0 && fd <= INT_MAX) end_watch_connection(static_cast<int>(fd), words, true);
        return;
    }
    const std::string path = wayland_socket_path();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);  // (SDL finds no compositor either, and the start says so)
        return;
    }
    end_watch_connection(fd, words, true);
    setenv("WAYLAND_SOCKET", std::to_string(fd).c_str(), 1);
    g_handed_fd = fd;
}

void end_watch_wayland_connection_taken() {
    if (g_handed_fd < 0) return;
    if (std::getenv("WAYLAND_SOCKET")) {
        // SDL did not get as far as connecting: the connection is given up.
        unsetenv("WAYLAND_SOCKET");
        end_watch_forget_display();
        close(g_handed_fd);
    }
    g_handed_fd = -1;
}

void end_watch_started() {
    g_starting = false;
    give_back_fault_signals();
    wake_thread();
}

bool end_watch_requested() {
    if (g_display_lost.load()) return true;
    const int fd = g_display_fd.load();
    if (connection_closed(fd)) {
        note_display_lost(fd);
        return true;
    }
    return g_signal.load() != 0;
}

bool end_watch_display_lost() {
    const int fd = g_display_fd.load();
    if (!g_display_lost.load() && connection_closed(fd)) note_display_lost(fd);
    return g_display_lost.load();
}

void end_watch_forget_display() {
    retire_fd(g_display_fd.exchange(-1));
    wake_thread();
}

void end_watch_stop() {
    if (g_display_lost.load()) g_exit_status = 1;
    g_stop = true;
    wake_thread();
    if (g_thread_up) pthread_join(g_thread, nullptr);
    g_thread_up = false;
    g_starting = false;
    give_back_fault_signals();
    if (g_x_handler_set && !g_display_lost.load()) {
        if (auto set = reinterpret_cast<SetXIOErrorHandler>(x11_symbol("XSetIOErrorHandler"))) set(g_x_handler_before);
    }
    g_x_handler_set = false;
    // What was found at the start, back; a signal that comes after this is
    // the starter's to handle.
    for (FoundSignal& f : g_found) {
        if (f.taken) sigaction(f.sig, &f.found, nullptr);
        f.taken = false;
    }
    for (int* fd : {&g_wake[0], &g_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    retire_fd(g_display_fd.exchange(-1));
    for (int& fd : g_retired_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    g_wl_display = nullptr;
}


int end_watch_exit_status() { return g_exit_status; }

void end_watch_say_once(const char* line) { say_once(line); }

void set_abrupt_end_writer(void (*write)()) { g_abrupt_end_writer = write; }
