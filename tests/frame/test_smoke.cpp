/*
 * Checks that string literals compile to Shift_JIS: one katakana character takes two bytes.
 */
#include <gtest/gtest.h>

TEST(Charset, LiteralsAreShiftJis) {
    const char* so = "ソ";
    ASSERT_EQ(2u, std::char_traits<char>::length(so));
    EXPECT_EQ(0x83, static_cast<unsigned char>(so[0]));
    EXPECT_EQ(0x5C, static_cast<unsigned char>(so[1]));
}
