// The child process that asks the graphics driver which way to show the
// picture, on a real X display, with stand-ins for what the child does: its
// answer counts however late the first flip comes, it is reaped once it has
// ended, it holds nothing of the game's but its answer pipe and the
// standard streams, and it dies with the game.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"
#include "tests/sdl/xvfb/whole_file.h"

namespace {

constexpr double kHangLimitS = 60;  // catches hangs only

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Waits until cond holds: false when it still does not after seconds.
bool wait_until(const std::function<bool()>& cond, double seconds = kHangLimitS) {
    const double until = now_s() + seconds;
    for (;;) {
        if (cond()) return true;
        if (now_s() > until) return false;
        usleep(5000);
    }
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether a process is gone altogether (reaped, not a zombie).
bool process_gone(pid_t pid) { return !exists("/proc/" + std::to_string(pid) + "/stat"); }

// Waits for a child of this process to end: true, with its status, when it
// was reaped within the limit.
bool reap(pid_t pid, int* status, double seconds = kHangLimitS) {
    return wait_until([&] { return waitpid(pid, status, WNOHANG) == pid; }, seconds);
}

// A folder of its own for each test, dir_, with two game folders that have
// a savedata folder (so that both locks are taken): dir_/game, the current
// folder, for the kit in this process, and dir_/fresh for fresh games.
class DriverProbeX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through run_xvfb.sh";
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(TEST_TMP_ROOT) + "/driver-probe-" + std::to_string(getpid()) + "-" + info->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game/savedata' '" + dir_ +
                               "/fresh/savedata'")
                                  .c_str()),
                  0);
        char real[PATH_MAX];
        ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
        dir_ = real;
        fresh_ = dir_ + "/fresh";
        ASSERT_EQ(chdir((dir_ + "/game").c_str()), 0);
        g_present_force = PresentForce::kNone;
    }
    void TearDown() override {
        kit_end();
        g_present_probe_always = false;
        g_present_probe_body = saved_body_;
        g_present_probe_limit_ms = saved_limit_;
        EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        if (!HasFailure()) {
            EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
        }
    }

    // Starts the kit with the stand-in asked, on every machine.
    void start(void (*body)(int), int limit_ms) {
        g_present_probe_always = true;
        g_present_probe_body = body;
        g_present_probe_limit_ms = limit_ms;
        ASSERT_EQ(kit_init(), 0);
    }

    std::string dir_, fresh_, old_cwd_;
    void (*saved_body_)(int) = g_present_probe_body;
    int saved_limit_ = g_present_probe_limit_ms;
};

void flip() {
    process_messages();
    ASSERT_EQ(screen_flip(), 0);
}

// Files through which a stand-in and its test talk (the child has a copy of
// these names: they are set before kit_init forks it).
std::string g_marker;    // the stand-in has answered
std::string g_pid_file;  // the stand-in's pid
std::string g_go;        // the stand-in may end

void answer_hardware(int fd) {
    (void)!write(fd, "Test GPU 9000\n", 14);
    write_whole(g_marker, "answered");
}

void answer_rasteriser(int fd) {
    (void)!write(fd, "llvmpipe (LLVM 15.0.6, 256 bits)\n", 33);
    write_whole(g_marker, "answered");
}

void hang_after_marker(int) {
    write_whole(g_marker, "hanging");
    for (;;) pause();
}

// An answer that waits in the pipe is read, however long after the time
// limit the first flip comes: only a child that said nothing has run out
// of time. (A limit of 0: every first flip is late.)
TEST_F(DriverProbeX, AnAnswerGivenInTimeCountsHoweverLateTheFirstFlip) {
    struct Case {
        const char* what;
        void (*body)(int);
        const char* said;
        bool texture;
    };
    const Case cases[] = {
        {"runs on hardware", answer_hardware, ": OpenGL is Test GPU 9000", true},
        {"is a rasteriser", answer_rasteriser, "window surface: OpenGL is llvmpipe", false},
        {"hangs", hang_after_marker, "window surface: the graphics driver gave no answer within 0 ms", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_marker = dir_ + "/marker";
        std::remove(g_marker.c_str());
        start(c.body, 0);
        ASSERT_TRUE(wait_until([] { return exists(g_marker); })) << "the stand-in never ran";
        flip();
        const std::string path = present_path_description();
        EXPECT_NE(path.find(c.said), std::string::npos) << path;
        EXPECT_EQ(present_uses_texture(), c.texture) << path;
        flip();
        EXPECT_EQ(present_stats().frames_not_shown, 0);
        kit_end();
    }
}

void pid_then_answer(int fd) {
    write_whole(g_pid_file, std::to_string(getpid()));
    (void)!write(fd, "llvmpipe (a stand-in)\n", 22);
}

void pid_answer_then_wait(int fd) {
    pid_then_answer(fd);
    const double until = now_s() + kHangLimitS;
    while (!exists(g_go) && now_s() < until) usleep(5000);
}

void pid_then_hang(int) {
    write_whole(g_pid_file, std::to_string(getpid()));
    for (;;) pause();
}

// No child is left behind as a zombie: whether it ends before the first
// flip, after it, or is killed at the time limit, it is reaped within a few
// flips.
TEST_F(DriverProbeX, TheChildIsReapedOnceItEnds) {
    struct Case {
        const char* what;
        void (*body)(int);
        int limit_ms;
        const char* said;
    };
    const Case cases[] = {
        // (A child that answers is waited for as long as a busy machine may take.)
        {"answers and ends", pid_then_answer, 60000, "OpenGL is llvmpipe"},
        {"answers and ends after the first flip", pid_answer_then_wait, 60000, "OpenGL is llvmpipe"},
        {"hangs and is killed at the time limit", pid_then_hang, 100, "no answer within 100 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pid_file = dir_ + "/child.pid";
        g_go = dir_ + "/go";
        std::remove(g_pid_file.c_str());
        std::remove(g_go.c_str());
        start(c.body, c.limit_ms);
        ASSERT_TRUE(wait_until([] { return exists(g_pid_file); })) << "the stand-in never ran";
        const pid_t child = std::atoi(read_file(g_pid_file).c_str());
        ASSERT_GT(child, 0);
        flip();
        const std::string path = present_path_description();
        EXPECT_NE(path.find(c.said), std::string::npos) << path;
        write_whole(g_go, "go");
        bool gone = wait_until([&] {
            flip();
            return process_gone(child);
        });
        EXPECT_TRUE(gone) << "child " << child << ": " << read_file("/proc/" + std::to_string(child) + "/stat");
        kit_end();
    }
}

// Runs probe_game in folder, with the given descriptors of the standard
// streams closed (the others go to folder.log) and the given signals
// ignored: its pid.
pid_t spawn_game(const std::string& folder, const std::vector<int>& closed, const char* mode,
                 const std::string& file, const std::vector<int>& ignored = {}) {
    const std::string log = folder + ".log";
    const char* argv[] = {PROBE_GAME_PROGRAM, mode, file.c_str(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            if (out > 2) close(out);
        }
        for (int fd : closed) close(fd);
        for (int sig : ignored) signal(sig, SIG_IGN);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    return pid;
}

// Bit of a signal in a mask of /proc/<pid>/status.
bool signal_in_mask(const std::string& hex, int signal) {
    return (std::stoull(hex, nullptr, 16) >> (signal - 1)) & 1;
}

// In a fresh game started with some of its standard streams closed, the
// child holds the standard streams, its answer pipe on descriptor 3, closed
// on exec, and nothing else: none of the game's descriptors, the locks on
// the game folder and its savedata folder least of all. No handler of the
// game's is left in it; a signal the game was started with ignored (nohup)
// stays ignored.
TEST_F(DriverProbeX, TheChildKeepsNothingOfTheGamesButItsAnswerPipe) {
    struct Case {
        const char* what;
        std::vector<int> closed;
        std::vector<int> ignored;
    };
    const Case cases[] = {
        {"all standard streams open", {}, {}},
        {"started without stdin", {0}, {}},
        {"started without any standard stream", {0, 1, 2}, {}},
        {"started with SIGHUP ignored", {}, {SIGHUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string record = dir_ + "/record";
        std::remove(record.c_str());
        const pid_t game = spawn_game(fresh_, c.closed, "record", record, c.ignored);
        ASSERT_GT(game, 0);
        int status = 0;
        const bool ended = reap(game, &status);
        if (!ended) {
            kill(game, SIGKILL);
            waitpid(game, &status, 0);
        }
        ASSERT_TRUE(ended) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << ": " << read_file(fresh_ + ".log");
        const std::string text = read_file(record);
        ASSERT_FALSE(text.empty()) << "the stand-in wrote nothing: " << read_file(fresh_ + ".log");

        std::map<int, std::string> fds;
        std::map<std::string, std::string> masks;
        std::string cloexec;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "fd") {
                int fd = -1;
                std::string target;
                words >> fd;
                std::getline(words >> std::ws, target);
                fds[fd] = target;
            } else if (key == "cloexec") {
                std::getline(words >> std::ws, cloexec);
            } else {
                words >> masks[key];
            }
        }
        std::string all;
        for (const auto& [fd, target] : fds) all += " " + std::to_string(fd) + "->" + target;
        for (const auto& [fd, target] : fds) {
            EXPECT_LE(fd, 3) << all;
            EXPECT_NE(target, fresh_) << "fd " << fd << all;
            EXPECT_NE(target.rfind(fresh_ + "/", 0), 0u) << "fd " << fd << all;
        }
        for (int fd : {0, 1, 2, 3}) EXPECT_EQ(fds.count(fd), 1u) << "fd " << fd << all;
        EXPECT_EQ(fds[3].rfind("pipe:", 0), 0u) << all;
        EXPECT_EQ(cloexec, "3 1");
        for (const char* mask : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
            ASSERT_EQ(masks.count(mask), 1u) << mask << " in: " << text;
            for (int s : {SIGTERM, SIGINT, SIGHUP}) {
                const bool ignored = std::string(mask) == "SigIgn:" &&
                                     std::count(c.ignored.begin(), c.ignored.end(), s) != 0;
                EXPECT_EQ(signal_in_mask(masks[mask], s), ignored) << mask << " signal " << s;
            }
        }
    }
}

// A game killed outright takes its child along, also a child hanging in
// the graphics driver before the game's first flip. (This process takes in
// the game's orphans, so that it sees the child end, or sees it live on.)
TEST_F(DriverProbeX, TheChildDiesWithTheGame) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Restore {
        ~Restore() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } restore;
    const std::string pid_file = dir_ + "/child.pid";
    const pid_t game = spawn_game(fresh_, {}, "hang", pid_file);
    ASSERT_GT(game, 0);
    int status = 0;
    bool game_ended = false;
    const bool asked = wait_until([&] {
        game_ended = game_ended || waitpid(game, &status, WNOHANG) == game;
        return game_ended || exists(pid_file);
    });
    if (!game_ended) kill(game, SIGKILL);
    if (!game_ended) game_ended = reap(game, &status);
    ASSERT_TRUE(asked && exists(pid_file)) << "the game never asked: " << read_file(fresh_ + ".log");
    ASSERT_TRUE(game_ended);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const pid_t child = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(child, 0);
    int child_status = 0;
    const bool died = reap(child, &child_status);
    if (!died) {
        kill(child, SIGKILL);
        waitpid(child, &child_status, 0);
    }
    EXPECT_TRUE(died) << "the child " << child << " lives on without its game";
    EXPECT_TRUE(process_gone(child));
}

}  // namespace
