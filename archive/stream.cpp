#include "archive/stream.h"

#include <cstring>

#include "archive/plain.h"

constexpr StreamFunctionSet kPlainStreamFunctions = {
    plain_open, plain_close, plain_tell, plain_seek, plain_read, plain_eof, plain_idle_check,
    plain_set_dir, plain_get_dir, plain_find_first, plain_find_next, plain_find_close,
};

// Until archives can be read, the archive-aware set serves plain files.
constexpr StreamFunctionSet kArchiveStreamFunctions = kPlainStreamFunctions;

StreamFunctionSet g_stream_functions = kPlainStreamFunctions;
int g_archive_off = 0;

namespace {
char g_extension[64];
}

int install_stream_functions(const StreamFunctionSet* set) {
    if (set) {
        g_stream_functions = *set;
    } else {
        g_stream_functions = g_archive_off == 1 ? kPlainStreamFunctions : kArchiveStreamFunctions;
    }
    return 0;
}

int builtin_stream_functions_installed() {
    const StreamFunctionSet& b = g_archive_off == 1 ? kPlainStreamFunctions : kArchiveStreamFunctions;
    const StreamFunctionSet& l = g_stream_functions;
    return l.open == b.open && l.close == b.close && l.tell == b.tell && l.seek == b.seek &&
           l.read == b.read && l.eof == b.eof && l.set_dir == b.set_dir && l.get_dir == b.get_dir &&
           l.find_first == b.find_first && l.find_next == b.find_next && l.find_close == b.find_close;
}

int archive_use(int on) {
    int off = on == 0 ? 1 : 0;
    if (g_archive_off == off) return 0;
    int builtin = builtin_stream_functions_installed();
    g_archive_off = off;
    if (builtin) install_stream_functions(nullptr);
    return 0;
}

int archive_set_extension(const char* extension) {
    size_t n = extension ? std::strlen(extension) : 0;
    if (n == 0 || n >= sizeof g_extension) {
        g_extension[0] = 0;
    } else {
        std::memcpy(g_extension, extension, n + 1);
    }
    return 0;
}

int archive_layer_init() { return 0; }
int archive_layer_terminate() { return 0; }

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
