// What makes this run of the game its own: the lock that keeps a second copy
// of the game from using the same game folder, and the seed of the random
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

// The folders locked while the game runs: the game folder, and its savedata
// folder when that is a folder other than the game folder.
int g_game_fd = -1;
int g_saves_fd = -1;

// Opens a folder for locking without waiting on whatever lies at the path
// (a pipe there is simply not a folder).
int open_folder(const char* path) { return open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC); }

// The one line of a start refused because the lock cannot be taken.
void say_cannot_lock(const std::string& where, int error) {
    std::fprintf(stderr, "hoshikuzu-digger: cannot take the single-copy lock: %s: %s\n", where.c_str(),
                 std::strerror(error));
}

// Takes the lock on an open folder; false, with the refusal's one line, when
// another copy holds it or it cannot be taken.
bool lock_folder(int fd, const std::string& where) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    const int error = errno;
    if (error == EWOULDBLOCK) {
        std::fprintf(stderr, "hoshikuzu-digger: the game is already running (another copy holds the lock on %s)\n",
                     where.c_str());
    } else {
        say_cannot_lock(where, error);
    }
    return false;
}

bool same_folder(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// The lock lies on the game folder itself (the working directory), for the
// whole run, so a savedata folder made, removed or replaced while the game
// runs never lets a second copy in; and also on savedata/ where that is a
// folder (through a link, the folder the link leads to), so game folders that
// share their saves through a link refuse each other too. It needs no home,
// no runtime folder and no file of its own. The system drops it when the
// process ends, however it ends.
bool take_instance_lock() {
    // The folders' full paths, for the messages.
    char cwd[4096];
    const std::string game = getcwd(cwd, sizeof cwd) ? cwd : ".";
    const std::string saves = game + "/savedata";
    int game_fd = open_folder(".");
    if (game_fd < 0) {
        say_cannot_lock(game, errno);
        return false;
    }
    if (!lock_folder(game_fd, game)) {
        close(game_fd);
        return false;
    }
    int saves_fd = open_folder("savedata");
    if (saves_fd < 0 && errno != ENOENT && errno != ENOTDIR) {
        say_cannot_lock(saves, errno);
        close(game_fd);
        return false;
    }
    if (saves_fd >= 0 && same_folder(game_fd, saves_fd)) {
        // savedata leads back to the game folder, whose lock is held already
        // (a second lock on it would be refused to this very process).
        close(saves_fd);
        saves_fd = -1;
    }
    if (saves_fd >= 0 && !lock_folder(saves_fd, saves)) {
        close(saves_fd);
        close(game_fd);
        return false;
    }
    g_game_fd = game_fd;
    g_saves_fd = saves_fd;
    return true;
}

void release_instance_lock() {
    for (int* fd : {&g_saves_fd, &g_game_fd}) {
        if (*fd >= 0) {
            flock(*fd, LOCK_UN);
            close(*fd);
            *fd = -1;
        }
    }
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
