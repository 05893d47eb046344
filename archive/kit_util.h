// The kit's small utilities that the archive layer uses: a lock, memory,
// byte strings in the kit-wide character set, the log, and the conversion of
// paths between the kit (Shift-JIS, either separator) and the operating
// system (UTF-8, "/").
#pragma once

#include <cstddef>
#include <string>

struct KitLock;

KitLock* lock_init();
void lock_enter(KitLock* lock);
void lock_leave(KitLock* lock);
void lock_delete(KitLock* lock);

void* kit_alloc(size_t size);
void kit_free(void* p);
void* kit_memcpy(void* dst, const void* src, size_t n);
void* kit_memset(void* dst, int value, size_t n);

// The character set of the kit's own texts (the game's is Shift-JIS, 1).
inline int current_char_set() { return 1; }
// A byte that begins a double-byte character under the character set (see
// CharSet in archive/archive.h: 2 to 4 take every byte from 0x80 up).
inline bool is_lead_byte(unsigned char c, int char_set) {
    if (char_set >= 2 && char_set <= 4) return c >= 0x80;
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The first c in s, stepping over double-byte characters; null if none.
const char* kit_strchr(const char* s, int c);
int kit_strcmp(const char* a, const char* b);
// Upper-cases a-z in place, leaving double-byte characters alone.
char* kit_strupr(char* s);
// What the byte at p is within the string that starts at start: 0 a single
// byte character, 1 the first byte of a double-byte one, 2 its second byte.
int kit_char_kind_at(const char* start, const char* p);

// Writes one message to the kit's log (nothing is written while it is off).
void kit_log(const char* message);
// The last message given to kit_log (for checks of the messages).
const char* kit_last_log_message();

void kit_sleep_ms(int ms);

// A kit path (Shift-JIS, "\" or "/") as the operating system's path (UTF-8,
// "/"). False when it has no UTF-8 form.
bool kit_path_to_os(const char* kit_path, std::string& os_path);
// An operating-system name or path (UTF-8) in the kit's character set. False
// when it has no Shift-JIS form.
bool os_name_to_kit(const char* os_name, std::string& kit_name);
