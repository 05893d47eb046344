// Starting the SDL kit: the lock that lets one copy of a game folder run at
// a time, the refusal to start without a display, and the random source that
// gives each start its own player id.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"

namespace fs = std::filesystem;

namespace {

// An empty folder of its own for each name, under this run's temp folder.
std::string fresh_dir(const std::string& name) {
    fs::path dir = fs::path(TEST_TMP_ROOT) / ("start-" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// Sets (or, given nullptr, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// kit_init with what it wrote on stderr.
struct Start {
    int rc;
    std::string err;
};
Start start_kit() {
    testing::internal::CaptureStderr();
    int rc = kit_init();
    return {rc, testing::internal::GetCapturedStderr()};
}

// A refused start: -1, nothing left running, and one line on stderr that
// holds every given word.
void expect_refused(const Start& s, const std::vector<std::string>& words) {
    EXPECT_EQ(s.rc, -1);
    if (s.rc == 0) kit_end();
    EXPECT_EQ(process_messages(), -1);
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
    for (const std::string& w : words) EXPECT_NE(s.err.find(w), std::string::npos) << "'" << w << "' in: " << s.err;
}

// Whether another open of the folder finds it locked (by the running kit).
bool held_by_someone(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// A started program that hangs is ended after two minutes, however busy the
// machine, and the test fails instead of waiting for the test runner's limit.
constexpr auto kHangLimit = std::chrono::seconds(120);
const std::string kEndsWithinHangLimit = "timeout -k 5 120 ";  // before a shell command

// Waits for a child's end and gives its exit status; -1 when it did not
// exit (a signal), or did not end within the hang limit (it is killed).
int wait_for_child(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + kHangLimit;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "a started program did not end within " << kHangLimit.count() << " s";
    return -1;
}

// Starts a fresh process of the game's start (a second copy of the game, as
// another session would start it) in folder, with its environment changed
// by environment, and gives its exit status: 0 started, 1 refused.
int start_in_child(const std::string& folder, const std::function<void()>& environment,
                   const std::string& program = START_ID_PROGRAM) {
    pid_t pid = fork();
    if (pid == 0) {
        environment();
        if (chdir(folder.c_str()) != 0) _exit(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(3);
    }
    return pid < 0 ? -1 : wait_for_child(pid);
}

// The current folder until the end of the scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }

private:
    fs::path old_;
};

bool is_root() { return geteuid() == 0; }

// An X display of this run's own, where the local X server of that display
// would listen (the abstract socket), so that runs side by side never meet:
// a server that hangs up on every client at once, as one that runs but
// refuses the client does, or, not listening, no server at all.
class OwnXDisplay {
public:
    explicit OwnXDisplay(bool hangs_up) {
        for (int tries = 0; tries < 500 && fd_ < 0; ++tries) {
            const int number = 3000 + static_cast<int>((getpid() * 7 + tries * 131) % 3000);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path + 1, path.data(), path.size());
            const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
                close(fd_);
                fd_ = -1;
            }
            if (fd_ >= 0) name_ = ":" + std::to_string(number);
        }
        if (fd_ < 0) {
            ADD_FAILURE() << "no free X display number";
            return;
        }
        if (!hangs_up) return;
        if (listen(fd_, 8) != 0) {
            ADD_FAILURE() << "cannot listen as display " << name_ << ": " << std::strerror(errno);
            return;
        }
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;  // the listening socket was shut down
                close(c);
            }
        });
    }
    ~OwnXDisplay() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
    std::thread thread_;
};

}  // namespace

// The lock lies on the game folder itself, and also on savedata/ where that
// is a folder (followed through a link). No home, runtime folder or temp
// folder is needed, and nothing is created.
TEST(KitSdlLock, TheLockLiesOnTheGameFolderAndItsSaveFolder) {
    struct Case {
        const char* what;
        std::function<void(const std::string& game)> make;
        const char* saves_locked;  // the folder below the game folder locked as well; "" none
    };
    const Case cases[] = {
        {"a savedata folder", [](const std::string& g) { fs::create_directory(g + "/savedata"); }, "savedata"},
        {"no savedata folder", [](const std::string&) {}, ""},
        {"savedata a link to a folder elsewhere",
         [](const std::string& g) {
             fs::create_directory(g + "/shared-saves");
             fs::create_directory_symlink(g + "/shared-saves", g + "/savedata");
         },
         "shared-saves"},
        {"savedata a link back to the game folder",
         [](const std::string& g) { fs::create_directory_symlink(".", g + "/savedata"); }, ""},
        {"savedata a link that leads nowhere",
         [](const std::string& g) { fs::create_directory_symlink(g + "/gone", g + "/savedata"); }, ""},
        {"savedata a plain file", [](const std::string& g) { std::fclose(std::fopen((g + "/savedata").c_str(), "w")); },
         ""},
        {"savedata a pipe", [](const std::string& g) { ASSERT_EQ(mkfifo((g + "/savedata").c_str(), 0600), 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string game = fresh_dir("game");
        c.make(game);
        const std::string saves = *c.saves_locked ? game + "/" + c.saves_locked : "";
        ScopedCwd cwd(game);
        // The lock needs neither a usable home nor a runtime folder.
        const std::string missing_home = game + "-home";  // a home that does not exist
        ScopedEnv home("HOME", missing_home.c_str());
        ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
        Start s = start_kit();
        ASSERT_EQ(s.rc, 0) << s.err;
        EXPECT_TRUE(held_by_someone(game));
        if (!saves.empty()) {
            EXPECT_TRUE(held_by_someone(saves));
        }
        EXPECT_FALSE(held_by_someone(TEST_TMP_ROOT));
        EXPECT_EQ(kit_end(), 0);
        EXPECT_FALSE(held_by_someone(game));
        if (!saves.empty()) {
            EXPECT_FALSE(held_by_someone(saves));
        }
        EXPECT_FALSE(fs::exists(missing_home));
    }
}

// Whatever happens to savedata/ while a copy runs, a second copy of the same
// game folder is refused; once the first has ended it starts.
TEST(KitSdlLock, ASaveFolderMadeOrReplacedDuringARunLetsNoSecondCopyIn) {
    struct Case {
        const char* what;
        std::function<void(const std::string& game)> before, during;
    };
    const Case cases[] = {
        {"savedata made after the start", [](const std::string&) {},
         [](const std::string& g) { fs::create_directory(g + "/savedata"); }},
        {"savedata replaced by a new folder (a backup restored)",
         [](const std::string& g) { fs::create_directory(g + "/savedata"); },
         [](const std::string& g) {
             fs::rename(g + "/savedata", g + "/savedata.old");
             fs::create_directory(g + "/savedata");
         }},
        {"savedata replaced by a link to a new folder",
         [](const std::string& g) { fs::create_directory(g + "/savedata"); },
         [](const std::string& g) {
             fs::remove(g + "/savedata");
             fs::create_directory(g + "/elsewhere");
             fs::create_directory_symlink(g + "/elsewhere", g + "/savedata");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string game = fresh_dir("game-changing");
        c.before(game);
        {
            ScopedCwd cwd(game);
            Start s = start_kit();
            ASSERT_EQ(s.rc, 0) << s.err;
        }
        c.during(game);
        EXPECT_EQ(start_in_child(game, [] {}), 1);
        {
            ScopedCwd cwd(game);  // kit_end goes back to the folder the kit started in
            EXPECT_EQ(kit_end(), 0);
        }
        EXPECT_EQ(start_in_child(game, [] {}), 0);
    }
}

// Game folders that share their saves through a link refuse each other,
// whichever starts first; a game folder of its own runs beside either.
TEST(KitSdlLock, GameFoldersSharingTheirSavesRefuseEachOther) {
    std::string a = fresh_dir("game-sharing-a"), b = fresh_dir("game-sharing-b"), c = fresh_dir("game-own");
    fs::create_directory(a + "/savedata");
    fs::create_directory_symlink(a + "/savedata", b + "/savedata");
    fs::create_directory(c + "/savedata");
    for (const std::string* first : {&a, &b}) {
        const std::string& second = first == &a ? b : a;
        SCOPED_TRACE("first " + *first);
        {
            ScopedCwd cwd(*first);
            Start s = start_kit();
            ASSERT_EQ(s.rc, 0) << s.err;
        }
        EXPECT_EQ(start_in_child(second, [] {}), 1);
        EXPECT_EQ(start_in_child(c, [] {}), 0);
        {
            ScopedCwd cwd(*first);  // kit_end goes back to the folder the kit started in
            EXPECT_EQ(kit_end(), 0);
        }
        EXPECT_EQ(start_in_child(second, [] {}), 0);
    }
    // The refusal names the folder whose lock another copy holds.
    ScopedCwd cwd(b);
    int fd = open((a + "/savedata").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // as the copy of the other game folder holds it
    expect_refused(start_kit(), {"already running", b + "/savedata"});
    EXPECT_FALSE(held_by_someone(b));  // the game folder's lock, taken first, is let go again
    close(fd);
}

// A second copy of one game folder is refused whatever its environment; a
// copy of another game folder runs beside it; once the first copy has ended
// the folder is free again.
TEST(KitSdlLock, OneCopyPerGameFolderWhateverTheEnvironment) {
    std::string game = fresh_dir("game-a"), other = fresh_dir("game-b");
    fs::create_directory(game + "/savedata");
    fs::create_directory(other + "/savedata");
    std::string run = fresh_dir("run");
    chmod(run.c_str(), 0700);
    {
        ScopedCwd cwd(game);
        Start s = start_kit();
        ASSERT_EQ(s.rc, 0) << s.err;
    }
    struct Case {
        const char* what;
        std::function<void()> environment;
    };
    const Case cases[] = {
        {"the same environment", [] {}},
        {"a desktop session's runtime folder", [&] { setenv("XDG_RUNTIME_DIR", run.c_str(), 1); }},
        {"another home", [] { setenv("HOME", TEST_TMP_ROOT, 1); }},
        {"no environment at all", [] { clearenv(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(start_in_child(game, [&] {
                      c.environment();
                      setenv("SDL_VIDEODRIVER", "dummy", 1);
                      setenv("SDL_AUDIODRIVER", "dummy", 1);
                  }),
                  1);
        EXPECT_EQ(start_in_child(other, [&] {
                      c.environment();
                      setenv("SDL_VIDEODRIVER", "dummy", 1);
                      setenv("SDL_AUDIODRIVER", "dummy", 1);
                  }),
                  0);
    }
    // The refusal says so on one line.
    {
        ScopedCwd cwd(game);
        EXPECT_EQ(kit_end(), 0);
        int fd = open("savedata", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // as another copy would hold it
        expect_refused(start_kit(), {"already running", game + "/savedata"});
        EXPECT_FALSE(held_by_someone(game));
        close(fd);
        fd = open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        expect_refused(start_kit(), {"already running", "lock on " + game + ")"});
        EXPECT_FALSE(held_by_someone(game + "/savedata"));
        close(fd);
        Start s = start_kit();
        ASSERT_EQ(s.rc, 0) << s.err;
        EXPECT_EQ(kit_end(), 0);
    }
    EXPECT_EQ(start_in_child(game, [] {}), 0);
}

// A save folder the game may not open stops the start, and says why; the
// game folder's lock is let go again.
TEST(KitSdlLock, AnUnreadableSaveFolderStopsTheStart) {
    {
        std::string game = fresh_dir("game-looping");
        fs::create_directory_symlink("savedata", game + "/savedata");  // a link that leads to itself
        ScopedCwd cwd(game);
        expect_refused(start_kit(), {"cannot take the single-copy lock", game + "/savedata"});
        EXPECT_FALSE(held_by_someone(game));
    }
    if (!is_root()) {
        std::string game = fresh_dir("game-closed");
        fs::create_directory(game + "/savedata");
        chmod((game + "/savedata").c_str(), 0);
        ScopedCwd cwd(game);
        expect_refused(start_kit(), {"cannot take the single-copy lock", game + "/savedata"});
        EXPECT_FALSE(held_by_someone(game));
        chmod((game + "/savedata").c_str(), 0700);
        return;
    }
    // Root opens every folder: the start is made by a user who may not, from
    // a game folder (with its own copy of the program) that user can reach.
    char name[] = "/tmp/hoshikuzu-closed-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string game = name;
    chmod(game.c_str(), 0755);
    std::string program = game + "/start";
    fs::copy_file(START_ID_PROGRAM, program);
    chmod(program.c_str(), 0755);
    auto as_nobody = [] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(4);
    };
    fs::create_directory(game + "/savedata");
    chmod((game + "/savedata").c_str(), 0);
    EXPECT_EQ(start_in_child(game, as_nobody, program), 1);
    chmod((game + "/savedata").c_str(), 0755);
    EXPECT_EQ(start_in_child(game, as_nobody, program), 0);  // the same start, once the folder opens
    fs::remove_all(game);
}

// With no display to show the window on, and no video driver named, the
// game says so on one line and does not start.
TEST(KitSdlDisplay, NoDisplayStopsTheStart) {
    std::string game = fresh_dir("game-no-display");
    ScopedCwd cwd(game);
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    std::string run = fresh_dir("run-no-display");  // a runtime folder with no compositor in it
    chmod(run.c_str(), 0700);
    ScopedEnv xdg("XDG_RUNTIME_DIR", run.c_str());
    // Only a display server may show the game: with none reachable, SDL is
    // never let fall back to drawing off screen or onto the console.
    // A variable that is set but empty counts as unset, SDL_VIDEODRIVER too:
    // SDL would otherwise try every driver it has, and run on one that
    // shows nothing. An X server that runs but will not have the game (here
    // a socket that hangs up at once) is told apart from none at all.
    // A Wayland display named without XDG_RUNTIME_DIR cannot be found.
    OwnXDisplay refusing(true), none(false);
    const char* refused = refusing.name().c_str();
    const char* nothing = none.name().c_str();
    const std::string no_server = std::string("X display ") + nothing + " could not be opened";
    struct Case {
        const char* driver;
        const char* x;
        const char* wayland;
        std::vector<std::string> words;
        const char* runtime = "set";
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {"no display found", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
        {nullptr, "", "", {"no display found"}},
        {"", nullptr, nullptr, {"no display found"}},
        {nullptr, nothing, nullptr, {no_server, "no server runs"}},
        {"", nothing, nullptr, {no_server, "no server runs"}},
        {nullptr, refused, nullptr, {std::string("X display ") + refused + " refused the game", "XAUTHORITY"}},
        {nullptr, nullptr, "wayland-nowhere", {"Wayland display wayland-nowhere could not be opened (no compositor"}},
        {"", nullptr, "wayland-nowhere", {"Wayland display wayland-nowhere could not be opened (no compositor"}},
        {nullptr, nothing, "wayland-nowhere", {"neither", nothing, "wayland-nowhere"}},
        {nullptr, nullptr, "wayland-0", {"Wayland display wayland-0 could not be opened (XDG_RUNTIME_DIR is not set)"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver ? "driver '" + std::string(c.driver) + "', " : "") +
                     (c.x ? c.x : "(unset)") + " / " + (c.wayland ? c.wayland : "(unset)") +
                     (c.runtime ? "" : ", no runtime folder"));
        ScopedEnv named_driver("SDL_VIDEODRIVER", c.driver);
        ScopedEnv x("DISPLAY", c.x);
        ScopedEnv wl("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? run.c_str() : nullptr);
        expect_refused(start_kit(), c.words);
        EXPECT_FALSE(held_by_someone(game));
    }
    // A driver named on purpose is used as asked.
    ScopedEnv named("SDL_VIDEODRIVER", "dummy");
    ScopedEnv x("DISPLAY", nullptr);
    Start s = start_kit();
    ASSERT_EQ(s.rc, 0) << s.err;
    EXPECT_EQ(kit_end(), 0);
}

// The game's process ends with status 1 when the kit does not start, an
// empty SDL_VIDEODRIVER included.
TEST(KitSdlDisplay, TheProgramExitsWithAnError) {
    std::string game = fresh_dir("game-exit");
    OwnXDisplay none(false);
    struct Case {
        std::string environment;
        std::string words;
    };
    const Case cases[] = {
        {"env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY", "no display found"},
        // (The display's libraries keep memory to the end of the process; the
        // kit's own leaks are checked on the dummy driver.)
        {"env -u WAYLAND_DISPLAY SDL_VIDEODRIVER= DISPLAY=" + none.name() + " ASAN_OPTIONS=detect_leaks=0",
         "the X display " + none.name() + " could not be opened"},
        // (Said once: libwayland's own line is not added.)
        {"env -u SDL_VIDEODRIVER -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0 ASAN_OPTIONS=detect_leaks=0",
         "XDG_RUNTIME_DIR is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        std::string cmd =
            "cd '" + game + "' && " + kEndsWithinHangLimit + c.environment + " '" START_ID_PROGRAM "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        int status = pclose(p);
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
}

// Each fresh start of the game's process draws a different player id.
TEST(KitSdlRandom, FreshStartsDrawDifferentIds) {
    std::string dir = fresh_dir("ids");
    std::set<int> ids;
    for (int i = 0; i < 8; ++i) {
        std::string cmd = "cd '" + dir + "' && " + kEndsWithinHangLimit + "'" START_ID_PROGRAM "'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        int id = -1;
        EXPECT_EQ(std::fscanf(p, "%d", &id), 1);
        EXPECT_EQ(pclose(p), 0);
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 99999999);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 8u);
}
