// The live stream table and its switches, and the directory search.
#include <cstring>
#include <set>

#include "archive/plain.h"
#include "archive/routed.h"
#include "fixture.h"
#include "tests/support/test_env.h"

namespace {

// Returns 1 for any handle, so the set built at 544 differs from kPlainStreamFunctions in this one
// pointer only.
int my_idle_check(StreamHandle) { return 1; }

// Compares the whole live table with s byte by byte, so a match needs every function pointer to be
// the same.
bool live_is(const StreamFunctionSet& s) { return std::memcmp(&g_stream_functions, &s, sizeof s) == 0; }

// Only tears down: g_archive_off is cleared before the nullptr install because that install picks
// the built-in set from the flag (archive set when 0, plain when 1, as 522-523 and 539-540 show),
// so the next test starts with archives on.
class StreamTableTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_archive_off = 0;
        install_stream_functions(nullptr);
        archive_set_extension(nullptr);
    }
};

}  // namespace

TEST_F(StreamTableTest, SwitchesReplaceOnlyBuiltInSets) {
    install_stream_functions(nullptr);
    EXPECT_TRUE(live_is(kArchiveStreamFunctions));
    // Switching on while the archive set is already live changes nothing and still returns 0.
    EXPECT_EQ(0, archive_use(1));  // already on
    EXPECT_TRUE(live_is(kArchiveStreamFunctions));
    EXPECT_EQ(0, archive_use(0));
    EXPECT_EQ(1, g_archive_off);
    EXPECT_TRUE(live_is(kPlainStreamFunctions));
    EXPECT_EQ(0, archive_use(5));  // any non-zero value is on
    EXPECT_TRUE(live_is(kArchiveStreamFunctions));

    // A caller's set stays live; the flag takes effect at the next install.
    StreamFunctionSet mine = kPlainStreamFunctions;
    mine.open = nullptr;
    // With a set of the caller's own live, archive_use(0) sets the flag but leaves the table
    // alone; only the nullptr install at 539 brings in the plain set.
    install_stream_functions(&mine);
    EXPECT_EQ(0, archive_use(0));
    EXPECT_EQ(1, g_archive_off);
    EXPECT_TRUE(live_is(mine));
    install_stream_functions(nullptr);
    EXPECT_TRUE(live_is(kPlainStreamFunctions));

    // A set that differs only in its idle check counts as the built-in one.
    StreamFunctionSet near = kPlainStreamFunctions;
    near.idle_check = my_idle_check;
    install_stream_functions(&near);
    // builtin_stream_functions_installed ignores the idle-check pointer, so archive_use still
    // swaps this set out at 547.
    EXPECT_EQ(1, builtin_stream_functions_installed());
    EXPECT_EQ(0, archive_use(1));
    EXPECT_TRUE(live_is(kArchiveStreamFunctions));
}

TEST_F(StreamTableTest, ExtensionsUpTo63CharactersAreKept) {
    EXPECT_EQ(0, g_archive_extension.length);
    archive_set_extension("pkd");
    EXPECT_STREQ("pkd", g_archive_extension.text);
    EXPECT_EQ(3, g_archive_extension.length);
    const std::string s63(63, 'e'), s64(64, 'e');
    archive_set_extension(s63.c_str());
    EXPECT_EQ(63, g_archive_extension.length);
    // Each value is tried after "pkd" is set again, so the test sees it clear a non-empty
    // extension: 64 characters, an empty string and null all leave length 0 and empty text.
    for (const char* drop : {s64.c_str(), "", static_cast<const char*>(nullptr)}) {
        archive_set_extension("pkd");
        archive_set_extension(drop);
        EXPECT_EQ(0, g_archive_extension.length);
        EXPECT_STREQ("", g_archive_extension.text);
    }
}

TEST_F(StreamTableTest, DirectorySlots) {
    TempGameDir dir;
    char start[kPathCapacity];
    ASSERT_EQ(0, stream_get_dir(start));
    // A directory that is not there still returns 0, but the check at 574 shows the stored
    // directory did not move.
    EXPECT_EQ(0, stream_set_dir("no/such/dir"));
    char now[kPathCapacity];
    ASSERT_EQ(0, stream_get_dir(now));
    EXPECT_STREQ(start, now);
    EXPECT_EQ(0, stream_set_dir("DATA"));  // found without regard to case
    ASSERT_EQ(0, stream_get_dir(now));
    // The stored directory ends in the name as it is on disk ("data"), not as it was asked for
    // ("DATA").
    EXPECT_EQ(std::string(start) + "/data", now);
    EXPECT_EQ(0, stream_set_dir(start));
}

namespace {

// Restarts the archive layer and installs the built-in set, then writes data.pkd with its entries
// out of order, in mixed case and with one directory entry, plus a file that exists only on disk
// under the archive's path.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_layer_terminate();
        archive_layer_init();
        install_stream_functions(nullptr);
        archive_set_extension("pkd");
        write_bytes("data.pkd", make_image({src_file("img/b.png", "bb"), src_file("img/a.png", "a"),
                                            src_file("img/Mixed.Png", "m"), src_file("img/baa", ""),
                                            src_file("img/ba", ""), src_dir("img/sub"), src_file("item.csv", "1")}));
        write_file("data/img/plain_only.png", "p");
    }
    void TearDown() override { archive_set_extension(nullptr); }

    // Every name a search delivers, in order, or "<none>".
    std::vector<std::string> search(const char* pattern, bool with_info = true) {
        std::vector<std::string> names;
        FoundFileInfo info;
        intptr_t h = g_stream_functions.find_first(pattern, with_info ? &info : nullptr);
        if (h == -1) return {"<none>"};
        // A do-while, because find_first has already filled in the first entry.
        do names.push_back(with_info ? info.name : "?");
        while (g_stream_functions.find_next(h, with_info ? &info : nullptr) == 0);
        EXPECT_EQ(-1, g_stream_functions.find_next(h, &info));
        EXPECT_EQ(0, g_stream_functions.find_close(h));
        return names;
    }
    TempGameDir dir;
};

using Names = std::vector<std::string>;

}  // namespace

// Names come back sorted without regard to case (a.png, b.png, ba, baa, Mixed.Png, sub), with "."
// and ".." first inside a folder but only "." at the archive's root. plain_only.png never appears,
// because data.pkd answers for its whole tree.
TEST_F(SearchTest, PatternTable) {
    struct Case {
        const char* pattern;
        Names expected;
    } cases[] = {
        {"data/img/*.png", {"a.png", "b.png", "Mixed.Png"}},
        {"data/img/*.PNG", {"a.png", "b.png", "Mixed.Png"}},
        {"data/img/*", {".", "..", "a.png", "b.png", "ba", "baa", "Mixed.Png", "sub"}},
        {"data/*", {".", "img", "item.csv"}},
        {"data/img/*A", {"ba"}},  // no backtracking: BAA is not matched
        {"data/img/?.png", {"a.png", "b.png"}},
        {"data/img/sub/*", {".", ".."}},
        {"data/nodir/*", {"<none>"}},
        {"data/img/*.jpg", {"<none>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, search(c.pattern)) << c.pattern;
    // Without a record to fill the search moves on all the same.
    EXPECT_EQ(Names(3, "?"), search("data/img/*.png", false));
    // After a failed search the archive still serves its files.
    EXPECT_EQ("1", read_all_routed("data/item.csv"));
}

TEST_F(SearchTest, InfoOfEntries) {
    FoundFileInfo info;
    // A pattern with no wildcard names one entry; size_low 2 is the length of "bb".
    intptr_t h = routed_find_first("data/img/b.png", &info);
    ASSERT_NE(-1, h);
    EXPECT_EQ(0, info.is_directory);
    EXPECT_EQ(2u, info.size_low);
    EXPECT_EQ(0u, info.size_high);
    EXPECT_GE(info.last_written.year, 2019);
    routed_find_close(h);
    h = routed_find_first("data/img/sub", &info);
    ASSERT_NE(-1, h);
    EXPECT_EQ(1, info.is_directory);
    routed_find_close(h);
    // Every reference taken by the searches was given back.
    for (int i = 0; i < kMaxOpenArchives; ++i)
        if (g_archive_cache[i]) {
            // Each find_first took a reference that find_close must have given back, so every
            // cached archive is back at 0.
            EXPECT_EQ(0, g_archive_cache[i]->ref_count);
        }
    // With no archive on the path the plain search answers.
    EXPECT_EQ(Names({"<none>"}), search("plain/*.txt"));
    write_file("plain/x.txt", "x");
    write_file("plain/Y.TXT", "y");
    // The plain layer answers here because no archive lies on the path, and it lists Y.TXT before
    // x.txt.
    EXPECT_EQ(Names({"Y.TXT", "x.txt"}), search("plain/*.txt"));
}

TEST(WildcardTest, MatchTable) {
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    } cases[] = {
        {"", "", 0},          {"", "*", 0},          {"", "?", -1},        {"A", "A*", -1},
        {"BA", "*A", 0},      {"BAA", "*A", -1},     {"A.PNG", "*.PNG", 0}, {".", "*.PNG", -1},
        {"AB", "A?", 0},      {"A", "A?", -1},       {"\x83\x41", "\x83\x41", 0},
        {"\x83\x41", "??", 0}, {"\x83\x41", "?", -1}, {"X\x83", "X\x83", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, match_wildcard(c.name, c.pattern, nullptr)) << c.name << " " << c.pattern;
    char name[kPathCapacity], dir[kPathCapacity];
    // The directory part comes back without its trailing separator.
    split_dir_and_name("IMG\\SUB\\*.PNG", nullptr, name, dir);
    EXPECT_STREQ("*.PNG", name);
    EXPECT_STREQ("IMG\\SUB", dir);
    // The trail byte 0x5C after lead byte 0x83 is not taken as a separator, so there is no
    // directory part.
    split_dir_and_name("\x83\x5C", nullptr, name, dir);  // "ソ" is one name
    EXPECT_STREQ("\x83\x5C", name);
    EXPECT_STREQ("", dir);
}
