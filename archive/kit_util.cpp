// The kit's utilities for the archive layer, on Linux.
#include "archive/kit_util.h"

#include <iconv.h>
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/archive.h"

struct KitLock {
    pthread_mutex_t mutex;
};

// Allocates a mutex with default attributes and returns null when allocation fails. lock_enter and
// lock_leave ignore null, so such a lock does nothing.
KitLock* lock_init() {
    KitLock* lock = static_cast<KitLock*>(std::malloc(sizeof(KitLock)));
    if (!lock) return nullptr;
    pthread_mutex_init(&lock->mutex, nullptr);
    return lock;
}

void lock_enter(KitLock* lock) {
    if (lock) pthread_mutex_lock(&lock->mutex);
}

void lock_leave(KitLock* lock) {
    if (lock) pthread_mutex_unlock(&lock->mutex);
}

void lock_delete(KitLock* lock) {
    if (!lock) return;
    pthread_mutex_destroy(&lock->mutex);
    std::free(lock);
}

// Asks for at least one byte, so a request for zero bytes still gets a pointer that kit_free
// accepts.
void* kit_alloc(size_t size) { return std::malloc(size ? size : 1); }
void kit_free(void* p) { std::free(p); }
void* kit_memcpy(void* dst, const void* src, size_t n) { return n ? std::memcpy(dst, src, n) : dst; }
void* kit_memset(void* dst, int value, size_t n) { return n ? std::memset(dst, value, n) : dst; }

// Steps over each double-byte character whole, so a trail byte equal to c, such as 0x5C after a
// Shift-JIS lead byte, is never matched. Searching for 0 gives the terminator.
const char* kit_strchr(const char* s, int c) {
    if (!s) return nullptr;
    const int cs = current_char_set();
    const char ch = static_cast<char>(c);
    for (const char* p = s;; ++p) {
        if (*p == ch) return p;
        if (*p == 0) return nullptr;
        if (is_lead_byte(static_cast<unsigned char>(*p), cs)) {
            // A lead byte just before the terminator: only a search for 0 still succeeds, at that
            // terminator.
            if (p[1] == 0) return ch == 0 ? p + 1 : nullptr;
            ++p;
        }
    }
}

int kit_strcmp(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

char* kit_strupr(char* s) {
    if (!s) return s;
    const int cs = current_char_set();
    for (char* p = s; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (is_lead_byte(c, cs)) {
            if (p[1] == 0) break;
            ++p;
            continue;
        }
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 0x20);
    }
    return s;
}

// Walks from start, because a byte's role depends on every byte before it: in "\x83\x5C" under
// Shift-JIS, p at the second byte gives 2, though 0x5C alone is a backslash. A lead byte right
// before the terminator counts as single.
int kit_char_kind_at(const char* start, const char* p) {
    const int cs = current_char_set();
    int kind = 0;
    for (const char* q = start; q <= p && *q; ++q) {
        if (is_lead_byte(static_cast<unsigned char>(*q), cs) && q[1] != 0) {
            if (q == p) return 1;
            if (q + 1 == p) return 2;
            ++q;
            continue;
        }
        if (q == p) return 0;
    }
    return kind;
}

namespace {
char g_last_log[512];
}

// The kit's own log may replace this one.
__attribute__((weak)) void kit_log(const char* message) {
    if (!message) return;
    // Keeps at most 511 bytes. strncpy leaves a long message unterminated, so the next line adds
    // the terminator.
    std::strncpy(g_last_log, message, sizeof g_last_log - 1);
    g_last_log[sizeof g_last_log - 1] = 0;
}

const char* kit_last_log_message() { return g_last_log; }

void kit_sleep_ms(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns.
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left into t, so after a signal the loop sleeps only for the
    // remainder.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

namespace {

bool all_ascii(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

// Converts in one iconv call into a buffer of four bytes per input byte plus four. It is false
// when the conversion cannot be opened, meets a bad sequence, runs out of room or leaves input
// unread.
bool convert(const char* from, const char* to, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = &out[0];
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || src_left != 0) return false;
    out.resize(out.size() - dst_left);
    return true;
}

}  // namespace

bool kit_path_to_os(const char* kit_path, std::string& os_path) {
    if (!kit_path) return false;
    std::string s = kit_path;
    const int cs = current_char_set();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Skips the trail byte of a double-byte character, so a 0x5C there is not turned into a
        // separator.
        if (is_lead_byte(c, cs)) {
            ++i;
            continue;
        }
        if (c == '\\') s[i] = '/';
    }
    if (all_ascii(s.c_str())) {
        os_path = std::move(s);
        return true;
    }
    return convert("CP932", "UTF-8", s, os_path);
}

bool os_name_to_kit(const char* os_name, std::string& kit_name) {
    if (!os_name) return false;
    if (all_ascii(os_name)) {
        kit_name = os_name;
        return true;
    }
    return convert("UTF-8", "CP932", os_name, kit_name);
}

// Pins the numbers is_lead_byte relies on: 1 uses the Shift-JIS lead ranges, and 2 to 4 take every
// byte from 0x80 up.
static_assert(kCharSetShiftJis == 1 && kCharSetHangul == 2 && kCharSetGbk == 4, "character sets as kit_util.h reads them");
