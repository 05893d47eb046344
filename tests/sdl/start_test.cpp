// Starting the SDL kit: the lock that lets one copy of the game run at a
// time, and the random source that gives each start its own player id.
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

// Whether another open of the file finds it locked (by the running kit).
bool held_by_someone(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// A child process that holds the lock on path until *release is closed.
pid_t hold_in_child(const std::string& path, int* release) {
    int ready[2], wait_for[2];
    if (pipe(ready) != 0 || pipe(wait_for) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(wait_for[1]);
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
        char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        char c;
        while (read(wait_for[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(wait_for[0]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1) ok = 0;
    close(ready[0]);
    *release = wait_for[1];
    return ok ? pid : -1;
}

bool is_root() { return geteuid() == 0; }

}  // namespace

// Any lock file that cannot be opened, checked and locked stops the start
// with one line saying why: a second copy never runs beside the first.
TEST(KitSdlLock, ALockThatCannotBeTakenStopsTheStart) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* says;
        bool root_only;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "cannot take", false},
        {"a link to a free file",
         [](const std::string& p) {
             std::fclose(std::fopen((p + ".target").c_str(), "w"));
             fs::create_symlink(p + ".target", p);
         },
         "cannot take", false},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink(p + ".target", p); }, "cannot take",
         false},
        {"a file of another user",
         [](const std::string& p) {
             std::fclose(std::fopen(p.c_str(), "w"));
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         },
         "cannot take", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root_only && !is_root()) continue;  // only root can give a file away
        std::string path = fresh_dir("lock-file") + "/game.lock";
        c.make(path);
        bool target_was_there = fs::exists(path + ".target");
        ScopedEnv lock("HOSHI_LOCK_FILE", path.c_str());
        expect_refused(start_kit(), {c.says, path});
        EXPECT_EQ(fs::exists(path + ".target"), target_was_there);  // nothing made through a link
    }

    // Another process holds the lock: that copy is the game already running.
    std::string path = fresh_dir("lock-held") + "/game.lock";
    ScopedEnv lock("HOSHI_LOCK_FILE", path.c_str());
    int release = -1;
    pid_t child = hold_in_child(path, &release);
    ASSERT_GT(child, 0);
    expect_refused(start_kit(), {"already running", path});
    close(release);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // Once the other copy has ended, this one starts.
    Start s = start_kit();
    ASSERT_EQ(s.rc, 0) << s.err;
    EXPECT_TRUE(held_by_someone(path));
    EXPECT_EQ(kit_end(), 0);
    EXPECT_FALSE(held_by_someone(path));
}

// Without an explicit lock file the lock lies in a folder only this user
// can write: the session's runtime folder when it is private, else a
// folder of the game's own under ~/.cache, made with mode 0700. Each case
// gets a fresh home and runtime folder.
struct LockHome {
    std::string home = fresh_dir("home");
    std::string run = fresh_dir("run");
    ScopedEnv no_override{"HOSHI_LOCK_FILE", nullptr};
    ScopedEnv home_env{"HOME", home.c_str()};
    std::string game_folder() const { return home + "/.cache/hoshikuzu-digger"; }
};

TEST(KitSdlLockFolder, TheLockGoesToAPrivateFolder) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& run)> runtime;  // XDG_RUNTIME_DIR, "" for none
        bool in_runtime;
    };
    const Case cases[] = {
        {"no runtime folder", [](const std::string&) { return std::string(); }, false},
        {"a private runtime folder",
         [](const std::string& r) {
             chmod(r.c_str(), 0700);
             return r;
         },
         true},
        {"a runtime folder others may write",
         [](const std::string& r) {
             chmod(r.c_str(), 0777);
             return r;
         },
         false},
        {"a relative runtime folder", [](const std::string&) { return std::string("run"); }, false},
        {"a runtime folder that is a link",
         [](const std::string& r) {
             chmod(r.c_str(), 0700);
             fs::create_symlink(r, r + "-link");
             return r + "-link";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockHome h;
        std::string run = c.runtime(h.run);
        ScopedEnv xdg("XDG_RUNTIME_DIR", run.empty() ? nullptr : run.c_str());
        Start s = start_kit();
        ASSERT_EQ(s.rc, 0) << s.err;
        std::string in_runtime = h.run + "/hoshikuzu-digger.lock";
        std::string in_home = h.game_folder() + "/hoshikuzu-digger.lock";
        EXPECT_EQ(held_by_someone(in_runtime), c.in_runtime);
        EXPECT_EQ(held_by_someone(in_home), !c.in_runtime);
        if (!c.in_runtime) {
            struct stat st;
            ASSERT_EQ(lstat(h.game_folder().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        EXPECT_EQ(kit_end(), 0);
    }
}

TEST(KitSdlLockFolder, AFolderOthersCouldWriteStopsTheStart) {
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> make;
        const char* says;
        bool root_only;
    };
    const Case cases[] = {
        {"group may write",
         [](const std::string& f) {
             fs::create_directories(f);
             chmod(f.c_str(), 0770);
         },
         "other users may write", false},
        {"anyone may write",
         [](const std::string& f) {
             fs::create_directories(f);
             chmod(f.c_str(), 0777);
         },
         "other users may write", false},
        {"a link to a private folder",
         [](const std::string& f) {
             fs::create_directories(f + "-real");
             chmod((f + "-real").c_str(), 0700);
             fs::create_symlink(f + "-real", f);
         },
         "symbolic link", false},
        {"owned by another user",
         [](const std::string& f) {
             fs::create_directories(f);
             chmod(f.c_str(), 0700);
             ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
         },
         "another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root_only && !is_root()) continue;  // only root can give a folder away
        LockHome h;
        ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
        c.make(h.game_folder());
        expect_refused(start_kit(), {c.says, h.game_folder()});
        EXPECT_FALSE(fs::exists(h.game_folder() + "-real/hoshikuzu-digger.lock"));
    }

    // ~/.cache is no folder at all: no place for the lock, no start.
    LockHome h;
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    std::fclose(std::fopen((h.home + "/.cache").c_str(), "w"));
    expect_refused(start_kit(), {"cannot take", h.game_folder()});
}

// Each fresh start of the game's process draws a different player id.
TEST(KitSdlRandom, FreshStartsDrawDifferentIds) {
    std::string dir = fresh_dir("ids");
    std::set<int> ids;
    for (int i = 0; i < 8; ++i) {
        std::string lock = dir + "/lock-" + std::to_string(i);
        std::string cmd = "HOSHI_LOCK_FILE='" + lock + "' '" START_ID_PROGRAM "'";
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
