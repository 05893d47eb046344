// Every data file of the built game read from data.pkd, checked against the
// plain data folder, through the kit's file layer and in every archive mode.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/routed.h"
#include "fixture.h"
#include "platform/kit.h"
#include "tests/support/data_paths.h"

namespace fs = std::filesystem;

namespace {

// Runs each test from GAME_DIR with a freshly initialised archive layer set to the pkd extension,
// then returns to the folder the test started in.
class EveryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(nullptr, getcwd(buf, sizeof buf));
        old_cwd = buf;
        // Relative paths such as data.pkd and data/ below resolve against the game folder only
        // after this change.
        ASSERT_EQ(0, chdir(GAME_DIR));
        ASSERT_TRUE(fs::exists("data.pkd")) << "data.pkd is built by the target game_archive";
        // Terminating before init drops any layer state an earlier test may have left behind.
        archive_layer_terminate();
        archive_layer_init();
        g_archive_off = 0;
        install_stream_functions(nullptr);
        archive_set_extension("pkd");
    }
    // Turns archive use back on even when a test stopped between archive_use(0) and
    // archive_use(1), and passes null for the extension set in SetUp.
    void TearDown() override {
        archive_use(1);
        archive_set_extension(nullptr);
        if (chdir(old_cwd.c_str()) != 0) {
        }
    }

    // Every file of the built data tree, relative to the game folder.
    static std::vector<std::string> tree_files() {
        // Only regular files are kept, as generic paths with forward slashes, each beginning with
        // data/.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator("data"))
            if (e.is_regular_file()) out.push_back(e.path().generic_string());
        return out;
    }

    // Reads a whole file from disk in binary mode with std::ifstream, outside the archive layer.
    static std::string os_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string old_cwd;
};

}  // namespace

TEST_F(EveryFileTest, EveryPathTheGameOpensReadsFromTheArchive) {
    std::vector<std::string> paths = game_data_paths();
    // More than 50 paths are required, so a short or empty list fails the test instead of passing
    // with nothing checked.
    ASSERT_GT(paths.size(), 50u);
    for (const std::string& p : paths) {
        // Through the archive-aware set: the archive must serve it.
        StreamHandle h = stream_open(p.c_str(), 0, 1, 0);
        ASSERT_NE(0, h) << p;
        // The low 28 bits of the handle index the open-file table; the failure message shows that
        // kind 1 marks a file served from data.pkd.
        EXPECT_EQ(1, g_open_files[h & 0x0FFFFFFF]->kind) << p << " was not read from data.pkd";
        stream_close(h);
        std::vector<unsigned char> from_archive;
        // This copy is read while archive use is on; the one below is read with it off.
        ASSERT_TRUE(kit_load_file(p.c_str(), from_archive)) << p;

        // And the plain folder through the plain set.
        archive_use(0);
        std::vector<unsigned char> from_folder;
        ASSERT_TRUE(kit_load_file(p.c_str(), from_folder)) << p;
        // Archive use is turned back on before the checks; if the assert above returns early,
        // TearDown turns it on instead.
        archive_use(1);
        EXPECT_FALSE(from_folder.empty()) << p;
        EXPECT_TRUE(from_archive == from_folder) << p;
    }
}

TEST_F(EveryFileTest, EveryModeReadsTheWholeTreeAlike) {
    std::vector<std::string> files = tree_files();
    ASSERT_FALSE(files.empty());

    // The same archive is opened twice, once loaded whole from its file and once over a block the
    // test reads itself, so both modes are checked against the folder.
    Archive whole;
    archive_reset(&whole);
    // The last argument 0 asks for no background load, unlike the 1 passed in the format tests.
    ASSERT_EQ(0, archive_open_whole(&whole, "data.pkd", nullptr, 0));
    std::string image_bytes = os_file("data.pkd");
    std::vector<unsigned char> image(image_bytes.begin(), image_bytes.end());
    Archive memory;
    archive_reset(&memory);
    ASSERT_EQ(0, archive_open_memory(&memory, image.data(), static_cast<uint32_t>(image.size()), nullptr));

    for (const std::string& f : files) {
        const std::string expected = os_file(f);
        // The routed stream table takes the full path, with its data/ prefix.
        EXPECT_EQ(expected, read_all_routed(f.c_str())) << f;

        // Dropping the five characters of "data/" turns "data/img/a.png" into "img/a.png", the
        // name inside the archive.
        const std::string inner = f.substr(5);  // below data/
        ArchiveEntryStream s;
        ASSERT_EQ(0, entry_stream_open(&s, &whole, inner.c_str(), 0)) << f;
        // One byte more than expected is requested, so an entry stream that returns too many bytes
        // shows up as a mismatch after the resize.
        std::string got(expected.size() + 1, '\0');
        got.resize(entry_stream_read(&s, &got[0], static_cast<uint32_t>(got.size())));
        entry_stream_close(&s);
        EXPECT_EQ(expected, got) << f;

        uint32_t offset = 0, size = 0;
        ASSERT_EQ(0, archive_file_location(&memory, inner.c_str(), &offset, &size)) << f;
        const ArchiveFileEntry* e = archive_find_file(inner.c_str(), &memory);
        std::string m(size, '\0');
        // A packed entry is unpacked from packed_size bytes at its offset and must yield exactly
        // size bytes; a stored one is copied as it lies.
        if (archive_entry_is_packed(&memory, e)) {
            ASSERT_EQ(static_cast<int>(size),
                      unpack_block(image.data() + offset, e->packed_size, &m[0], size))
                << f;
        } else {
            m.assign(reinterpret_cast<const char*>(image.data()) + offset, size);
        }
        EXPECT_EQ(expected, m) << f;
    }
    archive_close(&whole);
    archive_close(&memory);
    // After both closes, the block handed to memory mode must be byte for byte what was read from
    // disk.
    EXPECT_EQ(image_bytes, std::string(image.begin(), image.end()));
}
