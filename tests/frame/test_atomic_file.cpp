// The temporaries "<file name>.<pid>.<n>.tmp" that write_file_atomic leaves
// when a run is killed mid-write, and which of them a later write removes:
// never one that a running process may still be writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frame/atomic_file.h"
#include "tests/support/test_env.h"

namespace {

constexpr int64_t kMinuteNs = INT64_C(60) * 1000000000;

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A child process, killed and reaped when the object ends.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A pid that no process has any more: a child that has ended and been reaped.
pid_t dead_pid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Another copy of this program: a fork that sleeps. Its name holds ") " and
// numbers, so fields of /proc/<pid>/stat counted from the first ')' would be
// the wrong ones.
void start_copy(Child* child) {
    child->pid = ::fork();
    if (child->pid == 0) {
        ::prctl(PR_SET_NAME, "cp) 1 2 3 4", 0, 0, 0);
        for (;;) ::pause();
    }
}

// Another program: "sleep 30".
void start_other_program(Child* child) {
    char arg0[] = "sleep", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(0, posix_spawnp(&child->pid, "sleep", nullptr, nullptr, argv, environ));
}

// Sets an entry's own last-change time (a link's, not its target's).
void set_written(const std::string& path, int64_t ns) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

// The time the writer's check has for a process's start, in ns since the
// epoch, worked out as it does: field 22 of /proc/<pid>/stat (clock ticks
// since boot) added to "btime" of /proc/stat (whole seconds). The result is
// exact to the nanosecond, whatever the tick length; -1 when it cannot be read.
int64_t process_start_ns(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(fields >> field)) return -1;
    const unsigned long long ticks = std::stoull(field);
    std::ifstream proc_stat("/proc/stat");
    std::string line;
    long long boot = -1;
    while (std::getline(proc_stat, line))
        if (line.compare(0, 6, "btime ") == 0) boot = std::stoll(line.substr(6));
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || hz <= 0) return -1;
    const unsigned long long hz_u = static_cast<unsigned long long>(hz);
    return (boot + static_cast<int64_t>(ticks / hz_u)) * 1000000000 +
           static_cast<int64_t>((ticks % hz_u) * 1000000000ull / hz_u);
}

// An entry's own last-change time as the file system keeps it.
int64_t written_ns(const std::string& path) {
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0) return -1;
    return static_cast<int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
}

// The clock the writer reads, fixed for the life of the object.
int64_t g_fixed_now = 0;
int64_t fixed_clock() { return g_fixed_now; }
struct ClockScope {
    explicit ClockScope(int64_t now) {
        g_fixed_now = now;
        g_wall_clock_hook = fixed_clock;
    }
    ~ClockScope() { g_wall_clock_hook = wall_clock_ns; }
};

}  // namespace

TEST(AtomicFileTemporaries, OnlyLeftoversThatNoRunningProcessMayBeWritingAreRemoved) {
    TempGameDir dir;
    Child copy, other;
    start_copy(&copy);
    ASSERT_NO_FATAL_FAILURE(start_other_program(&other));
    const std::string own = std::to_string(::getpid());
    const std::string dead = std::to_string(dead_pid());
    const std::string live_copy = std::to_string(copy.pid);
    const std::string live_other = std::to_string(other.pid);
    // Both children have started. The writer's clock stands an hour ahead of
    // the real one, so a temporary written an hour "ago" by that clock was
    // written now, after the children started, and one older than that was
    // written before they started.
    const int64_t real_now = wall_clock_ns();
    ClockScope clock(real_now + 60 * kMinuteNs);
    const int64_t margin = kStaleTempAgeMinutes * kMinuteNs;
    // A process's start is known to a clock tick and the boot time to the
    // second, so a temporary counts as older than its pid's process only when
    // written more than a second before the start the writer reads. The rows
    // below put the copy's temporaries 0.9 s and 1.1 s before that start
    // (read the same way here), long past the age margin either way.
    const int64_t copy_start = process_start_ns(copy.pid);
    ASSERT_GT(copy_start, 0);
    const int64_t second = 1000000000;
    write_file("outside.dat", "kept");
    struct Entry {
        const char* what;
        std::string name;
        char kind;        // 'f' file, 'd' folder, 'l' link to ../outside.dat
        int64_t age;      // by the writer's clock
        bool kept;
        bool exact_time = false;  // the row needs its time kept to the nanosecond
    } entries[] = {
        {"a running copy's, fresh", "savedata.dat." + live_copy + ".0.tmp", 'f', 0, true},
        {"another running program's, fresh", "savedata.dat." + live_other + ".0.tmp", 'f', 0, true},
        {"a running copy's, old, written after it started", "savedata.dat." + live_copy + ".1.tmp", 'f',
         60 * kMinuteNs, true},
        {"another running program's, old, written after it started", "savedata.dat." + live_other + ".1.tmp", 'f',
         60 * kMinuteNs, true},
        {"old, written before its pid's process started (pid reused)", "savedata.dat." + live_copy + ".2.tmp", 'f',
         70 * kMinuteNs, false},
        {"old, of another program's pid reused", "savedata.dat." + live_other + ".2.tmp", 'f', 70 * kMinuteNs,
         false},
        {"old, written 0.9 s before its pid's process started (within the slack)",
         "savedata.dat." + live_copy + ".3.tmp", 'f', g_fixed_now - (copy_start - second * 9 / 10), true, true},
        {"old, written 1.1 s before its pid's process started (past the slack)",
         "savedata.dat." + live_copy + ".4.tmp", 'f', g_fixed_now - (copy_start - second * 11 / 10), false, true},
        // A writer we cannot see (another pid namespace) leaves a temporary
        // whose pid names no process here: while fresh it stays.
        {"a pid with no process, fresh", "savedata.dat." + dead + ".0.tmp", 'f', 0, true},
        {"a pid with no process, just under the margin", "savedata.dat." + dead + ".1.tmp", 'f', margin - kMinuteNs,
         true},
        {"a pid with no process, past the margin", "savedata.dat." + dead + ".2.tmp", 'f', margin + kMinuteNs, false},
        {"a pid no process can have, fresh", "savedata.dat.99999999999.0.tmp", 'f', 0, true},
        {"a pid no process can have, old", "savedata.dat.99999999999.1.tmp", 'f', margin + kMinuteNs, false},
        {"pid 0, old", "savedata.dat.0.0.tmp", 'f', margin + kMinuteNs, false},
        {"this process's own, fresh", "savedata.dat." + own + ".7.tmp", 'f', 0, false},
        // A link is judged by its own time and removed itself; the file it
        // leads to stays.
        {"a link, old", "savedata.dat." + dead + ".3.tmp", 'l', margin + kMinuteNs, false},
        {"a link, fresh", "savedata.dat." + dead + ".4.tmp", 'l', 0, true},
        {"a folder, old", "savedata.dat." + dead + ".5.tmp", 'd', margin + kMinuteNs, true},
        // Names that only look alike.
        {"another file's", "system.dat." + dead + ".0.tmp", 'f', margin + kMinuteNs, true},
        {"a longer name", "old-savedata.dat." + dead + ".0.tmp", 'f', margin + kMinuteNs, true},
        {"a pid with a letter", "savedata.dat.x" + dead + ".0.tmp", 'f', margin + kMinuteNs, true},
        {"no .tmp", "savedata.dat." + dead + ".0", 'f', margin + kMinuteNs, true},
        {"no counter", "savedata.dat." + dead + ".tmp", 'f', margin + kMinuteNs, true},
        {"a further suffix", "savedata.dat." + dead + ".0.tmp.bak", 'f', margin + kMinuteNs, true},
    };
    // The running game holds a lock on its folders; it changes nothing here.
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "the folder locked by this process" : "no lock");
        std::filesystem::remove_all("savedata");
        std::filesystem::create_directories("savedata");
        int lock_fd = ::open("savedata", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(lock_fd, 0);
        if (locked) {
            ASSERT_EQ(0, ::flock(lock_fd, LOCK_EX | LOCK_NB));
        }
        std::vector<std::string> expected = {"savedata.dat"};
        for (const Entry& e : entries) {
            const std::string path = "savedata/" + e.name;
            if (e.kind == 'f') write_file(path, "old");
            if (e.kind == 'd') write_file(path + "/inside", "old");
            if (e.kind == 'l') {
                ASSERT_EQ(0, ::symlink("../outside.dat", path.c_str()));
            }
            ASSERT_NO_FATAL_FAILURE(set_written(path, g_fixed_now - e.age));
            if (e.exact_time) {
                ASSERT_EQ(g_fixed_now - e.age, written_ns(path))
                    << e.what << ": the test folder's file system does not keep times to the nanosecond";
            }
            if (e.kept) expected.push_back(e.name);
        }
        std::sort(expected.begin(), expected.end());
        const std::string record(1348, 'r');
        ASSERT_EQ(0, write_file_atomic("savedata/savedata.dat", record.data(), record.size()));
        const std::vector<std::string> left = names_in("savedata");
        for (const Entry& e : entries) {
            const bool there = std::find(left.begin(), left.end(), e.name) != left.end();
            EXPECT_EQ(e.kept, there) << e.what << ": " << e.name;
        }
        EXPECT_EQ(expected, left);
        EXPECT_TRUE(read_file("savedata/savedata.dat") == record);
        EXPECT_EQ("kept", read_file("outside.dat"));
        // The boot time is whole seconds taken from the wall clock: a step of
        // that clock while the rows ran could move the start the writer read.
        EXPECT_EQ(copy_start, process_start_ns(copy.pid)) << "the wall clock was stepped during the test";
        ::close(lock_fd);
    }
    // The children ran all along: what was kept was theirs while they lived.
    EXPECT_EQ(0, ::kill(copy.pid, 0));
    EXPECT_EQ(0, ::kill(other.pid, 0));
}

// With the real clock: the leftovers of a write killed long ago go, those of
// a write in progress stay.
TEST(AtomicFileTemporaries, TheRealClockAgesTemporariesByTheirLastChange) {
    TempGameDir dir;
    const std::string dead = std::to_string(dead_pid());
    const std::string old_name = "savedata.dat." + dead + ".0.tmp";
    const std::string fresh_name = "savedata.dat." + dead + ".1.tmp";
    write_file("savedata/" + old_name, "old");
    write_file("savedata/" + fresh_name, "old");
    ASSERT_NO_FATAL_FAILURE(
        set_written("savedata/" + old_name, wall_clock_ns() - (kStaleTempAgeMinutes + 1) * kMinuteNs));
    const std::string record(84, 's');
    ASSERT_EQ(0, write_file_atomic("savedata/savedata.dat", record.data(), record.size()));
    EXPECT_EQ((std::vector<std::string>{"savedata.dat", fresh_name}), names_in("savedata"));
}

// The temporaries lie beside the file a link leads to, and are looked for
// there.
TEST(AtomicFileTemporaries, LeftoversBesideALinksTargetAreRemoved) {
    TempGameDir dir;
    const std::string dead = std::to_string(dead_pid());
    std::filesystem::create_directories("keep");
    ASSERT_EQ(0, ::symlink("../keep/real.dat", "savedata/savedata.dat"));
    write_file("keep/real.dat." + dead + ".0.tmp", "old");
    ASSERT_NO_FATAL_FAILURE(
        set_written("keep/real.dat." + dead + ".0.tmp", wall_clock_ns() - (kStaleTempAgeMinutes + 1) * kMinuteNs));
    write_file("keep/real.dat." + std::to_string(::getpid()) + ".3.tmp", "old");
    write_file("savedata/savedata.dat." + dead + ".0.tmp", "not the target's");
    ASSERT_NO_FATAL_FAILURE(set_written("savedata/savedata.dat." + dead + ".0.tmp",
                                        wall_clock_ns() - (kStaleTempAgeMinutes + 1) * kMinuteNs));
    const std::string record(1348, 'r');
    ASSERT_EQ(0, write_file_atomic("savedata/savedata.dat", record.data(), record.size()));
    EXPECT_EQ(std::vector<std::string>{"real.dat"}, names_in("keep"));
    EXPECT_TRUE(read_file("keep/real.dat") == record);
    EXPECT_EQ((std::vector<std::string>{"savedata.dat", "savedata.dat." + dead + ".0.tmp"}), names_in("savedata"));
}
