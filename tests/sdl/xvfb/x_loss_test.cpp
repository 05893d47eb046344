// A lost X display on a libX11 older than 1.7, which has no I/O-error exit
// handler and so lets no program go on once it has noticed the loss: the
// game ends from inside Xlib's handler, on its own thread, and writes its
// settings first. The game runs in a process of its own on an X server of
// its own, which the test kills under it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"

void* kit_x_display();  // window_id.cpp

namespace fs = std::filesystem;

namespace {

// Reads what a descriptor gives until it closes (or until a whole line,
// with line), 60 s at most.
std::string read_all(int fd, bool line = false) {
    std::string text;
    const long long until = monotonic_ms() + 60000;
    while (monotonic_ms() < until && !(line && text.find('\n') != std::string::npos)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

void write_marker() {
    const int fd = open("settings-written", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

}  // namespace

TEST(KitSdlXLoss, AnOldXlibWritesTheSettingsBeforeTheGameEnds) {
    const fs::path dir = fs::path(TEST_TMP_ROOT) / ("x-loss-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    // The X server, which names its display once it takes clients.
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    const pid_t server = fork();
    if (server == 0) {
        close(named[0]);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        const std::string fd = std::to_string(named[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(named[1]);
    const std::string number = read_all(named[0], true);
    close(named[0]);
    ASSERT_FALSE(number.empty()) << "the X server did not start";
    const std::string display = ":" + number.substr(0, number.find('\n'));

    // The game: up on that display, then told the server has gone, then a
    // call of its own into Xlib, which finds the connection dead.
    int err[2], ready[2], gone[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(gone), 0);
    const pid_t game = fork();
    if (game == 0) {
        close(err[0]);
        close(ready[0]);
        close(gone[1]);
        dup2(err[1], 2);
        setenv("DISPLAY", display.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(90);
        g_end_watch_without_x_exit_handler = true;
        g_end_watch_thread_sees_display = false;  // (Xlib is the one to notice)
        if (kit_init() != 0) _exit(10);
        set_abrupt_end_writer(write_marker);
        using Sync = int (*)(void*, int);
        auto sync = reinterpret_cast<Sync>(x11_symbol("XSync"));
        void* x = kit_x_display();
        if (!sync || !x) _exit(11);
        (void)!write(ready[1], "r", 1);
        char c;
        if (read(gone[0], &c, 1) != 1) _exit(12);
        sync(x, 0);
        _exit(13);  // (Xlib's handler does not come back)
    }
    close(err[1]);
    close(ready[1]);
    close(gone[0]);
    char c = 0;
    pollfd p{ready[0], POLLIN, 0};
    const bool up = poll(&p, 1, 60000) > 0 && read(ready[0], &c, 1) == 1;
    kill(server, SIGKILL);
    int server_status = 0;
    waitpid(server, &server_status, 0);
    (void)!write(gone[1], "g", 1);
    const std::string said = read_all(err[0]);
    int status = 0;
    if (waitpid(game, &status, WNOHANG) == 0) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
    }
    close(err[0]);
    close(ready[0]);
    close(gone[1]);

    EXPECT_TRUE(up) << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("hoshikuzu-digger: the connection to the X display " + display + " was lost"), std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(dir / "settings-written"));
    fs::remove_all(dir);
}
