// The decoder of packed archive entries: literal bytes and back-references
// introduced by one escape byte chosen per block.
#include <climits>
#include <cstring>

#include "archive/archive.h"

namespace {

// Reads four bytes in the host's byte order; memcpy keeps a read at any alignment defined.
inline uint32_t read_u32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// Returns the unpacked size, or -1 for any malformed or oversized block. The header holds the
// unpacked size at 0, the packed size (header included) at 4 and the escape byte at 8; literal
// bytes and escape sequences follow it.
int unpack_block(const void* block, uint32_t block_length, void* destination, uint32_t capacity) {
    if (!block || block_length < kPackedBlockHeaderSize) return -1;
    const unsigned char* in = static_cast<const unsigned char*>(block);
    const uint32_t unpacked_size = read_u32(in);
    const uint32_t packed_size = read_u32(in + 4);
    const unsigned char escape = in[8];
    if (unpacked_size > static_cast<uint32_t>(INT_MAX)) return -1;
    // A null destination only asks for the size, so packed_size is not checked on this path.
    if (!destination) return static_cast<int>(unpacked_size);
    // Bytes of block past packed_size are ignored.
    if (packed_size < kPackedBlockHeaderSize || packed_size > block_length) return -1;
    if (unpacked_size > capacity) return -1;

    unsigned char* const out = static_cast<unsigned char*>(destination);
    const unsigned char* p = in + kPackedBlockHeaderSize;
    const unsigned char* const end = in + packed_size;
    uint32_t w = 0;  // bytes written
    uint32_t last_distance = 0;

    while (p < end) {
        if (*p != escape) {
            // A run of literal bytes up to the next escape.
            const void* at = std::memchr(p, escape, static_cast<size_t>(end - p));
            const unsigned char* q = at ? static_cast<const unsigned char*>(at) : end;
            const uint32_t run = static_cast<uint32_t>(q - p);
            // w never exceeds unpacked_size, so this subtraction cannot wrap.
            if (run > unpacked_size - w) return -1;
            std::memcpy(out + w, p, run);
            w += run;
            p = q;
            continue;
        }
        ++p;
        if (p >= end) return -1;  // an escape byte with nothing after it
        unsigned char c = *p++;
        // Two escapes in a row stand for one literal escape byte.
        if (c == escape) {
            if (w >= unpacked_size) return -1;
            out[w++] = escape;
            continue;
        }
        // The escape value is never a code, so codes above it are stored one higher; with escape
        // 0x10, byte 0x20 gives code 0x1F.
        uint32_t code = c < escape ? c : c - 1u;
        // Bits 3-7 hold the low five bits of length minus 4, bit 2 announces a byte worth 32 each,
        // and bits 0-1 pick the distance form.
        uint32_t length = code >> 3;
        if (code & 4u) {
            if (p >= end) return -1;
            length += 32u * *p++;
        }
        uint32_t field;
        // Forms 0-2 store distance minus 1 in one to three little-endian bytes; form 3 stores
        // nothing and means one more than the previous distance.
        switch (code & 3u) {
            case 0:
                if (end - p < 1) return -1;
                field = p[0];
                p += 1;
                break;
            case 1:
                if (end - p < 2) return -1;
                field = p[0] | (p[1] << 8);
                p += 2;
                break;
            case 2:
                if (end - p < 3) return -1;
                field = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
                p += 3;
                break;
            default:
                field = last_distance;
                break;
        }
        length += 4;
        const uint32_t distance = field + 1;
        last_distance = distance;
        if (distance > w || length > unpacked_size - w) return -1;

        unsigned char* dst = out + w;
        if (length <= distance) {
            std::memcpy(dst, dst - distance, length);
        } else if (distance == 1) {
            std::memset(dst, dst[-1], length);
        } else {
            // The source overlaps what is being written: copy in chunks that
            // double, none of which overlaps its own source.
            uint32_t left = length;
            // Each chunk is a multiple of distance, so the pattern stays aligned: distance 3 and
            // length 10 copy 3 bytes, then 6, then the last 1 from 12 back.
            uint32_t chunk = distance;
            unsigned char* q = dst;
            while (left > chunk) {
                std::memcpy(q, q - chunk, chunk);
                q += chunk;
                left -= chunk;
                chunk *= 2;
            }
            if (left) std::memcpy(q, q - chunk, left);
        }
        w += length;
    }
    if (w != unpacked_size) return -1;
    return static_cast<int>(unpacked_size);
}
