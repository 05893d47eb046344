// Packed blocks: the decoder's vectors, corrupt blocks, and the packer's
// blocks read back.
#include <cstring>

#include "fixture.h"

namespace {

// The header is the unpacked size (4 bytes), the packed size including this 9-byte header (4
// bytes), then the escape byte, in host byte order; six tokens give a packed size of 15.
std::vector<unsigned char> block(uint32_t unpacked, unsigned char escape, const std::vector<unsigned char>& tokens) {
    std::vector<unsigned char> b(9);
    uint32_t packed = static_cast<uint32_t>(9 + tokens.size());
    std::memcpy(&b[0], &unpacked, 4);
    std::memcpy(&b[4], &packed, 4);
    b[8] = escape;
    b.insert(b.end(), tokens.begin(), tokens.end());
    return b;
}

// Takes the output length from the block's own first four bytes and gives exactly that room, so an
// overrun must be caught by unpack_block itself.
std::string unpack(const std::vector<unsigned char>& b, int* result = nullptr) {
    uint32_t size = 0;
    std::memcpy(&size, b.data(), 4);
    std::string out(size, '\0');
    int r = unpack_block(b.data(), static_cast<uint32_t>(b.size()), &out[0], size);
    if (result) *result = r;
    return r < 0 ? "<corrupt>" : out;
}

}  // namespace

TEST(UnpackTest, Vectors) {
    struct Case {
        const char* what;
        uint32_t size;
        unsigned char escape;
        std::vector<unsigned char> tokens;
        std::string expected;
    } cases[] = {
        {"no tokens", 0, 0xFF, {}, ""},
        {"literals and a back-reference", 12, 0xFF, {0x61, 0x62, 0x63, 0xFF, 0x28, 0x02}, "abcabcabcabc"},
        {"escape twice is the escape byte", 2, 0x10, {0x10, 0x10, 0x41}, std::string("\x10" "A", 2)},
        {"a code above the escape is one less", 7, 0x10, {0x41, 0x10, 0x11, 0x00}, "AAAAAAA"},
        {"distance 1, length 8", 9, 0xFF, {0x5A, 0xFF, 0x20, 0x00}, "ZZZZZZZZZ"},
        {"form 3 first has distance 1", 5, 0xFF, {0x51, 0xFF, 0x03}, "QQQQQ"},
        {"form 3 is one further than the last", 12, 0xFF, {0x61, 0x62, 0xFF, 0x00, 0x01, 0xFF, 0x03, 0x63},
         "ababab" "aba" "b" "c" + std::string()},
        {"16-bit distance", 6, 0xFF, {0x31, 0x32, 0xFF, 0x01, 0x01, 0x00}, "121212"},
    };
    // "form 3 is one further": ab, then distance 2 length 4 (abab), then form 3
    // gives distance 3, length 4, copying "bab" + "a"... computed below instead.
    cases[6].expected = [] {
        std::string s = "ab";
        // Four bytes, each copied from two back, turn "ab" into "ababab".
        for (int i = 0; i < 4; ++i) s += s[s.size() - 2];
        // Four bytes, each copied from three back, give "abababbabb", and "c" makes 11 bytes, so
        // 739 replaces the 12 in the table.
        for (int i = 0; i < 4; ++i) s += s[s.size() - 3];
        return s + "c";
    }();
    cases[6].size = static_cast<uint32_t>(cases[6].expected.size());
    for (const Case& c : cases) {
        std::vector<unsigned char> b = block(c.size, c.escape, c.tokens);
        EXPECT_EQ(c.expected, unpack(b)) << c.what;
        // With no output buffer and capacity 0, unpack_block still walks the tokens and returns
        // the unpacked size.
        EXPECT_EQ(static_cast<int>(c.size), unpack_block(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0));
    }
}

TEST(UnpackTest, LongestBackReferenceCopies8195Bytes) {
    // Code bits 3-7 all set, the extra bit, form 0: code 0xFC; extra 0xFF.
    std::vector<unsigned char> b = block(8196, 0x00, {0x41, 0x00, 0xFD, 0xFF, 0x00});
    std::string out = unpack(b);
    EXPECT_EQ(std::string(8196, 'A'), out);
}

TEST(UnpackTest, CorruptBlocksAreRefused) {
    struct Case {
        const char* what;
        std::vector<unsigned char> b;
    } cases[] = {
        {"reference before the start", block(5, 0xFF, {0x41, 0xFF, 0x08, 0x05})},
        {"reference with no output yet", block(4, 0xFF, {0xFF, 0x00, 0x00})},
        {"output past its size", block(3, 0xFF, {0x41, 0xFF, 0x00, 0x00})},
        {"literal past its size", block(1, 0xFF, {0x41, 0x42})},
        {"escape at the end", block(1, 0xFF, {0x41, 0xFF})},
        {"field past the end", block(9, 0xFF, {0x41, 0xFF, 0x02, 0x00})},
        {"extra length past the end", block(90, 0xFF, {0x41, 0xFF, 0x04})},
        {"fewer bytes than its size", block(10, 0xFF, {0x41})},
    };
    for (const Case& c : cases) EXPECT_EQ("<corrupt>", unpack(c.b)) << c.what;

    // Header sizes that do not fit what the caller gives.
    std::vector<unsigned char> ok = block(3, 0xFF, {0x41, 0x42, 0x43});
    char out[3];
    // 8 bytes is one short of the 9-byte header.
    EXPECT_EQ(-1, unpack_block(ok.data(), 8, out, 3));                                  // shorter than a header
    // 11 bytes of input is less than the 12 the header claims.
    EXPECT_EQ(-1, unpack_block(ok.data(), 11, out, 3));                                 // packed size past the input
    // The header asks for 3 bytes of output but only 2 are given.
    EXPECT_EQ(-1, unpack_block(ok.data(), static_cast<uint32_t>(ok.size()), out, 2));  // output too small
    std::vector<unsigned char> huge = block(0x80000000u, 0xFF, {});
    // 0x80000000 could not come back as a positive int, so it is refused even when only the size
    // is asked.
    EXPECT_EQ(-1, unpack_block(huge.data(), 9, nullptr, 0));
}

TEST(UnpackTest, PackerBlocksUnpackToTheirInputAndAreSmaller) {
    std::vector<std::string> inputs = {"", "x", std::string(100000, '\0'), sample_text(200000)};
    std::string all_bytes;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
    // 768 bytes, under the 1000 that the size check at 793 needs, so only the round trip is
    // checked.
    inputs.push_back(all_bytes);  // every byte value, so the escape occurs as a literal
    std::string far = sample_text(70000, 3);
    // The appended 5000 bytes last occur 70000 bytes earlier, past the 65535-byte reach the
    // comment names.
    far += far.substr(0, 5000);  // a repeat further back than 65535 bytes
    inputs.push_back(far);
    for (const std::string& in : inputs) {
        std::vector<unsigned char> b =
            pack_block(reinterpret_cast<const unsigned char*>(in.data()), static_cast<uint32_t>(in.size()));
        EXPECT_TRUE(in == unpack(b)) << in.size();
        if (in.size() > 1000) {
            EXPECT_LT(b.size(), in.size() / 2) << in.size();
        }
    }
}
