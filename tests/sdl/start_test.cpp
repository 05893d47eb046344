// Starting the SDL kit: the lock that lets one copy of a game folder run at
// a time, the refusal to start without a display, and the random source that
// gives each start its own player id.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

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
void expect_refused(const Start& s, std::initializer_list<std::string> words) {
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
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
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

}  // namespace

// The lock lies on the game's own folder: savedata/ (followed through a
// link), or the game folder itself when there is no savedata folder. No
// home, runtime folder or temp folder is needed, and nothing is created.
TEST(KitSdlLock, TheLockLiesOnTheGamesSaveFolder) {
    struct Case {
        const char* what;
        std::function<void(const std::string& game)> make;
        const char* locked;  // below the game folder; "" for the game folder itself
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
        {"savedata a plain file", [](const std::string& g) { std::fclose(std::fopen((g + "/savedata").c_str(), "w")); },
         ""},
        {"savedata a pipe", [](const std::string& g) { ASSERT_EQ(mkfifo((g + "/savedata").c_str(), 0600), 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string game = fresh_dir("game");
        c.make(game);
        std::string locked = *c.locked ? game + "/" + c.locked : game;
        ScopedCwd cwd(game);
        // The environments that refused a start before: no usable home, no runtime folder.
        const std::string missing_home = game + "-home";  // a home that does not exist
        ScopedEnv home("HOME", missing_home.c_str());
        ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
        Start s = start_kit();
        ASSERT_EQ(s.rc, 0) << s.err;
        EXPECT_TRUE(held_by_someone(locked));
        EXPECT_TRUE(kit_holds_folder_lock(locked.c_str()));
        if (*c.locked) {
            EXPECT_FALSE(held_by_someone(game));
        }
        EXPECT_FALSE(kit_holds_folder_lock(TEST_TMP_ROOT));
        EXPECT_EQ(kit_end(), 0);
        EXPECT_FALSE(held_by_someone(locked));
        EXPECT_FALSE(kit_holds_folder_lock(locked.c_str()));
        EXPECT_FALSE(fs::exists(missing_home));
    }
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
        close(fd);
        Start s = start_kit();
        ASSERT_EQ(s.rc, 0) << s.err;
        EXPECT_EQ(kit_end(), 0);
    }
    EXPECT_EQ(start_in_child(game, [] {}), 0);
}

// A save folder the game may not open stops the start, and says why.
TEST(KitSdlLock, AnUnreadableSaveFolderStopsTheStart) {
    if (!is_root()) {
        std::string game = fresh_dir("game-closed");
        fs::create_directory(game + "/savedata");
        chmod((game + "/savedata").c_str(), 0);
        ScopedCwd cwd(game);
        expect_refused(start_kit(), {"cannot take the single-copy lock", game + "/savedata"});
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
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    {
        ScopedEnv x("DISPLAY", nullptr);
        expect_refused(start_kit(), {"no display found"});
        EXPECT_FALSE(held_by_someone(game));
    }
    {
        // A display named but not there: SDL would fall back to drawing off screen.
        std::string run = fresh_dir("run-no-display");  // keeps SDL's Wayland probe quiet
        chmod(run.c_str(), 0700);
        ScopedEnv xdg("XDG_RUNTIME_DIR", run.c_str());
        ScopedEnv x("DISPLAY", ":4093");
        Start s = start_kit();
        EXPECT_EQ(s.rc, -1);
        if (s.rc == 0) kit_end();
        EXPECT_NE(s.err.find("no display found"), std::string::npos) << s.err;
        EXPECT_FALSE(held_by_someone(game));
    }
    // A driver named on purpose is used as asked.
    ScopedEnv named("SDL_VIDEODRIVER", "dummy");
    ScopedEnv x("DISPLAY", nullptr);
    Start s = start_kit();
    ASSERT_EQ(s.rc, 0) << s.err;
    EXPECT_EQ(kit_end(), 0);
}

// The game's process ends with a non-zero status when the kit does not start.
TEST(KitSdlDisplay, TheProgramExitsWithAnError) {
    std::string game = fresh_dir("game-exit");
    std::string cmd = "cd '" + game + "' && env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY '" START_ID_PROGRAM
                      "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {0};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    int status = pclose(p);
    EXPECT_NE(std::string(line).find("no display found"), std::string::npos) << line;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// Each fresh start of the game's process draws a different player id.
TEST(KitSdlRandom, FreshStartsDrawDifferentIds) {
    std::string dir = fresh_dir("ids");
    std::set<int> ids;
    for (int i = 0; i < 8; ++i) {
        std::string cmd = "cd '" + dir + "' && '" START_ID_PROGRAM "'";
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
