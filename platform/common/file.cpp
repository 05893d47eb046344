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

namespace {
// Reads up to `count` bytes at `pos` without keeping the position: the
// caller seeks to where the next line starts afterwards.
unsigned peek_at(intptr_t handle, int pos, char* out, unsigned count) {
    if (g_stream_functions.seek(handle, pos, 0) != 0) return 0;
    while (g_stream_functions.idle_check(handle) == 0) sleep_ms(0);
    unsigned n = g_stream_functions.read(out, 1, count, handle);
    if (n == static_cast<unsigned>(-1)) return 0;
    while (g_stream_functions.idle_check(handle) == 0) sleep_ms(0);
    return n;
}
}  // namespace

// One line without its CR LF. A line also ends at a NUL byte (which is
// consumed) or when the buffer is full, never inside a double-byte
// character; a lone CR or LF stays in the line. A line that fills the buffer
// exactly, or leaves only its CR in it, still takes its CR LF with it, so a
// line of up to size - 1 bytes always comes back whole and alone.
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
    const unsigned room = static_cast<unsigned>(size - 1);
    unsigned n = g_stream_functions.read(buf, 1, room, handle);
    if (n == 0 || n == static_cast<unsigned>(-1)) return -1;
    if (n > room) n = room;
    while (g_stream_functions.idle_check(handle) == 0) sleep_ms(0);
    unsigned len = 0;       // bytes kept in the line
    unsigned consumed = 0;  // bytes the line takes from the file
    unsigned last = 0;      // where the last character scanned begins
    bool ended = false;
    for (unsigned i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        last = i;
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
        // A lead byte pairs with the next byte unless that byte can never
        // end a character (a control byte such as CR, LF or NUL): then the
        // lead byte stands alone and the line end is still seen.
        if (is_lead_byte(c) && !(i + 1 < n && static_cast<unsigned char>(buf[i + 1]) < 0x40)) {
            if (i + 1 >= n) {
                if (n == room && i > 0) {
                    // Never split a double-byte character: leave its lead byte.
                    len = consumed = i;
                    ended = true;
                    break;
                }
                // A lead byte at the very end of the file stands alone; so
                // does one that is all a two-byte buffer can hold.
                i += 1;
                continue;
            }
            i += 2;
            continue;
        }
        i += 1;
    }
    if (!ended) {
        len = consumed = n;
        if (n == room) {
            // The buffer is full: a CR LF right at its end still ends this
            // line, whether the CR is the buffer's last byte or both follow.
            char next[2];
            if (last == n - 1 && buf[last] == '\r') {
                if (peek_at(handle, start + static_cast<int>(n), next, 1) == 1 && next[0] == '\n') {
                    len = n - 1;
                    consumed = n + 1;
                }
            } else if (peek_at(handle, start + static_cast<int>(n), next, 2) == 2 && next[0] == '\r' &&
                       next[1] == '\n') {
                consumed = n + 2;
            }
        }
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
