#include "archive/plain.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
struct PlainStream {
    FILE* fp;
    int at_end;
};
PlainStream* as_stream(StreamHandle h) { return reinterpret_cast<PlainStream*>(h); }
}  // namespace

StreamHandle plain_open(const char* path, int, int, int) {
    if (!path) return 0;
    FILE* fp = std::fopen(path, "rb");
    if (!fp) return 0;
    auto* s = new PlainStream{fp, 0};
    return reinterpret_cast<StreamHandle>(s);
}

int plain_close(StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    std::fclose(s->fp);
    delete s;
    return 0;
}

int plain_tell(StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    return static_cast<int>(std::ftell(s->fp));
}

int plain_seek(StreamHandle h, int offset, int origin) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    if (std::fseek(s->fp, offset, whence) != 0) return -1;
    s->at_end = 0;
    return 0;
}

unsigned plain_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return static_cast<unsigned>(-1);
    if (elem_size == 0 || count == 0) return 0;
    size_t n = std::fread(buf, elem_size, count, s->fp);
    if (n < count) s->at_end = 1;
    return static_cast<unsigned>(n);
}

int plain_eof(StreamHandle h) {
    PlainStream* s = as_stream(h);
    if (!s) return -1;
    return s->at_end ? -1 : 0;
}

int plain_idle_check(StreamHandle h) { return as_stream(h) ? 1 : -1; }

int plain_set_dir(const char* path) { return path && chdir(path) == 0 ? 0 : -1; }

int plain_get_dir(char* buf) { return buf && getcwd(buf, 260) ? 0 : -1; }

intptr_t plain_find_first(const char*, FoundFileInfo*) { return -1; }
int plain_find_next(intptr_t, FoundFileInfo*) { return -1; }
int plain_find_close(intptr_t) { return 0; }
