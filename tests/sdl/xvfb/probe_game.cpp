// A game whose graphics driver is asked by a stand-in, for the tests of the
// child process that asks (driver_probe_xvfb_test.cpp). Run in the game
// folder, on an X display:
//
//   probe_game record FILE  the child writes to FILE what it holds (its open
//                           descriptors, whether its answer's descriptor is
//                           closed on exec, the signals it blocks, ignores
//                           or catches), then answers; the game reads the
//                           answer at its first flip and ends
//   probe_game hang FILE    the child writes its pid to FILE and hangs; the
//                           game waits, without a flip, to be killed
//
// Like the game, it catches SIGTERM, SIGINT and SIGHUP. Exit status 0, or
// 1 when the kit did not start.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"
#include "tests/sdl/xvfb/whole_file.h"

namespace {

std::string g_file;

// "fd N TARGET" for each open descriptor, "cloexec N 0|1" for the answer's,
// and the status lines SigBlk, SigIgn and SigCgt.
void record_and_answer(int answer) {
    std::string text;
    DIR* d = opendir("/proc/self/fd");
    if (!d) _exit(23);
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = 0;
        text += std::string("fd ") + e->d_name + " " + target + "\n";
    }
    closedir(d);
    const int flags = fcntl(answer, F_GETFD);
    text += "cloexec " + std::to_string(answer) + " " + (flags >= 0 && (flags & FD_CLOEXEC) ? "1" : "0") + "\n";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
            text += line + "\n";
    }
    status.close();
    if (!write_whole(g_file, text)) _exit(20);
    const char kAnswer[] = "llvmpipe (a stand-in)\n";
    (void)!write(answer, kAnswer, sizeof kAnswer - 1);
}

void hang(int) {
    if (!write_whole(g_file, std::to_string(getpid()) + "\n")) _exit(20);
    for (;;) pause();
}

void on_signal(int) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: probe_game record|hang FILE\n");
        return 2;
    }
    const bool record = std::strcmp(argv[1], "record") == 0;
    g_file = argv[2];
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // Handlers of its own, as a game may have, but for a signal it was
    // started with ignored.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction found {};
        if (sigaction(s, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) sigaction(s, &sa, nullptr);
    }

    g_present_probe_always = true;
    g_present_probe_body = record ? record_and_answer : hang;
    if (kit_init() != 0) return 1;
    if (!record) {
        for (;;) pause();
    }
    screen_flip();
    kit_end();
    return 0;
}
