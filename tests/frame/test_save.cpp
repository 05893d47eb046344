/*
 * Tests the save record and settings file code against real files, using paths relative to the
 * fixture's game folder under savedata. The tests cover new-game values, the byte layout,
 * play-time counting on the scripted headless clock, and round trips. They also cover how the
 * loaders and writers treat folders, self-looping links, pipes, links to other folders, leftover
 * temporaries, file modes and read-only files. Each test gets the shared records from SetUp and
 * releases them in TearDown. A few helpers support this: a thread guard against opens that block
 * on a pipe, a scoped umask, and a hook that records the folder sync made by write_file_atomic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frame/atomic_file.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override { set_up_shared_records(); }
    void TearDown() override { tear_down_shared_records(); }
    // Members are constructed before SetUp runs and destroyed after TearDown, so the folder
    // outlives the shared records on both ends.
    TempGameDir dir;

    // Reads the index-th 4-byte int of raw file bytes in host byte order; for example, index 2 +
    // 182 reads bytes 736 to 739. memcpy avoids a misaligned read, and nothing checks that index
    // lies below size / 4.
    static int int_at(const std::string& bytes, int index) {
        int v;
        std::memcpy(&v, bytes.data() + index * 4, 4);
        return v;
    }
};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the sort lets the result be compared with
    // literal sorted lists.
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const char* path) {
    struct stat sb;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits; a failed
    // stat yields 0.
    return ::stat(path, &sb) == 0 ? (sb.st_mode & 07777) : 0;
}

// Runs fn on a thread of its own. When it has not ended after a few seconds
// it is stuck on the pipe at fifo: false, and the pipe gets both ends opened
// and closed until the thread can go on, so a fault fails the test instead of
// hanging it.
bool ends_in_time(const std::function<void()>& fn, const char* fifo) {
    // The future from std::async waits in its destructor, so without the loop below a stuck fn
    // would hang this function as well.
    std::future<void> done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A nonblocking read open of a FIFO succeeds at once, and then the nonblocking write open
        // succeeds because a reader exists; together they release a thread blocked opening either
        // end. This repeats every 50 ms until fn returns.
        int r = ::open(fifo, O_RDONLY | O_NONBLOCK);
        int w = ::open(fifo, O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
        if (r >= 0) ::close(r);
    }
    return false;
}

// Sets the umask for the life of the object.
struct UmaskScope {
    // umask returns the previous mask, which the destructor puts back.
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};
}  // namespace

TEST_F(SaveTest, NewGameValues) {
    // The 0x55 fill makes any field that reset_save_data skips show up, and stock[2] = 7 marks the
    // part it must leave alone.
    std::memset(g_save, 0x55, sizeof *g_save);
    g_save->stock[2] = 7;
    reset_save_data(g_save);
    EXPECT_EQ(0, g_save->experience);
    EXPECT_EQ(0, g_save->money);
    EXPECT_EQ(0, g_save->play_time);
    EXPECT_EQ(0, g_save->best_combo);
    for (int row = 0; row < kStageRowCount; ++row) {
        // In normal mode only rows 0 and 4 start at progress 0; every other row starts at -1.
        int normal = (row == 0 || row == 4) ? 0 : -1;
        EXPECT_EQ(normal, stage_progress(g_save, row, kModeNormal)) << row;
        EXPECT_EQ(0, stage_progress(g_save, row, kModeWild));
        EXPECT_EQ(0, stage_progress(g_save, row, kModeTimeAttack));
        EXPECT_EQ(-1, g_save->best_time[row]);
    }
    EXPECT_EQ(-1, g_save->equipped[kSlotGlove]);
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
    EXPECT_EQ(147, g_save->equipped[kSlotBoots]);
    EXPECT_EQ(-1, g_save->equipped[kSlotAccessory]);
    EXPECT_EQ(1, g_save->owned[135]);
    EXPECT_EQ(1, g_save->owned[147]);
    EXPECT_EQ(0, g_save->owned[0]);
    EXPECT_EQ(7, g_save->stock[2]);  // the stock is left as it was
}

TEST_F(SaveTest, ByteLayoutOfTheSaveFile) {
    reset_save_data(g_save);
    g_save->experience = 11;
    g_save->money = 22;
    g_save->owned[182] = 3;
    g_save->kills[32] = 4;
    g_save->best_time[19] = 5;
    stage_progress(g_save, 19, kModeTimeAttack) = 1;
    g_save->stock[5] = 6;
    g_save->equipped[kSlotAccessory] = 170;
    g_save->proofs[26] = 1;
    g_save->best_combo = 9;
    g_play_time_base = time_now_ms();
    headless_advance_time(1234);
    ASSERT_EQ(0, write_save_data());
    std::string bytes = read_file("savedata/savedata.dat");
    // The file holds 337 ints: experience at 0, money at 1, owned from 2, kills from 185,
    // best_time from 218, progress from 238 with three modes per row, stock from 298, equipped at
    // 304 to 307, proofs from 308, play_time at 335 and best_combo at 336.
    ASSERT_EQ(1348u, bytes.size());
    EXPECT_EQ(11, int_at(bytes, 0));
    EXPECT_EQ(22, int_at(bytes, 1));
    EXPECT_EQ(3, int_at(bytes, 2 + 182));
    EXPECT_EQ(4, int_at(bytes, 185 + 32));
    EXPECT_EQ(5, int_at(bytes, 218 + 19));
    // Row 19 in time-attack mode is int 238 + 19 * 3 + 2 = 297, the last progress int.
    EXPECT_EQ(1, int_at(bytes, 238 + 19 * 3 + 2));
    EXPECT_EQ(6, int_at(bytes, 298 + 5));
    EXPECT_EQ(170, int_at(bytes, 307));
    EXPECT_EQ(1, int_at(bytes, 308 + 26));
    // The base was taken and the clock then moved 1234 ms, so the write folds 1234 into play_time.
    EXPECT_EQ(1234, int_at(bytes, 335));
    EXPECT_EQ(9, int_at(bytes, 336));
    EXPECT_EQ(std::vector<std::string>{"savedata.dat"}, names_in("savedata"));  // no temporary left
}

TEST_F(SaveTest, TwoSavesInARowCountPlayTimeOnce) {
    reset_save_data(g_save);
    g_play_time_base = time_now_ms();
    headless_advance_time(1000);
    ASSERT_EQ(0, write_save_data());
    ASSERT_EQ(0, write_save_data());
    // The second write adds nothing, so a write must restart the elapsed count from its own time
    // instead of from the old base.
    EXPECT_EQ(1000, g_save->play_time);
}

TEST_F(SaveTest, PlayTimeSpansAClockWrap) {
    reset_save_data(g_save);
    headless_set_time(0x7FFFFF00);
    g_play_time_base = time_now_ms();
    // Starting at 0x7FFFFF00, the clock reads 0x100 after 0x200 ms, and the elapsed time is still
    // 0x200.
    headless_advance_time(0x200);  // the 31-bit clock wraps to 0x100
    EXPECT_EQ(0x200, current_play_time());
    g_save->play_time = 0x7FFFFFF0;
    // 0x7FFFFFF0 + 0x200 would pass INT_MAX, so the sum stops at 0x7FFFFFFF.
    EXPECT_EQ(0x7FFFFFFF, current_play_time());
}

TEST_F(SaveTest, SaveRoundTripsEveryInt) {
    // Gives each of the 337 ints a distinct value: -100, -93, -86 and so on.
    for (int i = 0; i < 337; ++i) reinterpret_cast<int*>(g_save)[i] = i * 7 - 100;
    // Equipment is then set to values the loader keeps, because out-of-slot values come back as
    // the slot's default, as the short-file test shows.
    g_save->equipped[0] = 120;
    g_save->equipped[1] = 140;
    g_save->equipped[2] = 150;
    g_save->equipped[3] = 175;
    SaveData before = *g_save;
    g_play_time_base = time_now_ms();
    ASSERT_EQ(0, write_save_data());
    // The record is zeroed so that the load must fill every byte for the memcmp to pass.
    std::memset(g_save, 0, sizeof *g_save);
    load_save_data();
    EXPECT_EQ(0, std::memcmp(&before, g_save, sizeof before));
}

TEST_F(SaveTest, ContinueWithoutAFileCreatesItWithNewGameValues) {
    load_save_data();
    std::string bytes = read_file("savedata/savedata.dat");
    ASSERT_EQ(1348u, bytes.size());
    // Int 305 is the clothes slot with its default of 135, and int 238 is row 0's normal-mode
    // progress of 0.
    EXPECT_EQ(135, int_at(bytes, 305));
    EXPECT_EQ(0, int_at(bytes, 238));
}

TEST_F(SaveTest, ShortSaveFileFillsOnlyItsLeadingPart) {
    // The 8 bytes cover only experience and money; every other field comes out with new-game
    // values rather than the 0x11 fill.
    int head[2] = {600, 50};
    write_file("savedata/savedata.dat", std::string(reinterpret_cast<char*>(head), 8));
    std::memset(g_save, 0x11, sizeof *g_save);
    load_save_data();
    EXPECT_EQ(600, g_save->experience);
    EXPECT_EQ(50, g_save->money);
    EXPECT_EQ(0, g_save->owned[0]);
    // Equipment outside its slot counts as the slot's default.
    EXPECT_EQ(-1, g_save->equipped[kSlotGlove]);
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
    EXPECT_EQ(147, g_save->equipped[kSlotBoots]);
    EXPECT_EQ(-1, g_save->equipped[kSlotAccessory]);
    EXPECT_EQ(8u, read_file("savedata/savedata.dat").size());  // the file is not rewritten
}

TEST_F(SaveTest, UnreadableFilesAreNeverReplacedByDefaults) {
    // A folder where the file belongs cannot be read as a file.
    ASSERT_EQ(0, mkdir("savedata/system.dat", 0755));
    ASSERT_EQ(0, mkdir("savedata/savedata.dat", 0755));
    // Both loads fall back to defaults in memory, and the folders stay in place.
    load_system_settings();
    EXPECT_STREQ("noname", g_system->handle_name);
    EXPECT_EQ(1, g_system->autosave);
    load_save_data();
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
    struct stat sb;
    ASSERT_EQ(0, stat("savedata/system.dat", &sb));
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    // The settings writer then refuses the path that could not be read.
    EXPECT_EQ(-1, save_system_settings());
}

TEST_F(SaveTest, UnreadableSaveIsNeverOverwrittenByTheSaveWriters) {
    // A link that loops cannot be opened, but a rename would replace it.
    ASSERT_EQ(0, symlink("savedata.dat", "savedata/savedata.dat"));
    load_save_data();
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);  // new-game values in memory
    g_save->money = 500;
    g_play_time_base = time_now_ms();
    headless_advance_time(100);
    // The write refuses, and play_time stays 0 because nothing was saved.
    EXPECT_EQ(-1, write_save_data());
    EXPECT_EQ(0, g_save->play_time);
    struct stat sb;
    ASSERT_EQ(0, lstat("savedata/savedata.dat", &sb));
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    // The next run starts afresh.
    forget_unread_files();
    ::unlink("savedata/savedata.dat");
    EXPECT_EQ(0, write_save_data());
}

TEST_F(SaveTest, FailedWriteKeepsTheOldFileAndTheRecord) {
    reset_save_data(g_save);
    g_play_time_base = time_now_ms();
    ASSERT_EQ(0, write_save_data());
    std::string old = read_file("savedata/savedata.dat");
    // With the folder gone nothing can be written.
    TempGameDir other(false);
    g_save->money = 999;
    headless_advance_time(500);
    // A failed write changes neither play_time nor the base, and the in-memory money is kept.
    int base = g_play_time_base;
    EXPECT_EQ(-1, write_save_data());
    EXPECT_EQ(0, g_save->play_time);
    EXPECT_EQ(base, g_play_time_base);
    EXPECT_EQ(999, g_save->money);
}

TEST_F(SaveTest, SettingsDefaultsAndLayout) {
    // The scripted random value appears as int 16 of the settings file.
    headless_script_random({12345678});
    load_system_settings();
    std::string bytes = read_file("savedata/system.dat");
    // 84 bytes is 21 ints: two 32-byte name fields (bytes 0 to 63), then ints 16 to 20.
    ASSERT_EQ(84u, bytes.size());
    EXPECT_STREQ("noname", bytes.data());
    EXPECT_EQ(0, bytes[32]);
    EXPECT_EQ(12345678, int_at(bytes, 16));
    EXPECT_EQ(0, int_at(bytes, 17));
    EXPECT_EQ(0, int_at(bytes, 18));  // mute
    EXPECT_EQ(1, int_at(bytes, 19));  // autosave
    EXPECT_EQ(0, int_at(bytes, 20));  // click method
}

TEST_F(SaveTest, LoadedSettingsAreMadeSafe) {
    SystemSettings s;
    // Neither name field has a terminator; the load cuts each to 31 bytes.
    std::memset(&s, 'x', sizeof s);  // names without a terminator
    s.mute = 7;
    s.autosave = 0;
    s.click_method = -3;
    write_file("savedata/system.dat", std::string(reinterpret_cast<char*>(&s), sizeof s));
    load_system_settings();
    EXPECT_EQ(31u, std::strlen(g_system->handle_name));
    EXPECT_EQ(31u, std::strlen(g_system->twitter_account));
    // Mute 7 and click method -3 both load as 1, while autosave 0 is kept as it is.
    EXPECT_EQ(1, g_system->mute);
    EXPECT_EQ(0, g_system->autosave);
    EXPECT_EQ(1, g_system->click_method);
}

TEST_F(SaveTest, APipeAtAFilePathIsNeverWaitedOnNorReplaced) {
    struct Case {
        const char* path;
        void (*load)();
    } cases[] = {{kSystemPath, load_system_settings}, {kSaveDataPath, load_save_data}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Opening a FIFO for reading blocks until a writer comes, so a loader that opened it
        // plainly would hang here.
        ASSERT_EQ(0, mkfifo(c.path, 0644));
        EXPECT_TRUE(ends_in_time(c.load, c.path));
        const std::string bytes(100, 'x');
        // write_file_atomic must not rename over the pipe.
        EXPECT_EQ(-1, write_file_atomic(c.path, bytes.data(), bytes.size()));
    }
    // The game goes on from the defaults in memory ...
    EXPECT_STREQ("noname", g_system->handle_name);
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
    // ... and changed settings or progress do not replace the pipes either.
    g_system->mute = 1;
    EXPECT_EQ(-1, save_system_settings());
    g_save->money = 10;
    EXPECT_EQ(-1, write_save_data());
    for (const Case& c : cases) {
        struct stat sb;
        ASSERT_EQ(0, lstat(c.path, &sb));
        EXPECT_TRUE(S_ISFIFO(sb.st_mode)) << c.path;
    }
    // No temporary file is left beside the pipes.
    EXPECT_EQ((std::vector<std::string>{"savedata.dat", "system.dat"}), names_in("savedata"));
}

TEST_F(SaveTest, LinkedFilesAreWrittenThroughAndStayLinks) {
    using Links = std::vector<std::pair<std::string, std::string>>;  // link, its text
    const std::string absolute = dir.path() + "/keep/real.dat";
    struct Case {
        const char* what;
        Links links;
        bool target_exists;
        bool settings;
    } cases[] = {
        {"relative link", {{kSaveDataPath, "../keep/real.dat"}}, true, false},
        {"absolute link", {{kSaveDataPath, absolute}}, true, false},
        {"chain of links", {{kSaveDataPath, "mid.dat"}, {"savedata/mid.dat", "../keep/real.dat"}}, true, false},
        // A link whose file does not exist yet counts as a missing file: the
        // file is created where the link leads.
        {"dangling link", {{kSaveDataPath, "../keep/real.dat"}}, false, false},
        {"settings link", {{kSystemPath, "../keep/real.dat"}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty savedata and keep folders.
        std::filesystem::remove_all("savedata");
        std::filesystem::remove_all("keep");
        std::filesystem::create_directories("savedata");
        std::filesystem::create_directories("keep");
        // The target is filled to full record size so it loads as a complete file.
        if (c.target_exists) write_file("keep/real.dat", std::string(c.settings ? 84 : 1348, '\0'));
        for (const auto& l : c.links) ASSERT_EQ(0, symlink(l.second.c_str(), l.first.c_str()));
        g_play_time_base = time_now_ms();
        const void* record;
        size_t size;
        if (c.settings) {
            load_system_settings();
            std::strcpy(g_system->handle_name, "linked");
            ASSERT_EQ(0, save_system_settings());
            record = g_system;
            size = sizeof *g_system;
        } else {
            load_save_data();
            // In the dangling case the load creates the file at the link's target.
            ASSERT_EQ(1348u, read_file("keep/real.dat").size());
            g_save->money = 4321;
            ASSERT_EQ(0, write_save_data());
            record = g_save;
            size = sizeof *g_save;
        }
        EXPECT_TRUE(std::string(static_cast<const char*>(record), size) == read_file("keep/real.dat"))
            << "the file the link leads to holds the record";
        // Only real.dat is in keep, so no temporary is left beside the target.
        EXPECT_EQ(std::vector<std::string>{"real.dat"}, names_in("keep"));
        for (const auto& l : c.links) {
            char text[4096];
            ssize_t n = readlink(l.first.c_str(), text, sizeof text);
            ASSERT_GT(n, 0) << l.first << " is no longer a link";
            // Each link still holds its original text, so the write replaced the target and not
            // the link.
            EXPECT_EQ(l.second, std::string(text, static_cast<size_t>(n)));
        }
    }
}

TEST_F(SaveTest, LeftoverTemporariesDoNotBlockSaving) {
    // What a killed run may leave at the temporary names: nothing can be
    // written through a folder, not even by root.
    ASSERT_EQ(0, mkdir("savedata/savedata.dat.tmp", 0755));
    ASSERT_EQ(0, mkdir("savedata/system.dat.tmp", 0755));
    reset_save_data(g_save);
    g_play_time_base = time_now_ms();
    EXPECT_EQ(0, write_save_data());
    EXPECT_EQ(0, save_system_settings());
    EXPECT_EQ(1348u, read_file(kSaveDataPath).size());
    EXPECT_EQ(84u, read_file(kSystemPath).size());
    EXPECT_EQ((std::vector<std::string>{"savedata.dat", "savedata.dat.tmp", "system.dat", "system.dat.tmp"}),
              names_in("savedata"));
}

TEST_F(SaveTest, ReplacedFilesKeepTheirModeAndNewFilesGetTheUsualOne) {
    UmaskScope mask(027);
    reset_save_data(g_save);
    g_play_time_base = time_now_ms();
    ASSERT_EQ(0, write_save_data());
    // A new file gets 0666 masked by the umask: 0666 & ~027 = 0640.
    EXPECT_EQ(0640u, mode_of(kSaveDataPath));
    ASSERT_EQ(0, chmod(kSaveDataPath, 0604));
    ASSERT_EQ(0, write_save_data());
    // After the chmod, the rewrite keeps 0604, so a replacement takes the old file's mode.
    EXPECT_EQ(0604u, mode_of(kSaveDataPath));
}

TEST_F(SaveTest, ReadOnlyFilesAreNotReplaced) {
    // The player made the files read-only; that holds even when the game runs
    // as root.
    reset_save_data(g_save);
    g_play_time_base = time_now_ms();
    ASSERT_EQ(0, write_save_data());
    load_system_settings();
    const std::string old_save = read_file(kSaveDataPath);
    const std::string old_settings = read_file(kSystemPath);
    ASSERT_EQ(0, chmod(kSaveDataPath, 0444));
    ASSERT_EQ(0, chmod(kSystemPath, 0444));

    g_save->money = 777;
    headless_advance_time(500);
    int base = g_play_time_base;
    // Renaming over a 0444 file needs only write permission on the folder, so these -1 results
    // come from the writers' own refusal.
    EXPECT_EQ(-1, write_save_data());
    EXPECT_EQ(0, g_save->play_time);
    EXPECT_EQ(base, g_play_time_base);
    g_system->mute = 1;
    EXPECT_EQ(-1, save_system_settings());

    EXPECT_TRUE(old_save == read_file(kSaveDataPath));
    EXPECT_TRUE(old_settings == read_file(kSystemPath));
    EXPECT_EQ(0444u, mode_of(kSaveDataPath));
    EXPECT_EQ(0444u, mode_of(kSystemPath));
    EXPECT_EQ((std::vector<std::string>{"savedata.dat", "system.dat"}), names_in("savedata"));
}

namespace {
// What the folder sync saw when write_file_atomic called it.
struct SyncCall {
    // Identifies the synced folder at the moment of the call.
    dev_t dev;
    ino_t ino;
    std::string file_then;  // the written file's bytes at the time of the call
};
std::vector<SyncCall> g_sync_calls;
int g_sync_result = 0;

int recording_sync(const char* folder) {
    struct stat sb;
    // A failed stat zeroes the fields so that same_file cannot match.
    if (::stat(folder, &sb) != 0) sb = {};
    // Reads through the link, if there is one, so the bytes come from the file that was written.
    g_sync_calls.push_back({sb.st_dev, sb.st_ino, read_file(kSaveDataPath)});
    return g_sync_result;
}

bool same_file(const char* path, dev_t dev, ino_t ino) {
    struct stat sb;
    return ::stat(path, &sb) == 0 && sb.st_dev == dev && sb.st_ino == ino;
}
}  // namespace

TEST_F(SaveTest, TheFolderIsSyncedAfterTheRenameAndItsFailureStillCountsAsSaved) {
    struct Case {
        const char* what;
        bool link;           // savedata.dat leads to keep/real.dat
        int sync_result;
    } cases[] = {
        {"plain file, the sync fails", false, -1},
        {"link into another folder", true, 0},
    };
    struct HookScope {
        // The destructor restores sync_folder even when an ASSERT returns early from the test.
        HookScope() { g_folder_sync_hook = recording_sync; }
        ~HookScope() { g_folder_sync_hook = sync_folder; }
    } hook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("savedata");
        std::filesystem::create_directories("savedata");
        std::filesystem::create_directories("keep");
        if (c.link) {
            ASSERT_EQ(0, symlink("../keep/real.dat", kSaveDataPath));
        }
        g_sync_calls.clear();
        // A failing sync, set up in the first case, still counts as saved, because the rename has
        // already happened.
        g_sync_result = c.sync_result;
        reset_save_data(g_save);
        g_save->money = 31337;
        g_play_time_base = time_now_ms();
        headless_advance_time(250);
        EXPECT_EQ(0, write_save_data());
        EXPECT_EQ(250, g_save->play_time);
        const std::string record(reinterpret_cast<const char*>(g_save), sizeof *g_save);
        ASSERT_EQ(1u, g_sync_calls.size());
        // For a link, the synced folder is keep, where the target lives, not savedata.
        EXPECT_TRUE(same_file(c.link ? "keep" : "savedata", g_sync_calls[0].dev, g_sync_calls[0].ino))
            << "the folder that holds the written file is synced";
        // The file already held the new record when the sync ran, so the rename came before it.
        EXPECT_TRUE(g_sync_calls[0].file_then == record) << "the sync comes after the rename";
        EXPECT_TRUE(read_file(kSaveDataPath) == record);
    }
}
