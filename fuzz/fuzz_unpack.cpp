// The packed-block decoder on any input: it must stay inside the block and
// the output, and report either the header's size or -1.
#include <cstring>

#include "common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    int told = unpack_block(data, static_cast<uint32_t>(size), nullptr, 0);
    if (size < kPackedBlockHeaderSize) {
        FUZZ_CHECK(told == -1);
        return 0;
    }
    uint32_t unpacked = 0;
    std::memcpy(&unpacked, data, 4);
    FUZZ_CHECK(told == -1 || static_cast<uint32_t>(told) == unpacked);
    // Outputs of the header's size and of a capacity the last byte picks.
    const uint32_t capacities[] = {unpacked, static_cast<uint32_t>(data[size - 1]) * 64u};
    for (uint32_t capacity : capacities) {
        if (capacity > (8u << 20)) continue;
        std::vector<unsigned char> out(capacity ? capacity : 1);
        int r = unpack_block(data, static_cast<uint32_t>(size), out.data(), capacity);
        FUZZ_CHECK(r == -1 || (static_cast<uint32_t>(r) == unpacked && unpacked <= capacity));
    }
    return 0;
}
