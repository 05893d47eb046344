#include "frame/atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kStaleTempAgeNs = static_cast<int64_t>(kStaleTempAgeMinutes) * 60 * kNsPerSecond;
// A process's start is known to the second only (the boot time is given in
// whole seconds), and a file's time is taken from a coarse clock: a process
// counts as started after a temporary only when it started this much later.
constexpr int64_t kStartTimeSlackNs = kNsPerSecond;

// Seconds and nanoseconds as one count, kept within ±2^62 so that the
// differences taken below never overflow, whatever time a file carries.
int64_t to_ns(int64_t sec, int64_t nsec) {
    constexpr int64_t kLimit = INT64_C(1) << 62;
    constexpr int64_t kMaxSec = kLimit / kNsPerSecond - 1;
    if (sec > kMaxSec) return kLimit;
    if (sec < -kMaxSec) return -kLimit;
    return sec * kNsPerSecond + nsec;
}

// Reads the text of a symbolic link, however long.
bool read_link(const std::string& link, std::string* text) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), &buf[0], buf.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buf.size()) {
            text->assign(buf, 0, static_cast<size_t>(n));
            return !text->empty();
        }
        if (buf.size() >= 65536) return false;
        buf.resize(buf.size() * 2);
    }
}

// Follows a chain of symbolic links from path to the name it leads to in the
// end, which need not exist yet. False when the chain loops or cannot be read.
bool follow_links(const std::string& path, std::string* target) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat sb;
        if (::lstat(p.c_str(), &sb) != 0) {
            if (errno != ENOENT) return false;
            *target = p;
            return true;
        }
        if (!S_ISLNK(sb.st_mode)) {
            *target = p;
            return true;
        }
        std::string text;
        if (!read_link(p, &text)) return false;
        // A relative link is relative to the folder that holds it.
        size_t slash = p.rfind('/');
        if (text[0] != '/' && slash != std::string::npos) text = p.substr(0, slash + 1) + text;
        p = text;
    }
    return false;
}

// The folder that holds path, as a path of its own.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// True when s is one or more decimal digits.
bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The pid in an entry name "<base>.<pid>.<n>.tmp", or false when the name is
// not of that form. A pid that no process can have gives 0.
bool temp_name_pid(const std::string& name, const std::string& base, long* pid) {
    const std::string suffix = ".tmp";
    if (name.size() <= base.size() + 1 + suffix.size()) return false;
    if (name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - suffix.size());
    size_t dot = middle.find('.');
    if (dot == std::string::npos) return false;
    const std::string pid_text = middle.substr(0, dot);
    if (!all_digits(pid_text) || !all_digits(middle.substr(dot + 1))) return false;
    long value = 0;
    for (char c : pid_text) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) {
            value = 0;
            break;
        }
    }
    *pid = value;
    return true;
}

// Reads a small file of /proc whole; false when it cannot be read.
bool read_proc_file(const std::string& path, std::string* text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text->clear();
    char buf[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text->append(buf, static_cast<size_t>(n));
        if (text->size() > (1u << 22)) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// The system's boot time in seconds since the epoch ("btime" of /proc/stat).
bool boot_time_seconds(int64_t* seconds) {
    std::string text;
    if (!read_proc_file("/proc/stat", &text)) return false;
    size_t at = text.find("\nbtime ");
    if (at == std::string::npos) return false;
    const char* p = text.c_str() + at + 7;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || v < 0) return false;
    *seconds = v;
    return true;
}

// What is known of the process that has a pid now.
enum class ProcessState { kNone, kStarted, kUnknown };

// Whether a process has pid, and when it started (ns since the epoch): from
// field 22 of /proc/<pid>/stat (clock ticks since boot) and the boot time.
// A process that exists but whose start cannot be read (another user's
// process behind a hidden /proc, no /proc at all) is kUnknown.
ProcessState process_start(long pid, int64_t* start_ns) {
    if (pid <= 0 || pid > INT_MAX) return ProcessState::kNone;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return ProcessState::kNone;
    std::string stat;
    if (!read_proc_file("/proc/" + std::to_string(pid) + "/stat", &stat)) return ProcessState::kUnknown;
    // The name in parentheses (field 2) may hold spaces and parentheses of
    // its own: the fields are counted from the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return ProcessState::kUnknown;
    const char* p = stat.c_str() + close + 1;
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
        if (!*p) return ProcessState::kUnknown;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long ticks = std::strtoull(p, &end, 10);
    if (end == p || errno != 0) return ProcessState::kUnknown;
    const long hz = ::sysconf(_SC_CLK_TCK);
    int64_t boot = 0;
    if (hz <= 0 || !boot_time_seconds(&boot)) return ProcessState::kUnknown;
    const unsigned long long hz_u = static_cast<unsigned long long>(hz);
    const unsigned long long seconds = ticks / hz_u;
    if (seconds > static_cast<unsigned long long>(INT64_C(1) << 40)) return ProcessState::kUnknown;
    *start_ns = to_ns(boot + static_cast<int64_t>(seconds),
                      static_cast<int64_t>((ticks % hz_u) * static_cast<unsigned long long>(kNsPerSecond) / hz_u));
    return ProcessState::kStarted;
}

// Whether a temporary named with pid, as fstatat found it, may go. Ours may:
// our writes are synchronous, so none of ours is in use between them. Another
// pid's only when the temporary has been left untouched long enough and its
// pid names no process, or a process that started after the temporary was
// last written, so it cannot be the one writing it. A fresh temporary may be
// a write in progress, by a process we may not even see (another pid
// namespace sharing the folder), and stays. An old one of such a process
// may go: its rename then fails, and its write with it.
bool temp_may_go(long pid, const struct stat& sb, int64_t now) {
    if (pid == static_cast<long>(::getpid())) return true;
    const int64_t written = to_ns(sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec);
    if (now - written < kStaleTempAgeNs) return false;
    int64_t started = 0;
    switch (process_start(pid, &started)) {
    case ProcessState::kNone:
        return true;
    case ProcessState::kStarted:
        return started - written > kStartTimeSlackNs;
    case ProcessState::kUnknown:
        break;
    }
    return false;
}

// Removes the temporaries of target that killed runs left in its folder.
// Only entries of exactly the temporary's name form are looked at; a link of
// that name is judged by its own time and removed itself, never followed, and
// a folder of that name stays (unlinkat without AT_REMOVEDIR does not remove
// folders).
void remove_stale_temps(const std::string& target) {
    const std::string folder = folder_of(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::pair<std::string, long>> found;
    while (struct dirent* e = ::readdir(dir)) {
        long pid;
        if (e->d_type != DT_DIR && temp_name_pid(e->d_name, base, &pid)) found.emplace_back(e->d_name, pid);
    }
    if (!found.empty()) {
        const int64_t now = g_wall_clock_hook();
        for (const auto& f : found) {
            struct stat sb;
            if (::fstatat(::dirfd(dir), f.first.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(sb.st_mode))
                continue;
            if (temp_may_go(f.second, sb, now)) ::unlinkat(::dirfd(dir), f.first.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// Creates a temporary file of a name no one else uses beside target. A file
// left over by an earlier run never stands in the way: a name that is taken is
// skipped. The new file gets the usual mode for new files (0666 less umask).
int create_temp_beside(const std::string& target, std::string* tmp) {
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
        *tmp = target + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        int fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
}  // namespace

int write_file_atomic(const char* path, const void* data, size_t size) {
    // A link is written through: the file it leads to is replaced and the
    // link itself stays as it is.
    std::string target;
    if (!follow_links(path, &target)) return -1;
    struct stat old;
    bool replacing = ::lstat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) return -1;
    // Only a regular file is replaced, and only one we may write: a file with
    // no write permission for anyone was made read-only on purpose, so it is
    // kept even where the permission check would let us through (root).
    if (replacing &&
        (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return -1;
    remove_stale_temps(target);
    std::string tmp;
    int fd = create_temp_beside(target, &tmp);
    if (fd < 0) return -1;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The new file keeps the mode of the one it replaces.
    if (ok && replacing && ::fchmod(fd, old.st_mode & 0777) != 0) ok = false;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) {
        struct stat sb;
        ok = ::stat(tmp.c_str(), &sb) == 0 && static_cast<size_t>(sb.st_size) == size;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return -1;
    }
    // The rename is durable only once the folder is synced. The new file is
    // in place either way, so a failure here still counts as written.
    g_folder_sync_hook(folder_of(target).c_str());
    return 0;
}

int sync_folder(const char* folder) {
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = ::fsync(fd);
    ::close(fd);
    return r == 0 ? 0 : -1;
}

int (*g_folder_sync_hook)(const char* folder) = sync_folder;

int64_t wall_clock_ns() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return to_ns(ts.tv_sec, ts.tv_nsec);
}

int64_t (*g_wall_clock_hook)() = wall_clock_ns;

long read_file_prefix(const char* path, void* data, size_t size) {
    // Only a regular file is read. Anything else at the path (a folder, a
    // pipe, a device) counts as a file that exists but cannot be read, and is
    // not opened at all; a pipe put there after the check does not make the
    // open wait for a writer.
    struct stat sb;
    if (::stat(path, &sb) != 0) return errno == ENOENT ? -1 : -2;
    if (!S_ISREG(sb.st_mode)) return -2;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? -1 : -2;
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return -2;
    }
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return -2;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return static_cast<long>(got);
}
