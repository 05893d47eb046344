// The kit's file handles and whole-file loader, over the live stream table.
#include <cstring>

#include "archive/stream.h"
#include "platform/kit.h"

namespace {
// Whole files larger than this are refused rather than read into memory.
constexpr size_t kMaxWholeFile = 256u * 1024u * 1024u;
}

intptr_t file_open(const char* path, const char*) {
    if (!path) return 0;
    return g_stream_functions.open(path, 0, 1, 0);
}

int file_close(intptr_t handle) {
    if (!handle) return -1;
    return g_stream_functions.close(handle);
}

int file_read_line(char* buf, int size, intptr_t handle) {
    if (!handle || !buf || size <= 0) return -1;
    if (g_stream_functions.eof(handle) != 0) return -1;
    if (size == 1) {
        buf[0] = 0;
        return 0;
    }
    int start = g_stream_functions.tell(handle);
    if (start < 0) return -1;
    while (g_stream_functions.idle_check(handle) == 0) sleep_ms(0);
    unsigned n = g_stream_functions.read(buf, 1, static_cast<unsigned>(size - 1), handle);
    if (n == 0 || n == static_cast<unsigned>(-1)) return -1;
    while (g_stream_functions.idle_check(handle) == 0) sleep_ms(0);
    unsigned len = 0;       // bytes kept in the line
    unsigned consumed = 0;  // bytes the line takes from the file
    bool ended = false;
    for (unsigned i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (c == 0) {
            len = i;
            consumed = i + 1;
            ended = true;
            break;
        }
        if (c == '\r' && i + 1 < n && buf[i + 1] == '\n') {
            len = i;
            consumed = i + 2;
            ended = true;
            break;
        }
        if (c == '\r' && i + 1 == n && n == static_cast<unsigned>(size - 1) && i > 0) {
            // A CR at the end of a full buffer may begin a CR LF: leave it
            // for the next read.
            len = consumed = i;
            ended = true;
            break;
        }
        if (is_lead_byte(c)) {
            if (i + 1 >= n) {
                if (n == static_cast<unsigned>(size - 1)) {
                    // Never split a double-byte character: leave its lead byte.
                    len = consumed = i;
                    ended = true;
                    break;
                }
                i += 1;  // a lead byte at the very end of the file stands alone
                continue;
            }
            i += 2;
            continue;
        }
        i += 1;
    }
    if (!ended) len = consumed = n;
    if (len == 0 && consumed == 0) {
        // Nothing fits (a lone lead byte in a two-byte buffer): take one byte.
        len = consumed = 1;
    }
    buf[len] = 0;
    g_stream_functions.seek(handle, start + static_cast<int>(consumed), 0);
    return 0;
}

int file_at_end(intptr_t handle) {
    if (!handle) return 1;
    int pos = g_stream_functions.tell(handle);
    g_stream_functions.seek(handle, 0, 2);
    int size = g_stream_functions.tell(handle);
    g_stream_functions.seek(handle, pos, 0);
    return pos == size ? 1 : 0;
}

bool kit_load_file(const char* path, std::vector<unsigned char>& out) {
    out.clear();
    if (!path) return false;
    StreamHandle h = stream_open(path, 0, 1, 0);
    if (!h) return false;
    unsigned char chunk[16384];
    bool ok = true;
    for (;;) {
        unsigned n = stream_read(chunk, 1, sizeof chunk, h);
        if (n == static_cast<unsigned>(-1)) {
            ok = false;
            break;
        }
        while (stream_idle_check(h) == 0) sleep_ms(0);
        if (n == 0) break;
        if (out.size() + n > kMaxWholeFile) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof chunk && stream_eof(h) != 0) break;
    }
    stream_close(h);
    if (!ok) out.clear();
    return ok;
}
