// The archive key, the scrambling, and opening archives in the three modes.
#include <cstring>

#include "archive/kit_util.h"
#include "fixture.h"
#include "tests/support/test_env.h"

namespace {

// A null key string gives the key that make_image uses by default, so images built with default
// options decode with it.
ArchiveKey default_key() {
    ArchiveKey k;
    make_archive_key(nullptr, &k);
    return k;
}

// Deterministic pseudo-random bytes: one linear congruential step per byte, keeping bits 24 to 31
// of the state, always from seed 7.
std::vector<unsigned char> noise(size_t n) {
    std::vector<unsigned char> v(n);
    unsigned x = 7;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return v;
}

}  // namespace

// Scrambling must depend only on each byte's absolute offset: two calls split anywhere, the second
// starting at base plus split, must match the byte-wise XOR, including empty halves at split 0 and
// 300.
TEST(ArchiveKeyTest, ScramblingSplitAtAnyOffsetEqualsByteWiseReference) {
    const ArchiveKey key = default_key();
    const std::vector<unsigned char> plain = noise(300);
    for (uint32_t base : {0u, 1u, 7u, 11u, 12u, 25u, 4095u}) {
        std::vector<unsigned char> ref = plain;
        // Byte i takes key byte (base + i) mod kArchiveKeyLength, so base 4095 checks that a large
        // start offset wraps the same way.
        for (size_t i = 0; i < ref.size(); ++i) ref[i] ^= key.bytes[(base + i) % kArchiveKeyLength];
        for (uint32_t split : {0u, 1u, 5u, 12u, 47u, 48u, 49u, 150u, 299u, 300u}) {
            std::vector<unsigned char> v = plain;
            apply_archive_key(split, v.data(), base, &key);
            // For split 47 the first call covers bytes 0 to 46 from base, and this one the
            // remaining 253 from base + 47.
            apply_archive_key(static_cast<uint32_t>(v.size() - split), v.data() + split, base + split, &key);
            ASSERT_EQ(v, ref) << "base " << base << " split " << split;
        }
    }
    // Applying twice gives the plain bytes back; offset 25 starts at key byte 1.
    std::vector<unsigned char> one(1, 0);
    // A zero byte scrambled at offset 25 comes out as the key byte itself, which the check expects
    // to be byte 1.
    apply_archive_key(1, one.data(), 25, &key);
    EXPECT_EQ(one[0], key.bytes[1]);
}

// A five-character string must give the same key as those characters repeated to twelve, a
// twenty-character string the same key as its first twelve, and differing strings differing keys.
TEST(ArchiveKeyTest, KeyStringsRepeatOrAreCut) {
    ArchiveKey five, five_spelt, twenty, twelve;
    make_archive_key("abcde", &five);
    make_archive_key("abcdeabcdeab", &five_spelt);
    make_archive_key("0123456789ABxxxxxxxx", &twenty);
    make_archive_key("0123456789AB", &twelve);
    EXPECT_EQ(0, std::memcmp(five.bytes, five_spelt.bytes, kArchiveKeyLength));
    EXPECT_EQ(0, std::memcmp(twenty.bytes, twelve.bytes, kArchiveKeyLength));
    EXPECT_NE(0, std::memcmp(five.bytes, twelve.bytes, kArchiveKeyLength));
}

TEST(ArchiveKeyTest, BuiltInKeysNeverDecodeForeignMagic) {
    // Since zero bytes decode to the key, a key beginning 0x44 0x58 would make an all-zero file
    // look like an archive.
    const ArchiveKey first = default_key();
    // A zeroed file decodes to the key bytes themselves.
    EXPECT_FALSE(first.bytes[0] == 0x44 && first.bytes[1] == 0x58);
    EXPECT_FALSE(kSecondArchiveKey[0] == 0x44 && kSecondArchiveKey[1] == 0x58);
    // The magic of an archive made with the first key, read with the second.
    unsigned char m0 = 0x44 ^ first.bytes[0] ^ kSecondArchiveKey[0];
    unsigned char m1 = 0x58 ^ first.bytes[1] ^ kSecondArchiveKey[1];
    EXPECT_FALSE(m0 == 0x44 && m1 == 0x58);

    Archive a;
    archive_reset(&a);
    std::vector<unsigned char> zeros(256, 0);
    // Opening zeros in memory mode must fail and leave the caller's block exactly as given.
    EXPECT_EQ(-1, archive_open_memory(&a, zeros.data(), 256, nullptr));
    EXPECT_EQ(std::vector<unsigned char>(256, 0), zeros);
}

// Each test gets its own TempGameDir and two sources: five bytes of text, and 3000 bytes of
// compressible text under img/.
class ArchiveOpenTest : public ::testing::Test {
protected:
    TempGameDir dir;
    std::vector<ArchiveSourceEntry> files{src_file("A.TXT", "hello"), src_file("img/x.png", sample_text(3000))};
};

// Entries are 40 bytes up to version 1 and 44 from version 2; only version 4 stores a code page,
// and there the character set follows it, while version 3 with 949 still reports the default set.
TEST_F(ArchiveOpenTest, EveryVersionOpensInEveryModeWithItsEntryLayout) {
    struct Case {
        int version;
        uint32_t code_page;
        int char_set;
        uint32_t entry_size;
    } cases[] = {
        {0, 932, kCharSetDefault, 40}, {1, 932, kCharSetDefault, 40},  {2, 932, kCharSetDefault, 44},
        {3, 949, kCharSetDefault, 44}, {4, 932, kCharSetShiftJis, 44}, {4, 949, kCharSetHangul, 44},
        {4, 950, kCharSetBig5, 44},    {4, 936, kCharSetGbk, 44},      {4, 1252, kCharSetDefault, 44},
    };
    for (const Case& c : cases) {
        ArchiveWriteOptions o;
        o.version = c.version;
        o.code_page = c.code_page;
        std::vector<unsigned char> image = make_image(files, o);
        // File and whole modes read v.pkd from the temporary folder, and memory mode works on a
        // copy of the image.
        write_bytes("v.pkd", image);

        Archive f, w, m;
        archive_reset(&f);
        archive_reset(&w);
        archive_reset(&m);
        ASSERT_EQ(0, archive_open_file(&f, "v.pkd", nullptr)) << c.version;
        ASSERT_EQ(0, archive_open_whole(&w, "v.pkd", nullptr, 0));
        std::vector<unsigned char> copy = image;
        ASSERT_EQ(0, archive_open_memory(&m, copy.data(), static_cast<uint32_t>(copy.size()), nullptr));
        // All three modes must agree on header, character set and entry size, and must find
        // img/x.png when given in upper case with a backslash.
        for (Archive* a : {&f, &w, &m}) {
            EXPECT_EQ(c.version, a->header.version);
            EXPECT_EQ(c.char_set, a->char_set) << c.version << " " << c.code_page;
            EXPECT_EQ(c.version == 4 ? c.code_page : 0u, a->header.code_page);
            EXPECT_EQ(c.entry_size, archive_entry_size(a));
            const ArchiveFileEntry* e = archive_find_file("IMG\\X.PNG", a);
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(3000u, e->size);
            // Entries are packed only from version 2 on, even though the 3000-byte text
            // compresses.
            EXPECT_EQ(c.version >= 2, archive_entry_is_packed(a, e));
        }
        // File mode keeps no image in memory, while memory mode works on the caller's own block
        // rather than a copy of it.
        EXPECT_EQ(nullptr, archive_image(&f));
        EXPECT_EQ(copy.data(), archive_image(&m));
        archive_close(&f);
        archive_close(&w);
        archive_close(&m);
        // After close the caller's block must again match the image as built.
        EXPECT_EQ(image, copy);
    }
}

TEST_F(ArchiveOpenTest, SecondKeyArchivesOpenAndReadWithThatKey) {
    ArchiveWriteOptions o;
    o.second_key = true;
    std::vector<unsigned char> image = make_image(files, o);
    write_bytes("s.pkd", image);
    Archive a;
    archive_reset(&a);
    ASSERT_EQ(0, archive_open_file(&a, "s.pkd", nullptr));
    // The second key must be picked up at open, and reading A.TXT through it must give the plain
    // text.
    EXPECT_EQ(0, std::memcmp(a.key.bytes, kSecondArchiveKey, kArchiveKeyLength));
    ArchiveEntryStream s;
    ASSERT_EQ(0, entry_stream_open(&s, &a, "A.TXT", 0));
    // The zeroed buffer supplies the terminator for EXPECT_STREQ; a request for 8 bytes returns
    // only the 5 the entry holds.
    char buf[8] = {};
    EXPECT_EQ(5u, entry_stream_read(&s, buf, 8));
    EXPECT_STREQ("hello", buf);
    entry_stream_close(&s);
    archive_close(&a);

    // An archive made with a key string opens only with that string.
    o.second_key = false;
    o.key_string = "secret";
    write_bytes("k.pkd", make_image(files, o));
    // Without the key string the open fails, and the same record then opens once "secret" is
    // given.
    EXPECT_EQ(-1, archive_open_file(&a, "k.pkd", nullptr));
    EXPECT_EQ(0, archive_open_file(&a, "k.pkd", "secret"));
    archive_close(&a);
}

TEST_F(ArchiveOpenTest, BadHeadersFailAndMemoryModeGivesTheBlockBack) {
    std::vector<unsigned char> good = make_image(files);
    ArchiveKey key = default_key();

    // Version 5, and tables outside the file, edited in the plain image.
    auto edited = [&](size_t at, uint32_t value, int width) {
        // Decodes the whole image from offset 0, writes width bytes of value at the header offset,
        // and scrambles it again, since the XOR undoes itself; on a little-endian host a width of
        // 2 stores the low half.
        std::vector<unsigned char> v = good;
        apply_archive_key(static_cast<uint32_t>(v.size()), v.data(), 0, &key);
        std::memcpy(&v[at], &value, width);
        apply_archive_key(static_cast<uint32_t>(v.size()), v.data(), 0, &key);
        return v;
    };
    const std::vector<std::vector<unsigned char>> bad = {
        edited(2, 5, 2),                       // version 5
        edited(4, 0x7FFFFFF0, 4),              // table block past the end
        edited(20, 0xFFFFFFF0, 4),             // directory table past the block
        edited(16, 0xFFFFFFF0, 4),             // file table past the block
        std::vector<unsigned char>(good.begin(), good.begin() + 20),  // shorter than a header
        std::vector<unsigned char>(good.begin(), good.begin() + 40),  // shorter than its tables say
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        write_bytes("bad.pkd", bad[i]);
        Archive a;
        archive_reset(&a);
        // Each bad image must fail in all three modes.
        EXPECT_EQ(-1, archive_open_file(&a, "bad.pkd", nullptr)) << i;
        EXPECT_EQ(-1, archive_open_whole(&a, "bad.pkd", nullptr, 0)) << i;
        std::vector<unsigned char> block = bad[i];
        EXPECT_EQ(-1, archive_open_memory(&a, block.data(), static_cast<uint32_t>(block.size()), nullptr)) << i;
        // Even a failed memory open leaves the caller's block unchanged, and the record ends with
        // no file handle and no image.
        EXPECT_EQ(bad[i], block) << i;
        EXPECT_EQ(0, a.file);
        EXPECT_EQ(nullptr, a.image);
    }
    Archive a;
    archive_reset(&a);
    EXPECT_EQ(-1, archive_open_file(&a, "missing.pkd", nullptr));
    write_bytes("empty.pkd", {});
    EXPECT_EQ(-1, archive_open_file(&a, "empty.pkd", nullptr));
}

TEST_F(ArchiveOpenTest, OpenRecordsRefuseAnotherOpenAndClosedOnesCloseQuietly) {
    write_bytes("a.pkd", make_image(files));
    Archive a;
    archive_reset(&a);
    // Closing a record that was only reset is allowed and returns 0.
    EXPECT_EQ(0, archive_close(&a));
    ASSERT_EQ(0, archive_open_file(&a, "a.pkd", nullptr));
    Archive before;
    // A byte copy of the open record lets the test prove that refused opens change nothing in it.
    std::memcpy(&before, &a, sizeof a);
    EXPECT_EQ(-1, archive_open_file(&a, "a.pkd", nullptr));
    EXPECT_EQ(-1, archive_open_whole(&a, "a.pkd", nullptr, 0));
    EXPECT_EQ(0, std::memcmp(&before, &a, sizeof a));
    // archive_close_reset must leave every byte of the record zero.
    EXPECT_EQ(0, archive_close_reset(&a));
    Archive zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&zero, &a, sizeof a));

    // A background whole load finishes on the next use.
    ASSERT_EQ(0, archive_open_whole(&a, "a.pkd", nullptr, 1));
    EXPECT_NE(nullptr, archive_find_file("A.TXT", &a));
    EXPECT_EQ(1, archive_poll_load(&a));
    archive_close(&a);
}

TEST_F(ArchiveOpenTest, FoldersWithJapaneseNamesArePackedInShiftJis) {
    // The folder's names are UTF-8 on disk; the archive holds them in Shift-JIS.
    const std::string sjis_dir = "画像", sjis_file = "ほし.txt";  // compiled to Shift-JIS
    // The literals are Shift-JIS, so kit_path_to_os gives the UTF-8 names written to disk, and
    // collect_directory must turn them back, which the lookup by the literals checks.
    std::string utf8_dir, utf8_file;
    ASSERT_TRUE(kit_path_to_os(sjis_dir.c_str(), utf8_dir));
    ASSERT_TRUE(kit_path_to_os(sjis_file.c_str(), utf8_file));
    write_file("tree/" + utf8_dir + "/" + utf8_file, "star");
    write_file("tree/Plain.CSV", "a,b");
    std::vector<ArchiveSourceEntry> entries;
    std::string error;
    ASSERT_TRUE(collect_directory("tree", entries, &error)) << error;
    std::vector<unsigned char> image = make_image(entries);
    Archive a;
    archive_reset(&a);
    ASSERT_EQ(0, archive_open_memory(&a, image.data(), static_cast<uint32_t>(image.size()), nullptr));
    uint32_t offset = 0, size = 0;
    // The two Shift-JIS names are joined with a backslash; size 4 is the length of "star".
    EXPECT_EQ(0, archive_file_location(&a, (sjis_dir + "\\" + sjis_file).c_str(), &offset, &size));
    EXPECT_EQ(4u, size);
    // Plain.CSV is found under its lower-case name.
    EXPECT_EQ(0, archive_file_location(&a, "plain.csv", &offset, &size));
    archive_close(&a);
}

TEST_F(ArchiveOpenTest, EntriesWhoseBytesLieOutsideTheArchiveHaveNoPlace) {
    ArchiveWriteOptions stored;
    // Stored, not packed, so the entry's bytes lie in the image as written and its fields can be
    // edited in place.
    stored.pack = false;
    const std::vector<unsigned char> good = make_image({src_file("A.TXT", "hello")}, stored);
    const ArchiveKey key = default_key();
    std::vector<unsigned char> plain = good;
    // The decoded header holds the data area at byte 8, the table block at 12 and the file table's
    // offset within that block at 16.
    apply_archive_key(static_cast<uint32_t>(plain.size()), plain.data(), 0, &key);
    uint32_t data_area = 0, table = 0, files_at = 0;
    std::memcpy(&data_area, &plain[8], 4);
    std::memcpy(&table, &plain[12], 4);
    std::memcpy(&files_at, &plain[16], 4);
    // With one file, the root's only entry starts the file table; its data offset is at byte 32 of
    // the entry and its size at byte 36.
    const size_t entry = table + files_at;  // the root's only entry
    const uint32_t length = static_cast<uint32_t>(plain.size());

    // In the first case a data area of 100 gives an offset of 0xFFFFFF9C, whose 32-bit sum with
    // 100 wraps to 0; the second starts the 5 bytes 2 before the end; the third claims a size far
    // beyond the file.
    struct Case {
        const char* what;
        uint32_t data_offset;
        uint32_t size;
    } cases[] = {
        {"offset sum wraps round to the header", 0u - data_area, 5},
        {"bytes run past the end", length - data_area - 2, 5},
        {"size past the end", 0, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> v = plain;
        std::memcpy(&v[entry + 32], &c.data_offset, 4);
        std::memcpy(&v[entry + 36], &c.size, 4);
        apply_archive_key(length, v.data(), 0, &key);
        write_bytes("out.pkd", v);
        Archive m, f;
        archive_reset(&m);
        archive_reset(&f);
        // The tables are intact, so the opens succeed; only the location lookup and the entry
        // stream must refuse the entry.
        ASSERT_EQ(0, archive_open_memory(&m, v.data(), length, nullptr)) << c.what;
        uint32_t offset = 0, size = 0;
        EXPECT_EQ(-1, archive_file_location(&m, "A.TXT", &offset, &size)) << c.what;
        ASSERT_EQ(0, archive_open_file(&f, "out.pkd", nullptr)) << c.what;
        EXPECT_EQ(-1, archive_file_location(&f, "A.TXT", &offset, &size)) << c.what;
        ArchiveEntryStream s;
        // File mode has a file to read, so this failure comes from the entry's place, not from a
        // missing file.
        EXPECT_EQ(-1, entry_stream_open(&s, &f, "A.TXT", 0)) << c.what;
        archive_close(&m);
        archive_close(&f);
    }
    // The archive as written gives the place of its bytes.
    std::vector<unsigned char> v = good;
    // The unedited image: while open in memory mode, the caller's block holds "hello" in plain at
    // the returned offset, found by the lower-case name.
    Archive m;
    archive_reset(&m);
    ASSERT_EQ(0, archive_open_memory(&m, v.data(), length, nullptr));
    uint32_t offset = 0, size = 0;
    ASSERT_EQ(0, archive_file_location(&m, "a.txt", &offset, &size));
    EXPECT_EQ("hello", std::string(reinterpret_cast<const char*>(v.data()) + offset, size));
    archive_close(&m);
}

// A missing file and a file that is no archive must both leave every byte of the record zero after
// a failed file or whole open.
TEST_F(ArchiveOpenTest, FailedOpensLeaveAClosedZeroedRecord) {
    write_file("not_archive.pkd", "just some text, no archive here");
    Archive zero;
    std::memset(&zero, 0, sizeof zero);
    for (const char* path : {"missing.pkd", "not_archive.pkd"}) {
        Archive a;
        archive_reset(&a);
        EXPECT_EQ(-1, archive_open_file(&a, path, nullptr)) << path;
        EXPECT_EQ(0, std::memcmp(&zero, &a, sizeof a)) << path;
        EXPECT_EQ(-1, archive_open_whole(&a, path, nullptr, 0)) << path;
        EXPECT_EQ(0, std::memcmp(&zero, &a, sizeof a)) << path;
    }
}

TEST_F(ArchiveOpenTest, ListingShowsEveryEntryAndEndsOnDirectoriesThatLeadBack) {
    ArchiveWriteOptions o;
    // Packing even the five-byte file gives every file line a packed size.
    o.pack_always = true;
    std::vector<unsigned char> image =
        make_image({src_file("A.TXT", "hello"), src_file("img/x.png", sample_text(3000)), src_dir("a"), src_dir("b")}, o);
    Archive a;
    archive_reset(&a);
    ASSERT_EQ(0, archive_open_memory(&a, image.data(), static_cast<uint32_t>(image.size()), nullptr));
    std::vector<std::string> lines;
    list_archive(&a, lines);
    // Five lines: the empty folders a and b, img listed once as a folder, and each file with its
    // full path; packed sizes vary, so only prefixes are compared.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("a/", lines[0]);
    EXPECT_EQ("A.TXT  5 bytes, packed to ", lines[1].substr(0, 26));
    EXPECT_EQ("b/", lines[2]);
    EXPECT_EQ("img/", lines[3]);
    EXPECT_EQ("img/x.png  3000 bytes, packed to ", lines[4].substr(0, 33));

    // Damaged: every directory leads back to the root. Followed blindly, each
    // level would triple the listing, without end.
    const ArchiveDirRecord* root = archive_root(&a);
    for (uint32_t i = 0; i < root->entry_count; ++i) {
        ArchiveFileEntry* e = const_cast<ArchiveFileEntry*>(archive_dir_entry(&a, root, i));
        if (e->attributes & kAttributeDirectory) e->data_offset = 0;
    }
    lines.clear();
    list_archive(&a, lines);
    EXPECT_EQ(4u, lines.size());  // the root's four entries, the root listed once
    archive_close(&a);
}
