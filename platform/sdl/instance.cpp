// What makes this run of the game its own: the lock that keeps a second copy
// of the game from using the same save data, and the seed of the random
// numbers.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "sdl_internal.h"

namespace {

// The folder whose save data the lock guards, and its identity while held.
int g_lock_fd = -1;
dev_t g_lock_dev = 0;
ino_t g_lock_ino = 0;

// Opens a folder for locking without waiting on whatever lies at the path
// (a pipe there is simply not a folder).
int open_folder(const char* path) { return open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

// The lock lies on the game's own folder: its savedata folder (through a
// link, the folder the link leads to, so game folders that share their
// saves share the lock), or the game folder itself when it has none. It
// needs no home, no runtime folder and no file of its own, and whatever the
// environment, two copies of one game folder never run together. The
// system drops it when the process ends, however it ends.
bool take_instance_lock() {
    const char* path = "savedata";
    int fd = open_folder(path);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        path = ".";
        fd = open_folder(path);
    }
    const int open_error = errno;
    // The folder's full path, for the messages.
    char cwd[4096];
    std::string where = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (std::strcmp(path, ".") != 0) where += std::string("/") + path;
    if (fd < 0) {
        std::fprintf(stderr, "hoshikuzu-digger: cannot take the single-copy lock: %s: %s\n", where.c_str(),
                     std::strerror(open_error));
        return false;
    }
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
            std::fprintf(stderr,
                         "hoshikuzu-digger: the game is already running (another copy holds the lock on %s)\n",
                         where.c_str());
        } else {
            std::fprintf(stderr, "hoshikuzu-digger: cannot take the single-copy lock: %s: %s\n", where.c_str(),
                         std::strerror(err));
        }
        return false;
    }
    g_lock_fd = fd;
    g_lock_dev = st.st_dev;
    g_lock_ino = st.st_ino;
    return true;
}

void release_instance_lock() {
    if (g_lock_fd >= 0) {
        flock(g_lock_fd, LOCK_UN);
        close(g_lock_fd);
        g_lock_fd = -1;
    }
}

bool kit_holds_folder_lock(const char* path) {
    if (g_lock_fd < 0 || !path) return false;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == g_lock_dev && st.st_ino == g_lock_ino;
}

// A seed that differs from start to start: the system's random source,
// mixed with both clocks and the process id, which alone still tell starts
// apart should the random source fail.
void seed_random(std::mt19937& random) {
    std::vector<std::uint32_t> words;
    for (clockid_t clock : {CLOCK_REALTIME, CLOCK_MONOTONIC}) {
        struct timespec ts {};
        clock_gettime(clock, &ts);
        std::uint64_t ns =
            static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
        words.push_back(static_cast<std::uint32_t>(ns));
        words.push_back(static_cast<std::uint32_t>(ns >> 32));
    }
    words.push_back(static_cast<std::uint32_t>(getpid()));
    std::uint32_t entropy[8];
    if (getrandom(entropy, sizeof entropy, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof entropy))
        words.insert(words.end(), entropy, entropy + 8);
    std::seed_seq seq(words.begin(), words.end());
    random.seed(seq);
}
