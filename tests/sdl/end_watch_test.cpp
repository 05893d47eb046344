// What ends the game from outside: SIGTERM, SIGINT and SIGHUP end the frame
// loop as a closed window does, and a game whose thread is stuck on its
// display is ended all the same. Each case runs in a process of its own,
// started before anything of SDL, with stderr kept.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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
// driver; body's return value is the child's exit status.
Ended run_apart(const std::string& name, const std::function<int()>& body) {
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

}  // namespace

// A signal ends the loop at its next pass; the game then shuts down as usual
// and exits with 0, saying nothing.
TEST(KitSdlEnd, AnEndingSignalEndsTheLoop) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Ended e = run_apart("signal-" + std::to_string(sig), [sig] {
            if (kit_init() != 0) return 10;
            if (process_messages() != 0) return 11;
            raise(sig);
            if (process_messages() != -1) return 12;
            if (process_messages() != -1) return 13;  // and stays ended
            if (kit_end() != 0) return 14;
            return kit_exit_status();
        });
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status << " " << e.err;
        EXPECT_EQ(e.err, "");
    }
}

// A game whose thread does not come back from its display after an end was
// asked (a compositor stopped, a driver waiting for it) is ended from
// outside with one line and status 1; a second request ends it at once.
TEST(KitSdlEnd, AGameStuckOnItsDisplayIsEndedAllTheSame) {
    struct Case {
        const char* what;
        int signals;
        const char* words;
    };
    const Case cases[] = {
        {"one SIGTERM", 1, "did not end within 2 s"},
        {"two SIGTERMs", 2, "a second request to end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ended e = run_apart(std::string("stuck-") + std::to_string(c.signals), [&c] {
            if (kit_init() != 0) return 10;
            DisplayCall stuck;
            for (int i = 0; i < c.signals; ++i) raise(SIGTERM);
            for (;;) pause();
        });
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << e.status << " " << e.err;
        EXPECT_EQ(lines(e.err), 1) << e.err;
        EXPECT_EQ(e.err.rfind("hoshikuzu-digger: ", 0), 0u) << e.err;
        EXPECT_NE(e.err.find(c.words), std::string::npos) << e.err;
    }
}

// Outside a call to the display, work after the request (writing the
// settings, say) is left to finish, however long the machine takes.
TEST(KitSdlEnd, WorkOutsideTheDisplayIsNotCutShort) {
    Ended e = run_apart("slow-shutdown", [] {
        if (kit_init() != 0) return 10;
        raise(SIGTERM);
        if (process_messages() != -1) return 11;
        timespec t{2, 500000000};  // longer than the display's grace
        while (nanosleep(&t, &t) != 0) {
        }
        if (kit_end() != 0) return 12;
        return kit_exit_status();
    });
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status << " " << e.err;
    EXPECT_EQ(e.err, "");
}
