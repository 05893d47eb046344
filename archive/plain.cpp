// The kit's plain-file layer on Linux. Kit paths are Shift-JIS with "\" or
// "/" separators; they are turned into UTF-8 paths of the operating system
// here. Where the exact name does not exist, each component is looked up
// without regard to the case of a-z, as Windows does; the listings that this
// needs are kept and checked against the directory's change time.
#include "archive/plain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/kit_util.h"

namespace {

// An open plain file: its descriptor and a position of its own. Reads go through pread at that
// position, so the descriptor's own offset never moves and a seek needs no system call.
struct PlainStream {
    int fd;
    // Set when a read returns fewer whole elements than were asked for, and cleared by every seek;
    // plain_eof reports it.
    int at_end;
    int64_t position;
};

// A handle is the PlainStream pointer itself, cast back, so a null handle gives null, which every
// operation below turns into -1.
PlainStream* as_stream(StreamHandle h) { return reinterpret_cast<PlainStream*>(h); }

// Grows on each successful plain_open and shrinks on each plain_close; plain_open_stream_count
// reads it.
std::atomic<int> g_plain_streams_open{0};

// Lowers only the bytes A-Z. Bytes at or above 0x80, such as those of UTF-8 names, stay as they
// are, so two names fold alike only when they differ in ASCII case: "Data.BIN" and "data.bin" both
// give "data.bin".
std::string fold(const std::string& s) {
    std::string f = s;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return f;
}

// ---- Listings of directories, for names that differ only in case ----------------
//
// A listing of an absolute directory is watched with inotify, so that it is
// used without a system call until the directory changes; the events are
// read before every use (or once per walk, see plain_names_refresh). Other
// listings are checked against the directory's identity and change times.

struct Listing {
    // The directory's identity and change times when it was listed. An unwatched listing is used
    // only while stat still gives these same four values.
    dev_t dev;
    ino_t ino;
    struct timespec mtime;
    struct timespec ctime;
    int wd;  // inotify watch, -1 when checked by its times
    // The names are sorted before they are put here, and emplace keeps the first, so with both
    // "A.txt" and "a.txt" present, "a.txt" maps to "A.txt" (0x41 sorts before 0x61).
    std::unordered_map<std::string, std::string> by_folded;  // folded -> real (the first in byte order)
    // Every real name of the directory; only its keys are looked at.
    std::unordered_map<std::string, bool> exact;
};

// When a new listing would go past this count, every listing is dropped at once rather than one at
// a time.
constexpr size_t kMaxListings = 512;
// Only events that add, remove or rename entries, or that delete or move the directory itself;
// writes to files do not matter, since only names are kept. IN_ONLYDIR makes the watch fail for
// anything that is not a directory.
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Guards g_listings, g_watched and g_inotify; every function ending in _locked expects it to be
// held.
std::mutex g_listing_mutex;
std::unordered_map<std::string, Listing>* g_listings;
std::unordered_map<int, std::string>* g_watched;  // watch -> directory
// inotify_init1 is tried only once, by ready_locked; after a failure every listing is checked by
// its times.
int g_inotify = -2;                                // -2 not tried yet, -1 not available
// Grows whenever a watched listing is dropped: what was concluded from the
// watched listings before may no longer hold.
std::atomic<uint64_t> g_names_generation{1};

// Nanoseconds are compared too, so a change within the same second is still seen where the
// filesystem records them.
bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Creates the two maps and the inotify descriptor on first use. False only when a map could not be
// allocated; the next call tries that again.
bool ready_locked() {
    if (!g_listings) g_listings = new (std::nothrow) std::unordered_map<std::string, Listing>();
    if (!g_watched) g_watched = new (std::nothrow) std::unordered_map<int, std::string>();
    if (g_inotify == -2) g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return g_listings && g_watched;
}

// The generation grows for any listing dropped here, watched or not.
void forget_locked(const std::string& key) {
    auto it = g_listings->find(key);
    if (it == g_listings->end()) return;
    g_names_generation.fetch_add(1);
    if (it->second.wd >= 0) {
        g_watched->erase(it->second.wd);
        inotify_rm_watch(g_inotify, it->second.wd);
    }
    g_listings->erase(it);
}

// Forgets a directory and everything below it.
void forget_tree_locked(const std::string& key) {
    // The check for '/' after the prefix keeps "/a/bc" from being dropped along with "/a/b".
    std::vector<std::string> doomed;
    for (const auto& kv : *g_listings) {
        const std::string& k = kv.first;
        if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '/'))
            doomed.push_back(k);
    }
    for (const std::string& k : doomed) forget_locked(k);
}

// Each watch is removed before both maps are emptied; the generation grows once for all of them.
void forget_all_locked() {
    g_names_generation.fetch_add(1);
    for (const auto& kv : *g_watched) inotify_rm_watch(g_inotify, kv.first);
    g_watched->clear();
    g_listings->clear();
}

// Reads the pending change events and forgets the listings they touch.
void drain_locked() {
    // Without inotify no listing has a watch, so there is nothing to read.
    if (g_inotify < 0) return;
    // Aligned so that each event header can be read in place from the buffer.
    alignas(struct inotify_event) char buf[8192];
    for (;;) {
        // The descriptor is non-blocking, so once nothing is pending read returns -1 and the loop
        // ends.
        ssize_t n = read(g_inotify, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const struct inotify_event* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
            // Each record is a header followed by ev->len bytes of name, so the next record starts
            // there.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            // Events were lost, so no listing can be trusted. After this g_watched is empty and
            // the rest of the buffer is skipped by the lookup below.
            if (ev->mask & IN_Q_OVERFLOW) {
                forget_all_locked();
                continue;
            }
            auto w = g_watched->find(ev->wd);
            // Events for watches that were already dropped are ignored.
            if (w == g_watched->end()) continue;
            const std::string key = w->second;
            // The kernel has already removed this watch, so both entries are erased directly, with
            // no inotify_rm_watch as forget_locked would do.
            if (ev->mask & IN_IGNORED) {
                g_names_generation.fetch_add(1);
                g_watched->erase(w);
                g_listings->erase(key);
                continue;
            }
            // The directory itself was deleted or moved: every listing at or below its path is
            // stale.
            if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                forget_tree_locked(key);
            } else {
                // An entry was added or removed: this listing is stale. When the entry is a
                // directory, listings under its path go too; an event on "/data" naming "sub"
                // drops "/data" and "/data/sub" with everything below it, and on "/" the key
                // becomes "/sub", not "//sub".
                forget_locked(key);
                if (ev->len && (ev->mask & IN_ISDIR)) forget_tree_locked((key == "/" ? "" : key) + "/" + ev->name);
            }
        }
    }
}

// Looks a name up in a directory: the exact name when it exists, else the
// first name that equals it without regard to case. Empty when none.
// drained: the change events were read just before (by the caller).
std::string find_in_dir(const std::string& dir, const std::string& name, bool* dir_exists = nullptr,
                        bool drained = false, bool* watched = nullptr) {
    // Cleared first so that every early return leaves both outputs false.
    if (dir_exists) *dir_exists = false;
    if (watched) *watched = false;
    std::lock_guard<std::mutex> guard(g_listing_mutex);
    if (!ready_locked()) return std::string();
    // Only absolute paths are watched: a relative key such as "." would name a different directory
    // after a chdir, and its watch would not follow.
    const bool watchable = g_inotify >= 0 && !dir.empty() && dir[0] == '/';
    // A caller that has just called plain_names_refresh passes drained, which saves one read per
    // lookup.
    if (watchable && !drained) drain_locked();
    auto it = g_listings->find(dir);
    // After draining, a watched listing is used as it stands with no stat; every other case checks
    // the directory with stat first.
    if (!(watchable && it != g_listings->end() && it->second.wd >= 0)) {
        struct stat st;
        // Gone or no longer a directory: any old listing is dropped and dir_exists stays false.
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (it != g_listings->end()) forget_locked(dir);
            return std::string();
        }
        // A new listing is made when there is none or when any of the four recorded values
        // differs.
        if (it == g_listings->end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
            !same_time(it->second.mtime, st.st_mtim) || !same_time(it->second.ctime, st.st_ctim)) {
            if (it != g_listings->end()) forget_locked(dir);
            if (g_listings->size() >= kMaxListings) forget_all_locked();
            Listing l;
            l.dev = st.st_dev;
            l.ino = st.st_ino;
            l.mtime = st.st_mtim;
            l.ctime = st.st_ctim;
            l.wd = -1;
            // Watch first, so that a change while the names are read is seen.
            if (watchable) {
                // inotify gives one watch per inode, so a watch number already in g_watched means
                // the same directory is kept under another key; this listing then stays unwatched
                // and is checked by its times.
                int wd = inotify_add_watch(g_inotify, dir.c_str(), kWatchMask);
                if (wd >= 0 && !g_watched->count(wd)) {
                    l.wd = wd;
                    (*g_watched)[wd] = dir;
                }
            }
            // When the directory cannot be opened, the new watch is undone so that g_watched never
            // holds a watch without a listing, and nothing is stored.
            DIR* d = opendir(dir.c_str());
            if (!d) {
                if (l.wd >= 0) {
                    g_watched->erase(l.wd);
                    inotify_rm_watch(g_inotify, l.wd);
                }
                return std::string();
            }
            std::vector<std::string> names;
            while (dirent* de = readdir(d)) names.emplace_back(de->d_name);
            closedir(d);
            // readdir gives no particular order; sorting makes by_folded keep the lowest name in
            // byte order.
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                l.exact.emplace(n, true);
                l.by_folded.emplace(fold(n), n);
            }
            it = g_listings->insert_or_assign(dir, std::move(l)).first;
        }
    }
    if (dir_exists) *dir_exists = true;
    const Listing& l = it->second;
    if (watched) *watched = l.wd >= 0;
    // The exact name wins even when another case of it sorts first.
    if (l.exact.count(name)) return name;
    auto f = l.by_folded.find(fold(name));
    return f == l.by_folded.end() ? std::string() : f->second;
}

// Resolves an operating-system path component by component without regard
// to case. Empty when a component does not exist.
std::string resolve_nocase(const std::string& path) {
    // Most often only the last name differs in case: try its directory as it
    // stands first.
    size_t slash = path.rfind('/');
    // The quick path needs a name after the last slash; a path with no slash or with a trailing
    // slash goes component by component.
    if (slash != std::string::npos && slash + 1 < path.size()) {
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        std::string last = path.substr(slash + 1);
        // "." and ".." are never matched by case.
        if (last != "." && last != "..") {
            bool parent_exists = false;
            std::string real = find_in_dir(parent, last, &parent_exists);
            // Once the parent exists the answer is final: "/Data/file.TXT" gives "/Data/file.txt"
            // when that name is there, and empty when no case matches. Only a missing parent falls
            // through to the walk, which may find the parent in another case.
            if (parent_exists) return real.empty() ? real : (slash == 0 ? std::string("/") : parent + "/") + real;
        }
    }
    // An absolute path starts from "/"; a relative path's first component is looked up in ".".
    std::string out = path.size() && path[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        // Empty parts, from doubled or trailing slashes, are skipped.
        if (part.empty()) continue;
        std::string real = part;
        if (part != "." && part != "..") {
            real = find_in_dir(out.empty() ? "." : out, part);
            // One missing component fails the whole path.
            if (real.empty()) return std::string();
        }
        // Keeps a "//" from following the root.
        if (!out.empty() && out.back() != '/') out += '/';
        out += real;
    }
    // A path made only of empty parts, such as "", gives ".".
    return out.empty() ? std::string(".") : out;
}

// The operating-system forms to try for a kit path: its UTF-8 form and, when
// that differs, the bytes as they stand (a path that is already UTF-8).
int os_forms(const char* kit_path, std::string forms[2]) {
    // Counts the forms written to the array: at most two.
    int n = 0;
    if (kit_path_to_os(kit_path, forms[0])) ++n;
    bool ascii = true;
    for (const char* p = kit_path; *p && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
    if (n == 1 && ascii) return 1;  // both forms are the same
    std::string raw = kit_path;
    std::replace(raw.begin(), raw.end(), '\\', '/');
    // The raw form is added only when the conversion failed or gave other bytes, so no path is
    // tried twice.
    if (n == 0 || raw != forms[0]) forms[n++] = raw;
    return n;
}

// ---- Wildcards of the plain search ---------------------------------------------

bool wild_match(const char* name, const char* pattern) {
    // Matches with one point of backtracking: star remembers the last '*' and star_name the name
    // byte where it began. On a mismatch the star takes one more byte and matching starts again
    // after it. For "ab.txt" against "*.TXT", the star takes "a" and then "b", after which ".txt"
    // matches ".TXT" without regard to case.
    const char* star = nullptr;
    const char* star_name = nullptr;
    while (*name) {
        char p = *pattern;
        char c = *name;
        if (p == '*') {
            star = pattern++;
            star_name = name;
            continue;
        }
        char lp = (p >= 'A' && p <= 'Z') ? static_cast<char>(p + 0x20) : p;
        char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        // At the end of the pattern with name bytes left, only an earlier star can still give a
        // match.
        if (p && (p == '?' || lp == lc)) {
            ++pattern;
            ++name;
            continue;
        }
        if (!star) return false;
        pattern = star + 1;
        name = ++star_name;
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

// Every match is gathered by plain_find_first; next is the index of the one plain_find_next gives
// out.
struct PlainFind {
    std::vector<FoundFileInfo> matches;
    size_t next;
};

// The seconds since 1970 in 100 ns units, added to the gap between 1601 and 1970 in those units.
// One second and 500 ns gives kEpochDelta + 10000005. Times before 1970 all give 1970.
uint64_t to_filetime(const struct timespec& t) {
    constexpr uint64_t kEpochDelta = 116444736000000000ull;
    if (t.tv_sec < 0) return kEpochDelta;
    return kEpochDelta + static_cast<uint64_t>(t.tv_sec) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

}  // namespace

// One read of the pending events under the lock, so that the plain_may_exist calls that follow can
// pass drained.
void plain_names_refresh() {
    std::lock_guard<std::mutex> guard(g_listing_mutex);
    if (ready_locked()) drain_locked();
}

uint64_t plain_names_generation() { return g_names_generation.load(); }

// Answers true whenever it cannot tell: no path, a failed conversion, no slash, a trailing slash,
// or a parent directory that is missing (the parent might still exist under another case). Only
// the converted form is checked, and the lookup relies on the caller's plain_names_refresh for
// fresh events.
bool plain_may_exist(const char* kit_path, bool* watched) {
    if (watched) *watched = false;
    std::string os_path;
    if (!kit_path || !kit_path_to_os(kit_path, os_path)) return true;
    const size_t slash = os_path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= os_path.size()) return true;
    bool parent_exists = false;
    std::string real =
        find_in_dir(slash == 0 ? std::string("/") : os_path.substr(0, slash), os_path.substr(slash + 1), &parent_exists, true,
                    watched);
    return !parent_exists || !real.empty();
}

// Every form is tried exactly first, with stat (any kind of file), and only then each form without
// regard to case, in the same order; the first success wins.
bool plain_resolve_path(const char* kit_path, std::string& os_path) {
    if (!kit_path) return false;
    std::string forms[2];
    int n = os_forms(kit_path, forms);
    for (int i = 0; i < n; ++i) {
        struct stat st;
        if (stat(forms[i].c_str(), &st) == 0) {
            os_path = forms[i];
            return true;
        }
    }
    for (int i = 0; i < n; ++i) {
        std::string r = resolve_nocase(forms[i]);
        if (!r.empty()) {
            os_path = r;
            return true;
        }
    }
    return false;
}

// The last three arguments take no part.
StreamHandle plain_open(const char* path, int, int, int) {
    if (!path || !*path) return 0;
    std::string forms[2];
    int n = os_forms(path, forms);
    int fd = -1;
    for (int i = 0; i < n && fd < 0; ++i) fd = open(forms[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        for (int i = 0; i < n && fd < 0; ++i) {
            std::string r = resolve_nocase(forms[i]);
            if (!r.empty()) fd = open(r.c_str(), O_RDONLY | O_CLOEXEC);
        }
    }
    if (fd < 0) return 0;
    struct stat st;
    // Opening a directory read-only can succeed, so directories are refused here through the open
    // descriptor.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return 0;
    }
    // The record comes from kit_alloc and is given back by plain_close through kit_free.
    PlainStream* s = static_cast<PlainStream*>(kit_alloc(sizeof(PlainStream)));
    if (!s) {
        close(fd);
        return 0;
    }
    s->fd = fd;
    s->at_end = 0;
    s->position = 0;
    g_plain_streams_open.fetch_add(1);
    return reinterpret_cast<StreamHandle>(s);
}

int plain_close(StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    close(s->fd);
    kit_free(s);
    g_plain_streams_open.fetch_sub(1);
    return 0;
}

int plain_open_stream_count() { return g_plain_streams_open.load(); }

// A position above INT_MAX cannot be told as an int and gives -1.
int plain_tell(StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    return s->position > INT_MAX ? -1 : static_cast<int>(s->position);
}

// Origin 1 counts from the position, 2 from the size that fstat gives, and any other value from
// the start. Only a negative target is refused; going past the end is allowed. Size 100 with
// offset -10 from origin 2 gives 90.
int plain_seek(StreamHandle h, int offset, int origin) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    int64_t base = 0;
    if (origin == 1) {
        base = s->position;
    } else if (origin == 2) {
        struct stat st;
        if (fstat(s->fd, &st) != 0) return -1;
        base = st.st_size;
    }
    int64_t to = base + offset;
    if (to < 0) return -1;
    s->position = to;
    s->at_end = 0;
    return 0;
}

unsigned plain_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return static_cast<unsigned>(-1);
    if (elem_size == 0 || count == 0 || !buf) return 0;
    // Worked out in 64 bits so that elem_size times count cannot overflow.
    const uint64_t want = static_cast<uint64_t>(elem_size) * count;
    uint64_t got = 0;
    char* p = static_cast<char*>(buf);
    while (got < want) {
        // Each pread asks for at most 1 GiB.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(want - got, 1u << 30));
        ssize_t r = pread(s->fd, p + got, chunk, static_cast<off_t>(s->position + got));
        // An interrupted read is retried; the end of the file or an error stops with what was read
        // so far.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<uint64_t>(r);
    }
    // Whole elements only: the bytes of a partial last one stay unread.
    const uint64_t elements = got / elem_size;
    s->position += static_cast<int64_t>(elements * elem_size);
    // With elem_size 4, count 3 and 10 bytes left: got is 10, two elements count, the position
    // moves by 8 and at_end is set.
    if (elements < count) s->at_end = 1;
    return static_cast<unsigned>(elements);
}

// A null handle also reports -1.
int plain_eof(StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    return s->at_end ? -1 : 0;
}

// A plain stream has nothing pending, so a valid handle is always ready (1).
int plain_idle_check(StreamHandle h) { return as_stream(h) ? 1 : -1; }

// -1 when the path cannot be resolved, even without regard to case, or when chdir fails.
int plain_set_dir(const char* path) {
    std::string os_path;
    if (!path || !plain_resolve_path(path, os_path)) return -1;
    return chdir(os_path.c_str()) == 0 ? 0 : -1;
}

// An ASCII directory is copied as it is. Either way, a path that leaves no room for its terminator
// in kPathCapacity bytes gives -1.
int plain_get_dir(char* buf) {
    if (!buf) return -1;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return -1;
    size_t n = 0;
    bool ascii = true;
    for (; cwd[n]; ++n) ascii = ascii && static_cast<unsigned char>(cwd[n]) < 0x80;
    if (ascii) {
        if (n >= static_cast<size_t>(kPathCapacity)) return -1;
        std::memcpy(buf, cwd, n + 1);
        return 0;
    }
    std::string kit;
    if (!os_name_to_kit(cwd, kit)) kit = cwd;  // no Shift-JIS form: the bytes as they are
    if (kit.size() >= static_cast<size_t>(kPathCapacity)) return -1;
    std::memcpy(buf, kit.c_str(), kit.size() + 1);
    return 0;
}

// out is zeroed first, so a failure leaves zeros. Times before 1970 are rounded down to a whole
// earlier second: kEpochDelta - 1 gives -1 second. The date is in the local time zone.
int filetime_to_local_date(uint64_t filetime, FileDateTime* out) {
    if (!out) return -1;
    constexpr uint64_t kEpochDelta = 116444736000000000ull;
    std::memset(out, 0, sizeof *out);
    int64_t secs = filetime >= kEpochDelta ? static_cast<int64_t>((filetime - kEpochDelta) / 10000000ull)
                                           : -static_cast<int64_t>((kEpochDelta - filetime + 9999999ull) / 10000000ull);
    time_t t = static_cast<time_t>(secs);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return -1;
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
    return 0;
}

intptr_t plain_find_first(const char* pattern, FoundFileInfo* info) {
    if (!pattern || !*pattern) return -1;
    // The directory part is everything up to the last separator.
    std::string kit = pattern;
    size_t cut = std::string::npos;
    const int cs = current_char_set();
    // The byte after a lead byte is stepped over, so it is never taken for a separator even when
    // it equals "\".
    for (size_t i = 0; i < kit.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(kit[i]);
        if (is_lead_byte(c, cs) && i + 1 < kit.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/') cut = i;
    }
    // The directory part keeps its trailing separator; "data\*.bin" gives "data\" and "*.bin". A
    // pattern with no separator searches ".".
    std::string dir_part = cut == std::string::npos ? "." : kit.substr(0, cut + 1);
    std::string name_pattern = cut == std::string::npos ? kit : kit.substr(cut + 1);
    std::string dir_os;
    // The directory is resolved like any path, so it may be found without regard to case.
    if (!plain_resolve_path(dir_part.c_str(), dir_os)) return -1;
    DIR* d = opendir(dir_os.c_str());
    if (!d) return -1;
    std::vector<std::string> names;
    while (dirent* de = readdir(d)) names.emplace_back(de->d_name);
    closedir(d);
    // Results come out in byte order of the operating system's names.
    std::sort(names.begin(), names.end());
    PlainFind* f = new (std::nothrow) PlainFind();
    if (!f) return -1;
    f->next = 0;
    for (const std::string& n : names) {
        std::string kit_name;
        // Names with no kit form, or too long for the name field with its terminator, are skipped.
        // "." and ".." are matched like any other name.
        if (!os_name_to_kit(n.c_str(), kit_name) || kit_name.size() >= sizeof(FoundFileInfo::name)) continue;
        if (!wild_match(kit_name.c_str(), name_pattern.c_str())) continue;
        struct stat st;
        // Entries that stat cannot reach are skipped.
        if (stat((dir_os + "/" + n).c_str(), &st) != 0) continue;
        FoundFileInfo fi;
        std::memset(&fi, 0, sizeof fi);
        std::memcpy(fi.name, kit_name.c_str(), kit_name.size() + 1);
        fi.is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
        // A directory reports size 0; the size is split into two 32-bit halves.
        uint64_t size = fi.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
        fi.size_low = static_cast<uint32_t>(size);
        fi.size_high = static_cast<uint32_t>(size >> 32);
        filetime_to_local_date(to_filetime(st.st_mtim), &fi.created);
        filetime_to_local_date(to_filetime(st.st_mtim), &fi.last_written);
        f->matches.push_back(fi);
    }
    // With no match nothing stays allocated and the caller gets -1.
    if (f->matches.empty()) {
        delete f;
        return -1;
    }
    // The first match is handed out here, so the search continues from index 1.
    if (info) *info = f->matches[0];
    f->next = 1;
    return reinterpret_cast<intptr_t>(f);
}

int plain_find_next(intptr_t find, FoundFileInfo* info) {
    PlainFind* f = reinterpret_cast<PlainFind*>(find);
    if (!f || find == -1 || f->next >= f->matches.size()) return -1;
    if (info) *info = f->matches[f->next];
    ++f->next;
    return 0;
}

// 0 and -1 are never search handles and free nothing; the result is always 0.
int plain_find_close(intptr_t find) {
    if (find != 0 && find != -1) delete reinterpret_cast<PlainFind*>(find);
    return 0;
}
