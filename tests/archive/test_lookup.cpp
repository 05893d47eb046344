// Names inside an archive: search names, directories and files, and the
// entry stream over one file.
#include <cstring>

#include "fixture.h"

namespace {

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "ｱ" is one byte; "ア" (83 41) has a second byte in A-Z, "ソ" (83 5C) a backslash.
        std::vector<ArchiveSourceEntry> entries = {
            src_file("x.png", "root x"),
            src_file("img/X.PNG", "img x"),
            src_file("img/sub/deep.txt", "deep"),
            src_file("A/B", "a file named B"),
            src_file("\x83\x41.txt", "katakana a"),
            src_file("\x83\x5C/in.txt", "under so"),
            src_file("abcd", "four"),
            src_dir("empty"),
        };
        ArchiveWriteOptions o;
        o.version = 4;
        image = make_image(entries, o);
        archive_reset(&a);
        ASSERT_EQ(0, archive_open_memory(&a, image.data(), static_cast<uint32_t>(image.size()), nullptr));
    }
    void TearDown() override { archive_close(&a); }

    std::string content(const char* path) {
        uint32_t offset = 0, size = 0;
        if (archive_file_location(&a, path, &offset, &size) != 0) return "<none>";
        const ArchiveFileEntry* e = archive_find_file(path, &a);
        if (archive_entry_is_packed(&a, e)) return "<packed>";
        return std::string(reinterpret_cast<const char*>(a.image) + offset, size);
    }

    std::vector<unsigned char> image;
    Archive a;
};

}  // namespace

TEST_F(LookupTest, SearchNamesArePaddedAndSummed) {
    struct Case {
        const char* s;
        int bytes;
        uint16_t length;
        uint16_t sum;
    } cases[] = {
        {"abc", 3, 1, 'A' + 'B' + 'C'},
        {"ABCD\\rest", 4, 2, 'A' + 'B' + 'C' + 'D'},
        {"", 0, 1, 0},
        {"\x83\x61", 2, 1, 0x83 + 0x61},  // a second byte in a-z stays as it is
    };
    for (const Case& c : cases) {
        SearchName sn;
        std::memset(&sn, 0x55, sizeof sn);
        int n = -1;
        make_search_name(c.s, &sn, &a, &n);
        EXPECT_EQ(c.bytes, n) << c.s;
        EXPECT_EQ(c.length, sn.length) << c.s;
        EXPECT_EQ(c.sum, sn.sum) << c.s;
        for (int i = c.bytes; i < 4 * sn.length; ++i) EXPECT_EQ(0, sn.name[i]) << c.s;
    }
    SearchName sn;
    make_search_name("\x83\x61", &sn, &a, nullptr);
    EXPECT_EQ(0x61, sn.name[1]);
}

TEST_F(LookupTest, FindFileTable) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"x.png", "root x"},
        {"X.PNG", "root x"},
        {"X.png", "root x"},
        {"IMG\\X.PNG", "img x"},
        {"img/x.png", "img x"},
        {"\\IMG\\X.PNG", "img x"},
        {"IMG\\\\X.PNG", "root x"},  // the empty component goes to the root
        {"IMG\\SUB\\DEEP.TXT", "deep"},
        {"IMG", "<none>"},    // a directory is not a file
        {"IMG\\", "<none>"},
        {"A\\B\\C.TXT", "<none>"},  // A holds a file B, not a directory
        {"A\\B", "a file named B"},
        {"NOPE\\X.PNG", "<none>"},
        {"\x83\x41.TXT", "katakana a"},
        {"\x83\x61.TXT", "<none>"},  // bytes from 0x80 up are compared exactly
        {"\x83\x5C\\IN.TXT", "under so"},
        {"ABCD", "four"},
        {"ABC", "<none>"},
        {"EMPTY", "<none>"},
    };
    const ArchiveDirRecord* root = a.current_dir;
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, content(c.path)) << c.path;
        EXPECT_EQ(root, a.current_dir) << c.path;
    }
}

TEST_F(LookupTest, ChangeDirMovesAndRestores) {
    const ArchiveDirRecord* root = a.current_dir;
    EXPECT_EQ(-1, archive_change_dir(&a, "..", 1, nullptr));
    EXPECT_EQ(0, archive_change_dir(&a, ".", 1, nullptr));
    EXPECT_EQ(root, a.current_dir);
    EXPECT_EQ(0, archive_change_dir(&a, "img\\sub", 1, nullptr));
    const ArchiveDirRecord* sub = a.current_dir;
    EXPECT_NE(root, sub);
    EXPECT_EQ(0, archive_change_dir(&a, "..", 1, nullptr));
    EXPECT_EQ(0, archive_change_dir(&a, "/", 1, nullptr));
    EXPECT_EQ(root, a.current_dir);
    // A failing walk goes back with the restore flag, and stays short of the
    // missing component without it.
    EXPECT_EQ(-1, archive_change_dir(&a, "img\\nope\\x", 1, nullptr));
    EXPECT_EQ(root, a.current_dir);
    SearchName last;
    EXPECT_EQ(-1, archive_change_dir(&a, "img\\nope\\x", 0, &last));
    EXPECT_NE(root, a.current_dir);
    EXPECT_EQ(0, std::memcmp(last.name, "NOPE", 4));
    a.current_dir = root;
}

TEST_F(LookupTest, EntryStreamsNeedAFileToReadFrom) {
    // The archive came from a caller's block: there is no file to open.
    ArchiveEntryStream s;
    EXPECT_EQ(-1, entry_stream_open(&s, &a, "X.PNG", 0));
}
