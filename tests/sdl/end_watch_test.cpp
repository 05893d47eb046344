// What ends the game from outside: SIGTERM, SIGINT and SIGHUP end the frame
// loop as a closed window does, signals that one event sends together count
// once, a display connection that hangs up ends the game, and a game whose
// thread is stuck on its display is ended all the same. Each case runs in a
// process of its own, started before anything of SDL, with stderr kept.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"

namespace fs = std::filesystem;

namespace {

struct Ended {
    int status = -1;  // as waitpid gives it
    std::string err;
};

// Runs body in a child process in a folder of its own, on SDL's dummy video
// driver; body's return value is the child's exit status. meanwhile, if
// given, runs in this process while the child runs.
Ended run_apart(const std::string& name, const std::function<int()>& body,
                const std::function<void(pid_t)>& meanwhile = nullptr) {
    fs::path dir = fs::path(TEST_TMP_ROOT) / ("end-watch-" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    int err[2];
    if (pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(err[0]);
        dup2(err[1], 2);
        close(err[1]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (chdir(dir.c_str()) != 0) _exit(90);
        _exit(body());
    }
    close(err[1]);
    if (meanwhile) meanwhile(pid);
    Ended e;
    // The child ends by itself; the limit only keeps a broken build from
    // hanging the suite.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 1000) > 0) {
            char buf[512];
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n > 0) {
                e.err.append(buf, static_cast<size_t>(n));
                continue;
            }
            break;  // the child (and every process it left) closed stderr
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > 60) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the child did not end within 60 s";
            break;
        }
    }
    close(err[0]);
    waitpid(pid, &e.status, 0);
    return e;
}

int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

bool says(const Ended& e, int status, const char* words) {
    return WIFEXITED(e.status) && WEXITSTATUS(e.status) == status && lines(e.err) == 1 &&
           e.err.rfind("hoshikuzu-digger: ", 0) == 0 && e.err.find(words) != std::string::npos;
}

// Sleeps until ms have passed on the monotonic clock, whatever interrupts.
void pass_ms(long long ms) {
    const long long until = monotonic_ms() + ms;
    while (monotonic_ms() < until) {
        timespec t{0, 10000000};
        nanosleep(&t, nullptr);
    }
}

// A display connection the test holds the other end of: the watch is told
// of one end, as it is of SDL's, and the test hangs up the other.
int watched_connection(bool wayland = false) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    end_watch_connection(pair[0], wayland ? "the Wayland display test-0" : "the X display :test", wayland);
    return pair[1];
}

// A Wayland compositor's last words: the core object's error event, on
// object 3, code 1, "no such thing".
std::string wayland_error_event() {
    std::string event(36, '\0');
    const uint32_t fields[] = {1, (36u << 16) | 0, 3, 1, 14};
    std::memcpy(&event[0], fields, sizeof fields);
    std::memcpy(&event[20], "no such thing", 14);
    return event;
}

}  // namespace

// A signal ends the loop at its next pass; the game then shuts down as usual
// and exits with 0, saying nothing. Signals that arrive together are one
// request, as when a terminal closes (SIGHUP from the shell and the kernel)
// or a session is stopped (SIGTERM, then SIGHUP at once).
TEST(KitSdlEnd, EndingSignalsEndTheLoopOnce) {
    const std::vector<std::vector<int>> cases = {
        {SIGTERM}, {SIGINT}, {SIGHUP}, {SIGHUP, SIGHUP}, {SIGTERM, SIGHUP}, {SIGINT, SIGINT, SIGTERM}};
    for (const std::vector<int>& sigs : cases) {
        std::string what;
        for (int sig : sigs) what += std::string(sigabbrev_np(sig)) + " ";
        SCOPED_TRACE(what);
        Ended e = run_apart("signals-" + std::to_string(sigs.size()) + "-" + std::to_string(sigs[0]), [&sigs] {
            if (kit_init() != 0) return 10;
            if (process_messages() != 0) return 11;
            for (int sig : sigs) raise(sig);
            if (process_messages() != -1) return 12;
            if (process_messages() != -1) return 13;  // and stays ended
            if (kit_end() != 0) return 14;
            return kit_exit_status();
        });
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status << " " << e.err;
        EXPECT_EQ(e.err, "");
    }
}

// A request made again a second or more after the first (a second Ctrl+C)
// ends the game at once, with one line and status 1.
TEST(KitSdlEnd, ARequestMadeAgainEndsTheGameAtOnce) {
    Ended e = run_apart("asked-again", [] {
        if (kit_init() != 0) return 10;
        raise(SIGINT);
        if (process_messages() != -1) return 11;
        pass_ms(1100);  // the shut-down takes its time
        raise(SIGINT);
        return 12;
    });
    EXPECT_TRUE(says(e, 1, "a second request to end")) << e.status << " " << e.err;
}

// A game whose thread does not come back from its display after an end was
// asked (a compositor stopped, a driver waiting for it) is ended from
// outside after the display's grace, with the line that says so: not at
// the last resort, which waits far longer and says something else.
TEST(KitSdlEnd, AGameStuckOnItsDisplayIsEndedAfterTheGrace) {
    for (const std::vector<int>& sigs : std::vector<std::vector<int>>{{SIGTERM}, {SIGTERM, SIGHUP}}) {
        SCOPED_TRACE(sigs.size());
        Ended e = run_apart("stuck-" + std::to_string(sigs.size()), [&sigs] {
            if (kit_init() != 0) return 10;
            DisplayCall stuck;
            for (int sig : sigs) raise(sig);
            for (;;) pause();
        });
        EXPECT_TRUE(says(e, 1, "did not end within 2 s of the request to end (its display does not answer)"))
            << e.status << " " << e.err;
    }
}

// Outside a call to the display, work after the request (writing the
// settings, say) is left to finish, however long the machine takes.
TEST(KitSdlEnd, WorkOutsideTheDisplayIsNotCutShort) {
    Ended e = run_apart("slow-shutdown", [] {
        if (kit_init() != 0) return 10;
        raise(SIGTERM);
        if (process_messages() != -1) return 11;
        pass_ms(2500);  // longer than the display's grace
        if (kit_end() != 0) return 12;
        return kit_exit_status();
    });
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status << " " << e.err;
    EXPECT_EQ(e.err, "");
}

// A signal ignored when the game started (nohup, a launcher) stays ignored,
// and every signal is as the game found it once the game has ended. SIGPIPE
// is ignored while the game runs.
TEST(KitSdlEnd, SignalsAreLeftAsTheGameFoundThem) {
    Ended e = run_apart("found-signals", [] {
        static volatile sig_atomic_t own_term = 0;
        signal(SIGHUP, SIG_IGN);
        signal(SIGTERM, [](int) { own_term = 1; });
        auto handler = [](int sig) {
            struct sigaction sa {};
            sigaction(sig, nullptr, &sa);
            return sa.sa_handler;
        };
        const auto own = handler(SIGTERM);
        if (kit_init() != 0) return 10;
        if (handler(SIGHUP) != SIG_IGN || handler(SIGPIPE) != SIG_IGN) return 11;
        raise(SIGHUP);
        if (process_messages() != 0) return 12;  // not a request
        if (kit_end() != 0) return 13;
        if (handler(SIGHUP) != SIG_IGN || handler(SIGTERM) != own || handler(SIGINT) != SIG_DFL ||
            handler(SIGPIPE) != SIG_DFL)
            return 14;
        raise(SIGTERM);
        return own_term == 1 ? 0 : 15;
    });
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status << " " << e.err;
}

// The display's connection hanging up ends the game with one line and
// status 1. Either check sees it alone: the watch thread while the game's
// thread is stuck in a call to the display, the check before each pump when
// the thread is not looking. A stderr whose reader has gone takes the line
// without ending the game.
TEST(KitSdlEnd, ALostDisplayIsSeenByEitherCheck) {
    Ended stuck = run_apart("lost-while-stuck", [] {
        if (kit_init() != 0) return 10;
        const int peer = watched_connection();
        if (peer < 0) return 11;
        DisplayCall stuck;
        close(peer);
        for (;;) pause();
    });
    EXPECT_TRUE(says(stuck, 1, "was lost; the game ends")) << stuck.status << " " << stuck.err;

    Ended pumping = run_apart("lost-before-pump", [] {
        g_end_watch_thread_sees_display = false;
        if (kit_init() != 0) return 10;
        const int peer = watched_connection();
        if (peer < 0) return 11;
        if (process_messages() != 0) return 12;
        close(peer);
        if (process_messages() != -1) return 13;
        if (kit_end() != 0) return 14;
        return kit_exit_status();
    });
    EXPECT_TRUE(says(pumping, 1, "the connection to the X display :test was lost; the game ends"))
        << pumping.status << " " << pumping.err;

    // A Wayland compositor's error, left unread as it hangs up, is told.
    Ended error = run_apart("lost-over-error", [] {
        g_end_watch_thread_sees_display = false;
        if (kit_init() != 0) return 10;
        const int peer = watched_connection(true);
        if (peer < 0) return 11;
        const std::string event = wayland_error_event();
        if (write(peer, event.data(), event.size()) != static_cast<ssize_t>(event.size())) return 12;
        close(peer);
        if (process_messages() != -1) return 13;
        if (kit_end() != 0) return 14;
        return kit_exit_status();
    });
    EXPECT_TRUE(says(error, 1,
                     "the compositor of the Wayland display test-0 closed the connection over an error (object 3: "
                     "error 1: no such thing); the game ends"))
        << error.status << " " << error.err;

    Ended dead_stderr = run_apart("lost-dead-stderr", [] {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 10;
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        if (kit_init() != 0) return 11;
        const int peer = watched_connection();
        if (peer < 0) return 12;
        close(peer);
        while (process_messages() != -1) pass_ms(1);
        if (kit_end() != 0) return 13;
        return kit_exit_status() == 1 ? 0 : 14;
    });
    EXPECT_TRUE(WIFEXITED(dead_stderr.status) && WEXITSTATUS(dead_stderr.status) == 0) << dead_stderr.status;
}

namespace {

// A Wayland compositor that takes the game's connection and answers
// nothing, on a socket in a runtime folder of its own.
class SilentCompositor {
public:
    explicit SilentCompositor(const std::string& runtime) : path_(runtime + "/wayland-silent") {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0)
            ADD_FAILURE() << "cannot listen on " << path_ << ": " << std::strerror(errno);
    }
    ~SilentCompositor() {
        if (fd_ >= 0) close(fd_);
    }
    // Waits for the game's connection (60 s at most): its descriptor, or -1.
    int accept_game() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) return -1;
        return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    std::string path_;
    int fd_ = -1;
};

// Whether a process holds one socket twice (the game's watch has taken a
// duplicate of its display connection).
bool holds_a_socket_twice(pid_t pid) {
    std::map<std::string, int> seen;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(entry.path(), link_ec).string();
        if (target.rfind("socket:", 0) == 0 && ++seen[target] == 2) return true;
    }
    return false;
}

}  // namespace

// A Wayland display that goes away while the game is still connecting to
// it ends the game at once with one line, before SDL goes on with a
// connection that is gone. One that closes the connection over an error
// says so, with the error the compositor sent.
TEST(KitSdlEnd, AWaylandDisplayGoneDuringTheStartEndsTheGame) {
    struct Case {
        const char* what;
        std::string last_words;  // what the compositor sends before it closes
        const char* words;
    };
    const std::string error_event = wayland_error_event();
    const Case cases[] = {
        {"hung up", "", "the connection to the Wayland display wayland-silent was lost; the game ends"},
        {"an error", error_event,
         "the compositor of the Wayland display wayland-silent closed the connection over an error (wl_callback@3: "
         "error 1: no such thing); the game ends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path runtime = fs::path(TEST_TMP_ROOT) / ("end-watch-run-" + std::to_string(getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        SilentCompositor compositor(runtime.string());
        bool connected = false, watched = false;
        int game = -1;
        Ended e = run_apart(
            std::string("wayland-start-") + c.what,
            [&runtime] {
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("DISPLAY");
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                setenv("WAYLAND_DISPLAY", "wayland-silent", 1);
                kit_init();
                return 20;  // the start must not come back
            },
            [&](pid_t pid) {
                game = compositor.accept_game();
                connected = game >= 0;
                const long long until = monotonic_ms() + 60000;
                while (connected && !(watched = holds_a_socket_twice(pid)) && monotonic_ms() < until) pass_ms(5);
                if (c.last_words.empty()) {
                    if (game >= 0) close(game);
                    game = -1;
                } else {
                    // The error alone ends the connection; it is closed once the game has gone.
                    (void)!write(game, c.last_words.data(), c.last_words.size());
                }
            });
        if (game >= 0) close(game);
        EXPECT_TRUE(connected && watched);
        EXPECT_TRUE(says(e, 1, c.words)) << e.status << " " << e.err;
    }
}

// SDL may fault on a Wayland connection that died under it while the game
// starts (it goes on with the compositor's objects missing): such a fault
// ends the game as the loss does, one line and status 1. Any other fault
// takes its course.
TEST(KitSdlEnd, AFaultOnADeadConnectionDuringTheStartEndsTheGame) {
    for (const bool hung_up : {true, false}) {
        SCOPED_TRACE(hung_up ? "the connection hung up" : "the connection alive");
        const fs::path runtime = fs::path(TEST_TMP_ROOT) / ("end-watch-fault-" + std::to_string(getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        SilentCompositor compositor(runtime.string());
        int game = -1;
        Ended e = run_apart(
            std::string("fault-") + (hung_up ? "dead" : "alive"),
            [&runtime, hung_up] {
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                setenv("WAYLAND_DISPLAY", "wayland-silent", 1);
                g_end_watch_thread_sees_display = false;  // (the fault alone sees it)
                end_watch_start();
                end_watch_hand_wayland_connection();
                const char* handed = std::getenv("WAYLAND_SOCKET");
                if (!handed) return 10;
                if (hung_up) {
                    pollfd p{std::atoi(handed), POLLRDHUP, 0};
                    if (poll(&p, 1, 60000) <= 0) return 11;
                }
                raise(SIGSEGV);  // taken by the game: a loss, or given back as found
                raise(SIGSEGV);
                return 12;
            },
            [&](pid_t) {
                game = compositor.accept_game();
                if (hung_up && game >= 0) {
                    close(game);
                    game = -1;
                }
            });
        if (game >= 0) close(game);
        if (hung_up) {
            EXPECT_TRUE(says(e, 1, "the connection to the Wayland display wayland-silent was lost; the game ends"))
                << e.status << " " << e.err;
        } else {
            // (Killed by the fault, or, under AddressSanitizer, reported by it.)
            EXPECT_FALSE(WIFEXITED(e.status) && (WEXITSTATUS(e.status) == 0 || WEXITSTATUS(e.status) == 12))
                << e.status;
            EXPECT_EQ(e.err.find("was lost"), std::string::npos) << e.err;
        }
    }
}

// The one line is whole on stderr however the game ends: a thread that ends
// the process while another is writing the line (the watch, say, as the
// game's thread faults on a dead connection) lets the line out first.
TEST(KitSdlEnd, TheOneLineIsWrittenWholeBeforeTheEnd) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    Ended e = run_apart(
        "line-whole",
        [&go] {
            close(go[0]);
            // A stderr that takes the line only once the test reads it.
            if (fcntl(2, F_SETPIPE_SZ, 4096) < 0) return 10;
            const std::string filler(4096 - 16, '.');
            if (write(2, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) return 11;
            static std::atomic<pid_t> writer{0};
            std::thread([] {
                writer = static_cast<pid_t>(syscall(SYS_gettid));
                end_watch_say_once("hoshikuzu-digger: the first line\n");
            }).detach();
            // Until the writer waits inside its write.
            const long long until = monotonic_ms() + 60000;
            for (;;) {
                if (monotonic_ms() > until) return 12;
                std::ifstream call("/proc/self/task/" + std::to_string(writer.load()) + "/syscall");
                int nr = -1;
                if (writer.load() != 0 && call >> nr && nr == SYS_write) break;
                pass_ms(1);
            }
            (void)!write(go[1], "g", 1);
            end_watch_say_once("hoshikuzu-digger: the second line\n");
            _exit(1);
        },
        [&go](pid_t) {
            close(go[1]);
            char c;
            pollfd p{go[0], POLLIN, 0};
            if (poll(&p, 1, 60000) > 0) (void)!read(go[0], &c, 1);
            close(go[0]);
        });
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << e.status;
    EXPECT_NE(e.err.find("hoshikuzu-digger: the first line\n"), std::string::npos)
        << e.err.substr(e.err.size() > 80 ? e.err.size() - 80 : 0);
    EXPECT_EQ(e.err.find("the second line"), std::string::npos);
}
