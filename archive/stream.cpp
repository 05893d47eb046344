// The live stream table, the two built-in sets, the switches between them and
// the dispatch operations through which the kit reaches the live set.
#include "archive/stream.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "archive/kit_util.h"
#include "archive/plain.h"
#include "archive/routed.h"

// The set that reads only plain files, put in place while archives are switched off.
constexpr StreamFunctionSet kPlainStreamFunctions = {
    plain_open, plain_close, plain_tell, plain_seek, plain_read, plain_eof, plain_idle_check,
    plain_set_dir, plain_get_dir, plain_find_first, plain_find_next, plain_find_close,
};

// The archive-aware set, which reads through the archive on a path or as a plain file.
constexpr StreamFunctionSet kArchiveStreamFunctions = {
    routed_open, routed_close, routed_tell, routed_seek, routed_read, routed_eof, routed_idle_check,
    routed_set_dir, routed_get_dir, routed_find_first, routed_find_next, routed_find_close,
};

// Reading through archives is on from the start of the program.
StreamFunctionSet g_stream_functions = kArchiveStreamFunctions;
// 1 after archive_use(0); it chooses which built-in set install_stream_functions(nullptr) puts
// back and which set counts as built-in.
int g_archive_off = 0;
// Filled by archive_set_extension, empty when none is set.
ArchiveExtension g_archive_extension = {};

// Built from the dispatch functions, so a stream reached through it goes to whichever set is live
// at each call.
StreamAccessOps g_file_stream_access = {
    stream_tell, stream_seek, stream_read, stream_eof, stream_idle_check, stream_close,
};

// The set is copied by value, so later changes to the caller's struct do not take effect. A null
// set puts back the built-in set that matches g_archive_off.
int install_stream_functions(const StreamFunctionSet* set) {
    if (set) {
        g_stream_functions = *set;
    } else {
        g_stream_functions = g_archive_off == 1 ? kPlainStreamFunctions : kArchiveStreamFunctions;
    }
    return 0;
}

int builtin_stream_functions_installed() {
    // Compared against the built-in set for the switch as it stands now.
    const StreamFunctionSet& b = g_archive_off == 1 ? kPlainStreamFunctions : kArchiveStreamFunctions;
    const StreamFunctionSet& l = g_stream_functions;
    // The idle check takes no part in the comparison.
    return l.open == b.open && l.close == b.close && l.tell == b.tell && l.seek == b.seek && l.read == b.read &&
           l.eof == b.eof && l.set_dir == b.set_dir && l.get_dir == b.get_dir && l.find_first == b.find_first &&
           l.find_next == b.find_next && l.find_close == b.find_close;
}

// The built-in check must come before g_archive_off flips, or it would be made against the other
// set. With archives off and the plain set live, archive_use(1) finds it built-in, clears the flag
// and installs the archive set.
int archive_use(int on) {
    const int off = on == 0 ? 1 : 0;
    if (g_archive_off == off) return 0;
    const int builtin = builtin_stream_functions_installed();
    g_archive_off = off;
    // A set that a caller installed is never replaced by this switch.
    if (builtin) install_stream_functions(nullptr);
    return 0;
}

int archive_set_extension(const char* extension) {
    const size_t n = extension ? std::strlen(extension) : 0;
    // A null, empty or too-long extension (length kMaxExtensionLength or more) clears it;
    // otherwise it is copied with its terminator.
    if (n == 0 || n >= static_cast<size_t>(kMaxExtensionLength)) {
        g_archive_extension.text[0] = 0;
        g_archive_extension.length = 0;
    } else {
        std::memcpy(g_archive_extension.text, extension, n + 1);
        g_archive_extension.length = static_cast<int>(n);
    }
    return 0;
}

// Each dispatch reads g_stream_functions at the moment of the call.
StreamHandle stream_open(const char* path, int cache, int blocking, int async) {
    return g_stream_functions.open(path, cache, blocking, async);
}
int stream_close(StreamHandle h) { return g_stream_functions.close(h); }
int stream_tell(StreamHandle h) { return g_stream_functions.tell(h); }
int stream_seek(StreamHandle h, int offset, int origin) { return g_stream_functions.seek(h, offset, origin); }
unsigned stream_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h) {
    return g_stream_functions.read(buf, elem_size, count, h);
}
int stream_eof(StreamHandle h) { return g_stream_functions.eof(h); }
int stream_idle_check(StreamHandle h) { return g_stream_functions.idle_check(h); }
int stream_set_dir(const char* path) { return g_stream_functions.set_dir(path); }
int stream_get_dir(char* buf) { return g_stream_functions.get_dir(buf); }

// A pointer to the live table: a write through it changes the dispatch at once.
StreamFunctionSet* stream_function_table() { return &g_stream_functions; }
StreamAccessOps* file_stream_access() { return &g_file_stream_access; }
StreamAccessOps* memory_stream_access() { return &g_memory_stream_access; }

// Returns 0 whether or not the path resolved or chdir succeeded.
int routed_set_dir(const char* path) {
    std::string os_path;
    if (path && plain_resolve_path(path, os_path) && chdir(os_path.c_str()) != 0) {
        // The current directory stays as it was.
    }
    return 0;
}

int routed_get_dir(char* buf) {
    if (!buf) return 0;
    // Filled through a local buffer of kPathCapacity bytes, so the caller's buffer gets either the
    // whole path or an empty string.
    char dir[kPathCapacity];
    if (plain_get_dir(dir) != 0) {
        buf[0] = 0;  // does not fit the caller's buffer
        return 0;
    }
    std::memcpy(buf, dir, std::strlen(dir) + 1);
    return 0;
}

// ---- Streams over a block of memory ---------------------------------------------------

namespace {

// Reads the caller's bytes in place without copying them; memory_close frees only this record.
struct MemoryStream {
    const unsigned char* data;
    uint32_t size;
    uint32_t position;
    int at_end;
};

MemoryStream* as_memory(StreamHandle h) { return reinterpret_cast<MemoryStream*>(h); }

int memory_tell(StreamHandle h) { return as_memory(h) ? static_cast<int>(as_memory(h)->position) : -1; }

// The target may land on the size but not past it: with size 10 and position 8, an offset of 3
// from origin 1 is refused and the position stays at 8.
int memory_seek(StreamHandle h, int offset, int origin) {
    MemoryStream* m = as_memory(h);
    if (!m) return -1;
    int64_t base = origin == 1 ? m->position : origin == 2 ? m->size : 0;
    int64_t to = base + offset;
    if (to < 0 || to > m->size) return -1;
    m->position = static_cast<uint32_t>(to);
    m->at_end = 0;
    return 0;
}

// Only whole elements of what is left are copied. With size 10, position 4, elem_size 4 and count
// 3: one element, position 8, at_end set.
unsigned memory_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h) {
    MemoryStream* m = as_memory(h);
    if (!m) return static_cast<unsigned>(-1);
    if (elem_size == 0 || count == 0) return 0;
    uint64_t elements = (m->size - m->position) / elem_size;
    if (elements > count) elements = count;
    std::memcpy(buf, m->data + m->position, static_cast<size_t>(elements * elem_size));
    m->position += static_cast<uint32_t>(elements * elem_size);
    if (elements < count) m->at_end = 1;
    return static_cast<unsigned>(elements);
}

// A null handle also reports -1.
int memory_eof(StreamHandle h) { return !as_memory(h) || as_memory(h)->at_end ? -1 : 0; }
int memory_idle_check(StreamHandle h) { return as_memory(h) ? 1 : -1; }

int memory_close(StreamHandle h) {
    if (!as_memory(h)) return -1;
    kit_free(as_memory(h));
    return 0;
}

}  // namespace

StreamAccessOps g_memory_stream_access = {
    memory_tell, memory_seek, memory_read, memory_eof, memory_idle_check, memory_close,
};

StreamHandle memory_stream_open(const void* data, uint32_t size) {
    // Null data is accepted only with size 0.
    if (!data && size) return 0;
    MemoryStream* m = static_cast<MemoryStream*>(kit_alloc(sizeof(MemoryStream)));
    if (!m) return 0;
    m->data = static_cast<const unsigned char*>(data);
    m->size = size;
    m->position = 0;
    m->at_end = 0;
    return reinterpret_cast<StreamHandle>(m);
}
