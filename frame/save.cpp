#include "frame/save.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frame/scene.h"
#include "platform/kit.h"

SaveData* g_save = nullptr;
SystemSettings* g_system = nullptr;

namespace {
// Set when the settings file exists but could not be read: the defaults that
// stand in for it are kept here, and a write that would put exactly these
// defaults over the unread file is skipped.
bool g_settings_unread = false;
SystemSettings g_settings_stand_in;
// Set when "continue" found a save file that exists but could not be read:
// the game goes on from new-game values in memory, and the save writers
// refuse to put them over the player's unread progress for the rest of the run.
bool g_save_unread = false;
}  // namespace

namespace {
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

// The text of a process's executable link; empty when it cannot be read.
std::string exe_of(const std::string& proc_entry) {
    std::string text;
    if (!read_link("/proc/" + proc_entry + "/exe", &text)) return "";
    return text;
}

// Whether a temporary made by process pid may go: it is ours (our writes are
// synchronous, so none of ours is in use between them), its process is gone,
// or, while we hold the folder's lock, the pid now belongs to something that
// is not a copy of the game. A running copy's temporary is never touched.
bool temp_is_stale(long pid, bool holds_lock) {
    if (pid <= 0) return true;  // no process has such a pid
    if (pid == static_cast<long>(::getpid())) return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
    if (!holds_lock) return false;
    const std::string self = exe_of("self");
    const std::string other = exe_of(std::to_string(pid));
    return !self.empty() && !other.empty() && self != other;
}

// Removes the temporaries of target that killed runs left in its folder.
// Only entries of exactly the temporary's name form are looked at; a link of
// that name is removed itself, never followed, and a folder of that name
// stays (unlinkat without AT_REMOVEDIR does not remove folders).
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
        const bool holds_lock = kit_holds_folder_lock(folder.c_str());
        for (const auto& f : found)
            if (temp_is_stale(f.second, holds_lock)) ::unlinkat(::dirfd(dir), f.first.c_str(), 0);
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

void reset_save_data(SaveData* r) {
    r->experience = 0;
    r->money = 0;
    r->play_time = 0;
    r->best_combo = 0;
    for (int& c : r->owned) c = 0;
    for (int& k : r->kills) k = 0;
    for (int& t : r->best_time) t = -1;
    for (int row = 0; row < kStageRowCount; ++row) {
        stage_progress(r, row, kModeNormal) = kProgressClosed;
        stage_progress(r, row, kModeWild) = kProgressOpen;
        stage_progress(r, row, kModeTimeAttack) = kProgressOpen;
    }
    stage_progress(r, 0, kModeNormal) = kProgressOpen;
    stage_progress(r, 4, kModeNormal) = kProgressOpen;
    for (int& p : r->proofs) p = 0;
    r->equipped[kSlotGlove] = -1;
    r->equipped[kSlotClothes] = kFirstClothes;
    r->equipped[kSlotBoots] = kFirstBoots;
    r->equipped[kSlotAccessory] = -1;
    r->owned[kFirstClothes] = 1;
    r->owned[kFirstBoots] = 1;
}

void sanitize_save_data(SaveData* r) {
    int& g = r->equipped[kSlotGlove];
    if (g != -1 && (g < kFirstGlove || g > kLastGlove)) g = -1;
    int& c = r->equipped[kSlotClothes];
    if (c < kFirstClothes || c > kLastClothes) c = kFirstClothes;
    int& b = r->equipped[kSlotBoots];
    if (b < kFirstBoots || b > kLastBoots) b = kFirstBoots;
    int& a = r->equipped[kSlotAccessory];
    if (a != -1 && (a < kFirstAccessory || a > kLastAccessory)) a = -1;
}

void sanitize_system_settings(SystemSettings* r) {
    r->handle_name[31] = 0;
    r->twitter_account[31] = 0;
    auto flag = [](int& v) {
        if (v != 0 && v != 1) v = 1;
    };
    flag(r->mute);
    flag(r->autosave);
    flag(r->click_method);
}

void load_save_data() {
    SaveData loaded;
    std::memset(&loaded, 0, sizeof loaded);
    long n = read_file_prefix(kSaveDataPath, &loaded, sizeof loaded);
    if (n >= 0) {
        // A short file fills only its leading part; the rest stays zero.
        *g_save = loaded;
        sanitize_save_data(g_save);
        return;
    }
    reset_save_data(g_save);
    if (n == -1) {
        write_file_atomic(kSaveDataPath, g_save, sizeof *g_save);
    } else {
        g_save_unread = true;
    }
}

void load_system_settings() {
    g_settings_unread = false;
    SystemSettings loaded;
    std::memset(&loaded, 0, sizeof loaded);
    long n = read_file_prefix(kSystemPath, &loaded, sizeof loaded);
    if (n >= 0) {
        *g_system = loaded;
        sanitize_system_settings(g_system);
        return;
    }
    std::memset(g_system, 0, sizeof *g_system);
    std::strcpy(g_system->handle_name, "noname");
    g_system->twitter_account[0] = 0;
    g_system->player_id = random_int(99999999);
    g_system->mute = 0;
    g_system->autosave = 1;
    g_system->click_method = kClickOnRelease;
    // An unreadable file is never replaced: defaults are written only when
    // there is no file at all.
    if (n == -1) {
        write_file_atomic(kSystemPath, g_system, sizeof *g_system);
    } else {
        g_settings_unread = true;
        g_settings_stand_in = *g_system;
    }
}

void forget_unread_files() {
    g_settings_unread = false;
    g_save_unread = false;
}

int save_system_settings() {
    if (g_settings_unread && std::memcmp(&g_settings_stand_in, g_system, sizeof *g_system) == 0) return -1;
    if (write_file_atomic(kSystemPath, g_system, sizeof *g_system) != 0) return -1;
    g_settings_unread = false;
    return 0;
}

int current_play_time() {
    long long t = static_cast<long long>(g_save->play_time) + time_span_ms(time_now_ms(), g_play_time_base);
    return t > INT_MAX ? INT_MAX : static_cast<int>(t);
}

int write_save_data() {
    if (g_save_unread) return -1;
    int old_time = g_save->play_time;
    g_save->play_time = current_play_time();
    if (write_file_atomic(kSaveDataPath, g_save, sizeof *g_save) != 0) {
        g_save->play_time = old_time;
        return -1;
    }
    g_play_time_base = time_now_ms();
    return 0;
}
