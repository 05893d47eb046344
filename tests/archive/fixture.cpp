#include "fixture.h"

#include "archive/stream.h"

std::string read_all_routed(const char* path) {
    StreamHandle h = stream_open(path, 0, 1, 0);
    if (!h) return "<none>";
    std::string out;
    char buf[1000];
    for (;;) {
        unsigned n = stream_read(buf, 1, sizeof buf, h);
        if (n == 0 || n == static_cast<unsigned>(-1)) break;
        out.append(buf, n);
    }
    stream_close(h);
    return out;
}
