// The archive key and the scrambling of archive bytes by their file offset.
#include <cstring>

#include "archive/archive.h"

const unsigned char kSecondArchiveKey[kArchiveKeyLength] = {
    0x3C, 0x91, 0x5E, 0x07, 0xD2, 0x6B, 0xA8, 0x14, 0xF3, 0x49, 0x86, 0x2D,
};

namespace {

// Each key position passes its byte through its own operation: an XOR, a
// rotation to the left and an addition, all modulo 256.
constexpr unsigned char kPositionXor[kArchiveKeyLength] = {
    0x5A, 0x13, 0xC6, 0x2F, 0x88, 0x71, 0x0D, 0xE4, 0x39, 0xB2, 0x67, 0x9E,
};
constexpr unsigned char kPositionRotate[kArchiveKeyLength] = {3, 5, 1, 6, 2, 7, 4, 1, 5, 3, 6, 2};
constexpr unsigned char kPositionAdd[kArchiveKeyLength] = {
    0x1D, 0x6E, 0x93, 0x40, 0xC5, 0x2A, 0x7F, 0xB8, 0x05, 0xD9, 0x64, 0x31,
};

inline unsigned char position_operation(int i, unsigned char b) {
    unsigned v = static_cast<unsigned char>(b ^ kPositionXor[i]);
    unsigned r = kPositionRotate[i];
    v = ((v << r) | (v >> (8 - r))) & 0xFFu;
    return static_cast<unsigned char>(v + kPositionAdd[i]);
}

inline uint64_t load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(unsigned char* p, uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace

void make_archive_key(const char* key_string, ArchiveKey* key) {
    if (!key) return;
    unsigned char raw[kArchiveKeyLength];
    size_t n = key_string ? std::strlen(key_string) : 0;
    if (!key_string || n == 0) {
        // No key string (an empty one defines no key either): the fill value.
        std::memset(raw, kArchiveKeyFill, sizeof raw);
    } else {
        for (int i = 0; i < kArchiveKeyLength; ++i) raw[i] = static_cast<unsigned char>(key_string[i % n]);
    }
    for (int i = 0; i < kArchiveKeyLength; ++i) key->bytes[i] = position_operation(i, raw[i]);
}

void apply_archive_key(uint32_t n, void* buffer, uint32_t file_offset, const ArchiveKey* key) {
    if (!buffer || !key || n == 0) return;
    unsigned char* p = static_cast<unsigned char*>(buffer);
    const unsigned char* k = key->bytes;
    uint32_t ki = file_offset % kArchiveKeyLength;
    // Bring the key index round to 0, byte by byte.
    while (n && ki != 0) {
        *p++ ^= k[ki];
        ki = ki + 1 == kArchiveKeyLength ? 0 : ki + 1;
        --n;
    }
    // Whole runs of 48 bytes (four periods) as six 64-bit words.
    if (n >= 48) {
        unsigned char run[48];
        for (int i = 0; i < 48; ++i) run[i] = k[i % kArchiveKeyLength];
        const uint64_t w0 = load64(run), w1 = load64(run + 8), w2 = load64(run + 16);
        const uint64_t w3 = load64(run + 24), w4 = load64(run + 32), w5 = load64(run + 40);
        while (n >= 48) {
            store64(p, load64(p) ^ w0);
            store64(p + 8, load64(p + 8) ^ w1);
            store64(p + 16, load64(p + 16) ^ w2);
            store64(p + 24, load64(p + 24) ^ w3);
            store64(p + 32, load64(p + 32) ^ w4);
            store64(p + 40, load64(p + 40) ^ w5);
            p += 48;
            n -= 48;
        }
    }
    // The rest, a period at a time and then byte by byte.
    for (uint32_t i = 0; i < n; ++i) p[i] ^= k[i % kArchiveKeyLength];
}
