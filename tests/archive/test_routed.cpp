// Files opened through the archive-aware set: the walk from a path to its
// archive, the cache, handles, the stream over an archived file, and the
// plain layer underneath.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "archive/kit_util.h"
#include "archive/plain.h"
#include "archive/routed.h"
#include "fixture.h"
#include "tests/support/test_env.h"

namespace {

std::string cwd_upper() {
    char buf[4096];
    EXPECT_NE(nullptr, getcwd(buf, sizeof buf));
    std::string s = buf;
    for (char& c : s) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    return s;
}

class RoutedTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_layer_terminate();
        ASSERT_EQ(0, archive_layer_init());
        install_stream_functions(&kArchiveStreamFunctions);
        archive_set_extension("pkd");
    }
    void TearDown() override {
        archive_set_extension(nullptr);
        archive_layer_terminate();
        archive_layer_init();
    }
    TempGameDir dir;
};

}  // namespace

TEST_F(RoutedTest, ShallowestArchiveServesItsTreeAndFilesItLacksFail) {
    write_file("data/img/window.png", "plain window");
    write_file("data/img/only_plain.png", "plain only");
    write_file("other/x.txt", "plain other");
    write_bytes("data.pkd", make_image({src_file("img/window.png", "archived window"), src_file("item.csv", "a,b")}));
    write_bytes("data/img.pkd", make_image({src_file("window.png", "deeper archive")}));

    EXPECT_EQ("archived window", read_all_routed("data/img/window.png"));
    EXPECT_EQ("archived window", read_all_routed("DATA\\IMG\\WINDOW.PNG"));
    EXPECT_EQ("a,b", read_all_routed("data/item.csv"));
    EXPECT_EQ("<none>", read_all_routed("data/img/only_plain.png"));
    EXPECT_EQ("plain other", read_all_routed("other/x.txt"));
    EXPECT_EQ("<none>", read_all_routed("other/missing.txt"));
    // The directory in upper case, the extension as it was given.
    const std::string expected = cwd_upper() + "\\DATA.pkd";
    EXPECT_STREQ(expected.c_str(), g_last_archive_path);

    // With no extension set the archives are named .ARC.
    archive_set_extension(nullptr);
    write_bytes("other.arc", make_image({src_file("x.txt", "archived other")}));
    EXPECT_EQ("archived other", read_all_routed("other/x.txt"));
}

TEST_F(RoutedTest, CacheCountsReferencesAndRemembersTheLastArchive) {
    write_bytes("data.pkd", make_image({src_file("a.txt", "A"), src_file("b.txt", "B")}));
    write_file("datax/a.txt", "plain datax");
    StreamHandle a = stream_open("data/a.txt", 0, 1, 0);
    StreamHandle b = stream_open("data/b.txt", 0, 1, 0);
    ASSERT_NE(0, a);
    ASSERT_NE(0, b);
    const int index = g_open_files[a & 0x0FFFFFFF]->cache_index;
    EXPECT_EQ(index, g_open_files[b & 0x0FFFFFFF]->cache_index);
    EXPECT_EQ(2, g_archive_cache[index]->ref_count);
    EXPECT_EQ(1, g_open_archive_count);
    // A failed open gives its reference back.
    EXPECT_EQ(0, stream_open("data/none.txt", 0, 1, 0));
    EXPECT_EQ(2, g_archive_cache[index]->ref_count);
    stream_close(a);
    stream_close(b);
    EXPECT_EQ(0, g_archive_cache[index]->ref_count);
    EXPECT_EQ(1, g_open_archive_count);  // kept open until a sweep

    // A path that only starts like the remembered prefix walks on its own.
    EXPECT_EQ("plain datax", read_all_routed("datax/a.txt"));
    int cache_index = -1;
    char inner[kPathCapacity];
    ASSERT_EQ(0, find_archive_for_path("data/sub/../a.txt", &cache_index, nullptr, inner));
    EXPECT_STREQ("A.TXT", inner);
    EXPECT_EQ(index, cache_index);
    release_cached_archive(cache_index);
    sweep_archive_cache();
    EXPECT_EQ(0, g_open_archive_count);
}

TEST_F(RoutedTest, HandlesCarryTheirTagAndSlotsAreReused) {
    write_bytes("data.pkd", make_image({src_file("ten.bin", "0123456789")}));
    write_file("plain/ten.bin", "0123456789");
    StreamHandle first = stream_open("data/ten.bin", 0, 1, 0);
    EXPECT_EQ(static_cast<StreamHandle>(0xF0000000u), first);
    StreamHandle second = stream_open("plain/ten.bin", 0, 1, 0);
    EXPECT_EQ(static_cast<StreamHandle>(0xF0000001u), second);
    EXPECT_EQ(2, g_open_file_count);
    EXPECT_EQ(0, stream_close(first));
    EXPECT_EQ(-1, stream_close(first));
    EXPECT_EQ(static_cast<StreamHandle>(0xF0000000u), stream_open("data/ten.bin", 0, 1, 0));

    const StreamHandle bad[] = {0, 0x1, 0x00000001, 0xF0008000, 0xE0000000, 0x1F0000000ll, -1};
    for (StreamHandle h : bad) {
        EXPECT_EQ(-1, routed_close(h)) << std::hex << h;
        EXPECT_EQ(-1, routed_tell(h));
        EXPECT_EQ(-1, routed_seek(h, 0, 0));
        EXPECT_EQ(-1, routed_eof(h));
        EXPECT_EQ(-1, routed_idle_check(h));
        char c;
        EXPECT_EQ(static_cast<unsigned>(-1), routed_read(&c, 1, 1, h));
    }
    EXPECT_EQ(2, g_open_file_count);

    // The table full: the open fails with its message and leaves the table.
    const int saved = g_open_file_count;
    g_open_file_count = kMaxOpenFiles;
    EXPECT_EQ(0, stream_open("plain/ten.bin", 0, 1, 0));
    EXPECT_STREQ("同時に開けるファイルの数が限界を超えました\n", kit_last_log_message());
    g_open_file_count = saved;

    stream_close(0xF0000000u);
    stream_close(second);
    EXPECT_EQ(0, g_open_file_count);
}

TEST_F(RoutedTest, ElementReadsOfArchivedAndPlainFiles) {
    write_bytes("data.pkd", make_image({src_file("ten.bin", "0123456789")}));
    write_file("plain/ten.bin", "0123456789");
    char buf[16];
    StreamHandle a = stream_open("data/ten.bin", 0, 1, 0);
    StreamHandle p = stream_open("plain/ten.bin", 0, 1, 0);
    EXPECT_EQ(0u, stream_read(buf, 0, 3, a));  // element size 0 reads nothing
    EXPECT_EQ(0, stream_tell(a));
    EXPECT_EQ(2u, stream_read(buf, 4, 3, a));
    EXPECT_EQ(10, stream_tell(a));  // the partial element is consumed
    EXPECT_EQ(0u, stream_read(buf, 4, 3, a));
    EXPECT_EQ(2u, stream_read(buf, 4, 3, p));
    EXPECT_EQ(8, stream_tell(p));  // ... here left unread
    EXPECT_EQ(-1, stream_eof(p));
    EXPECT_EQ(0u, stream_read(buf, 4, 3, p));
    EXPECT_EQ(0, stream_seek(p, 0, 0));
    EXPECT_EQ(0, stream_eof(p));
    stream_close(a);
    stream_close(p);
}

TEST_F(RoutedTest, EntryStreamReadEndAndSeekSequence) {
    ArchiveWriteOptions o;
    o.pack_always = true;
    std::string big = sample_text(5000);
    write_bytes("data.pkd", make_image({src_file("ten.txt", "0123456789")}));
    write_bytes("packed.pkd", make_image({src_file("ten.txt", "0123456789"), src_file("big.txt", big)}, o));
    for (const char* path : {"data/ten.txt", "packed/ten.txt"}) {
        StreamHandle h = stream_open(path, 0, 1, 0);
        ASSERT_NE(0, h) << path;
        char buf[8];
        struct Step {
            unsigned n;
            unsigned got;
            int eof;
        } steps[] = {{4, 4, 0}, {0, 0, 0}, {4, 4, 0}, {4, 2, 0}, {4, 0, -1}, {4, 0, -1}};
        for (const Step& s : steps) {
            EXPECT_EQ(s.got, stream_read(buf, 1, s.n, h)) << path;
            EXPECT_EQ(s.eof, stream_eof(h)) << path;
        }
        EXPECT_EQ(0, std::memcmp(buf, "89", 2));
        struct Seek {
            int offset, origin, position;
        } seeks[] = {{-5, 0, 0}, {100, 0, 10}, {8, 0, 8}, {3, 1, 10}, {-4, 2, 6}, {2, 7, 2}};
        for (const Seek& s : seeks) {
            EXPECT_EQ(0, stream_seek(h, s.offset, s.origin));
            EXPECT_EQ(s.position, stream_tell(h)) << s.offset << " " << s.origin;
            EXPECT_EQ(0, stream_eof(h));
        }
        EXPECT_EQ(0, stream_seek(h, 0, 2));
        EXPECT_EQ(0u, stream_read(buf, 1, 4, h));
        EXPECT_EQ(-1, stream_eof(h));
        EXPECT_EQ(0, stream_seek(h, 0, 1));
        EXPECT_EQ(0, stream_eof(h));
        stream_close(h);
    }
    // Two streams of one archive read alternately each get their own bytes.
    StreamHandle x = stream_open("packed/big.txt", 0, 1, 0);
    StreamHandle y = stream_open("packed/ten.txt", 0, 1, 0);
    std::string gx, gy;
    char c;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(1u, stream_read(&c, 1, 1, x));
        gx += c;
        ASSERT_EQ(1u, stream_read(&c, 1, 1, y));
        gy += c;
    }
    EXPECT_EQ(big.substr(0, 10), gx);
    EXPECT_EQ("0123456789", gy);
    stream_close(x);
    stream_close(y);
    EXPECT_EQ(big, read_all_routed("packed/big.txt"));
}

TEST_F(RoutedTest, FullPathsAreNormalised) {
    const std::string cwd = cwd_upper();
    const std::string parent = cwd.substr(0, cwd.rfind('\\'));
    const std::string grandparent = parent.substr(0, parent.rfind('\\'));
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"data/img/window.png", cwd + "\\DATA\\IMG\\WINDOW.PNG"},
        {"./data//img/../img/window.png", cwd + "\\DATA\\IMG\\WINDOW.PNG"},
        {"/data/item.csv", "\\DATA\\ITEM.CSV"},
        {"//data/item.csv", "\\DATA\\ITEM.CSV"},
        {"..\\..\\x", grandparent + "\\X"},
        {"/../../x", "\\X"},
        {"data/..", cwd + "\\DATA\\.."},
        {"", cwd},
        {"\x83\x5C\\a", cwd + "\\\x83\x5C\\A"},  // the second byte of "ソ" separates nothing
        {"\x83\x61", cwd + "\\\x83\x61"},        // nor is it upper-cased
    };
    static char out[kPathCapacity];
    for (const Case& c : cases) {
        ASSERT_EQ(0, normalize_full_path(out, c.path)) << c.path;
        EXPECT_EQ(c.expected, out) << c.path;
    }
    ASSERT_EQ(0, normalize_full_path(out, nullptr));
    EXPECT_EQ(cwd, out);

    // Any length that fits the capacity with its NUL, in components of any
    // length the system allows; one byte more does not fit.
    auto from_root = [](size_t length) {  // "/" then components, normalised to `length` bytes
        std::string p;
        while (p.size() < length) p += p.size() % 250 == 0 ? '/' : 'a';
        if (p.back() == '/') p.back() = 'b';
        return p;
    };
    const struct {
        size_t length;
        int result;
    } limits[] = {{300, 0}, {kPathCapacity - 1, 0}, {kPathCapacity, -1}, {3 * kPathCapacity, -1}};
    for (const auto& l : limits) {
        const std::string path = from_root(l.length);
        std::memset(out, 0x7F, sizeof out);
        EXPECT_EQ(l.result, normalize_full_path(out, path.c_str())) << l.length;
        if (l.result == 0) {
            EXPECT_EQ(l.length, std::strlen(out));
        }
    }
    // A path past the capacity is opened as a plain file: here there is none.
    const std::string too_long = from_root(kPathCapacity + 10);
    EXPECT_EQ(-1, find_archive_for_path(too_long.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ("<none>", read_all_routed(too_long.c_str()));
    EXPECT_EQ(0, g_open_file_count);
}

TEST_F(RoutedTest, PlainLayerFindsNamesWithoutRegardToCase) {
    write_file("Assets/Img/Window.PNG", "mixed");
    EXPECT_EQ("mixed", read_all_routed("assets/img/window.png"));
    EXPECT_EQ("mixed", read_all_routed("ASSETS\\IMG\\WINDOW.PNG"));
    // An exact name wins over one that differs in case.
    write_file("Assets/Img/window.png", "exact");
    EXPECT_EQ("exact", read_all_routed("Assets/Img/window.png"));
    EXPECT_EQ("<none>", read_all_routed("assets/img/nothere.png"));
    EXPECT_EQ("<none>", read_all_routed("assets/img"));  // a directory is not a file
    // An archive named in another case is found as well.
    write_bytes("Arch.PKD", make_image({src_file("f.txt", "in arch")}));
    EXPECT_EQ("in arch", read_all_routed("arch/f.txt"));
}

TEST_F(RoutedTest, GameFolderWithAJapaneseName) {
    // The folder is created with its UTF-8 name; the kit speaks Shift-JIS.
    const std::string sjis_name = "ほしくず";  // compiled to Shift-JIS
    std::string utf8;
    ASSERT_TRUE(kit_path_to_os(sjis_name.c_str(), utf8));
    EXPECT_EQ("\xE3\x81\xBB\xE3\x81\x97\xE3\x81\x8F\xE3\x81\x9A", utf8);
    ASSERT_EQ(0, mkdir(utf8.c_str(), 0755));
    ASSERT_EQ(0, chdir(utf8.c_str()));
    write_bytes("data.pkd", make_image({src_file("item.csv", "from pkd")}));
    write_file("data/plain.txt", "plain");
    EXPECT_EQ("from pkd", read_all_routed("data/item.csv"));
    ASSERT_EQ(0, archive_use(0));
    EXPECT_EQ("<none>", read_all_routed("data/item.csv"));
    EXPECT_EQ("plain", read_all_routed("data/plain.txt"));
    ASSERT_EQ(0, archive_use(1));
    char here[kPathCapacity];
    ASSERT_EQ(0, plain_get_dir(here));
    EXPECT_NE(nullptr, std::strstr(here, sjis_name.c_str()));
    ASSERT_EQ(0, chdir(".."));
    EXPECT_EQ("from pkd", read_all_routed((sjis_name + "\\data\\item.csv").c_str()));
    EXPECT_EQ(0, routed_set_dir(sjis_name.c_str()));
    EXPECT_EQ("from pkd", read_all_routed("data/item.csv"));
    ASSERT_EQ(0, chdir(".."));
}

TEST_F(RoutedTest, LayerStartsAndEndsOnce) {
    EXPECT_EQ(-1, archive_layer_init());
    write_file("plain/a.txt", "a");
    StreamHandle h = stream_open("plain/a.txt", 0, 1, 0);
    ASSERT_NE(0, h);
    EXPECT_EQ(0, archive_layer_terminate());
    EXPECT_EQ(-1, archive_layer_terminate());
    EXPECT_EQ(-1, stream_close(h));  // after the end nothing is closed
    // An open makes the layer ready by itself.
    EXPECT_EQ("a", read_all_routed("plain/a.txt"));
    EXPECT_EQ(1, g_archive_layer_ready);
    EXPECT_EQ(0, stream_close(h));
}

TEST_F(RoutedTest, CorruptArchiveOnThePathIsAMissAndFilesWithBadPlacesFail) {
    write_file("data.pkd", "not an archive at all");
    write_file("data/a.txt", "plain a");
    EXPECT_EQ("plain a", read_all_routed("data/a.txt"));

    // An entry whose bytes lie past the end of the archive cannot be opened.
    std::vector<unsigned char> img = make_image({src_file("a.txt", std::string(100, 'x'))});
    img.resize(img.size() - 50);
    write_bytes("cut.pkd", img);
    EXPECT_EQ("<none>", read_all_routed("cut/a.txt"));
    EXPECT_EQ(0, g_open_file_count);
}

TEST_F(RoutedTest, ArchivesThatAppearOrGoAreSeenAtTheNextOpen) {
    write_file("data/img/a.png", "plain");
    EXPECT_EQ("plain", read_all_routed("data/img/a.png"));
    EXPECT_EQ("plain", read_all_routed("data/img/a.png"));  // a walk that missed
    write_bytes("data/img.pkd", make_image({src_file("a.png", "deep archive")}));
    EXPECT_EQ("deep archive", read_all_routed("data/img/a.png"));
    write_file("data/other/b.txt", "plain b");
    EXPECT_EQ("plain b", read_all_routed("data/other/b.txt"));
    // An archive one level up, under a name in another case.
    write_bytes("DATA.PKD", make_image({src_file("other/b.txt", "shallow archive")}));
    EXPECT_EQ("shallow archive", read_all_routed("data/other/b.txt"));
    // A folder of the path renamed away and made again.
    write_file("x/y/c.txt", "first");
    EXPECT_EQ("first", read_all_routed("x/y/c.txt"));
    std::filesystem::rename("x", "x_old");
    write_file("x/y/c.txt", "second");
    write_bytes("x/y.pkd", make_image({src_file("c.txt", "archived c")}));
    EXPECT_EQ("archived c", read_all_routed("x/y/c.txt"));
}

TEST_F(RoutedTest, BackgroundReadsFinishWhenPolled) {
    ArchiveWriteOptions o;
    o.pack_always = true;
    const std::string text = sample_text(3000);
    write_bytes("data.pkd", make_image({src_file("stored.bin", "0123456789")}));
    write_bytes("packed.pkd", make_image({src_file("text.txt", text)}, o));
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {{"data/stored.bin", "0123456789"}, {"packed/text.txt", text}};
    for (const Case& c : cases) {
        StreamHandle h = stream_open(c.path, 0, 1, 1);
        ASSERT_NE(0, h) << c.path;
        std::string got(c.expected.size(), '\0');
        unsigned n = stream_read(&got[0], 1, static_cast<unsigned>(got.size()), h);
        while (stream_idle_check(h) == 0) {
        }
        EXPECT_EQ(c.expected.size(), n);
        EXPECT_EQ(c.expected, got) << c.path;
        EXPECT_EQ(0u, stream_read(&got[0], 1, 1, h));  // at the end
        EXPECT_EQ(0, stream_seek(h, 3, 0));
        char ch = 0;
        EXPECT_EQ(1u, stream_read(&ch, 1, 1, h));
        EXPECT_EQ(1, stream_idle_check(h));
        EXPECT_EQ(c.expected[3], ch);
        stream_close(h);
    }
}

TEST_F(RoutedTest, FileOfTheCurrentFolderIsFoundInTheArchiveBesideIt) {
    const std::string name = dir.path().substr(dir.path().rfind('/') + 1);
    write_file("x.png", "plain");
    write_bytes("../" + name + ".pkd", make_image({src_file("x.png", "from beside")}));
    int index = -1;
    char inner[kPathCapacity];
    ASSERT_EQ(0, find_archive_for_path("x.png", &index, nullptr, inner));
    EXPECT_STREQ("X.PNG", inner);
    release_cached_archive(index);
    EXPECT_EQ("from beside", read_all_routed("x.png"));
    std::filesystem::remove("../" + name + ".pkd");
}

TEST_F(RoutedTest, FullCacheOfReferencedArchivesOpensNoMore) {
    write_file("data/img/a.png", "plain");
    write_bytes("data.pkd", make_image({src_file("img/a.png", "archived")}));
    std::vector<int> taken;
    for (int i = 0; i < kMaxOpenArchives && g_open_archive_count < kMaxOpenArchives; ++i) {
        if (g_archive_cache[i]) continue;
        ArchiveCacheEntry* e = static_cast<ArchiveCacheEntry*>(calloc(1, sizeof(ArchiveCacheEntry)));
        e->ref_count = 1;
        snprintf(e->path, sizeof e->path, "HELD%d", i);
        g_archive_cache[i] = e;
        g_open_archive_count += 1;
        taken.push_back(i);
    }
    // Every candidate is a miss, so the plain file is read.
    EXPECT_EQ("plain", read_all_routed("data/img/a.png"));
    // Once the entries are given back, a sweep makes room.
    for (int i : taken) g_archive_cache[i]->ref_count = 0;
    EXPECT_EQ("archived", read_all_routed("data/img/a.png"));
    EXPECT_EQ(1, g_open_archive_count);
}

namespace {

// A relative path that starts with `start` and is `length` bytes long, in
// components of 200 bytes.
std::string relative_path_of_length(std::string start, size_t length) {
    while (start.size() < length) start += start.size() % 200 == 0 ? '/' : 'c';
    if (start.back() == '/') start.back() = 'd';
    return start;
}

}  // namespace

TEST_F(RoutedTest, GameFolderFarDeeperThanAWindowsPathReadsItsArchive) {
    // Twelve folders of 100 bytes each, in mixed case, under the test folder.
    struct Leave {
        std::string back;
        std::string deep_tree;  // removed from the deep folder, where its relative path fits
        ~Leave() {
            std::error_code ec;
            if (!deep_tree.empty()) std::filesystem::remove_all(deep_tree, ec);
            if (chdir(back.c_str()) != 0) {
            }
        }
    } leave{dir.path(), ""};
    for (int i = 0; i < 12; ++i) {
        const std::string level = "Level" + std::to_string(i) + "-" + std::string(93, 'x');
        ASSERT_EQ(0, mkdir(level.c_str(), 0755));
        ASSERT_EQ(0, chdir(level.c_str()));
    }
    char here[kPathCapacity];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    ASSERT_GT(std::strlen(here), 1200u);

    ArchiveWriteOptions packed;
    packed.pack_always = true;
    const std::string window = sample_text(4000);
    write_bytes("data.pkd", make_image({src_file("item.csv", "from pkd"), src_file("img/window.png", window),
                                        src_file("img/a.png", "a")},
                                       packed));
    write_file("data/item.csv", "plain");
    write_file("data/plain_only.txt", "plain only");
    EXPECT_EQ("from pkd", read_all_routed("data/item.csv"));
    EXPECT_EQ(window, read_all_routed("data/img/window.png"));
    EXPECT_EQ("<none>", read_all_routed("data/plain_only.txt"));  // the archive lies on its path
    EXPECT_EQ(cwd_upper() + "\\DATA.pkd", g_last_archive_path);
    // The start directory that the kit keeps is the whole folder.
    char start[kPathCapacity];
    ASSERT_EQ(0, stream_get_dir(start));
    EXPECT_STREQ(here, start);
    // A search is answered by the archive, with a name pattern of any length.
    FoundFileInfo info;
    for (const std::string& pattern : {std::string("data/img/*.png"), "data/img/" + std::string(1000, '*')}) {
        intptr_t h = routed_find_first(pattern.c_str(), &info);
        ASSERT_NE(-1, h) << pattern.size();
        EXPECT_STREQ(pattern.size() < 100 ? "a.png" : ".", info.name);
        routed_find_close(h);
    }

    // A path whose full form fits (with its NUL) is looked for in the
    // archive; one a byte longer is opened as a plain file, relative to here.
    const size_t room = kPathCapacity - 1 - (cwd_upper().size() + 1);  // bytes left for the relative path
    const std::string fits = relative_path_of_length("data/Deep", room);
    const std::string past = relative_path_of_length("data/Deep", room + 1);
    leave.deep_tree = "data/Deep";
    write_file(fits, "plain fits");
    write_file(past, "plain past");
    int index = -1;
    static char inner[kPathCapacity];
    ASSERT_EQ(0, find_archive_for_path(fits.c_str(), &index, nullptr, inner));
    release_cached_archive(index);
    std::string expected_inner = fits.substr(5);  // upper case, "\" separators
    for (char& c : expected_inner) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(expected_inner, inner);
    EXPECT_EQ(-1, find_archive_for_path(past.c_str(), &index, nullptr, inner));
    EXPECT_EQ("<none>", read_all_routed(fits.c_str()));
    EXPECT_EQ("plain past", read_all_routed(past.c_str()));
    EXPECT_EQ(0, g_open_file_count);
}
