#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "frame/tables.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override { set_up_shared_records(); }
    void TearDown() override { tear_down_shared_records(); }
    TempGameDir dir;
};
}  // namespace

TEST_F(TablesTest, StageRowZeroIsTheLineAfterTheHeader) {
    write_file("data/map.csv", crlf_lines({"name,desc,number,w,h,bombs,time,rank,stars,price",
                                           "はじまりの丘,最初のステージ,101,9,9,10,120,1,1,0",
                                           "二番目,説明,102,16,16,40,300,2,2,500"}));
    StageDef s{};
    read_stage_row(&s, 0);
    EXPECT_STREQ("はじまりの丘", s.name);
    EXPECT_STREQ("最初のステージ", s.description);
    EXPECT_EQ(101, s.number);
    EXPECT_EQ(9, s.width);
    EXPECT_EQ(10, s.bombs);
    EXPECT_EQ(0, s.price);
    read_stage_row(&s, 1);
    EXPECT_EQ(102, s.number);
    EXPECT_EQ(500, s.price);
}

TEST_F(TablesTest, ProofRowZeroIsTheFirstLine) {
    write_file("data/proof.csv", crlf_lines({"見習い,条件A,ひとこと", "達人,条件B,コメント"}));
    ProofDef p{};
    read_proof_row(&p, 0);
    EXPECT_STREQ("見習い", p.name);
    EXPECT_STREQ("ひとこと", p.comment);
}

TEST_F(TablesTest, MonsterRowsOutsideTheFileLeaveTheRecord) {
    write_file("data/monster.csv", crlf_lines({"header", "スライム,slime,1,30,10,5,8,20,82"}));
    MonsterDef m{};
    std::strcpy(m.name, "keep");
    m.hp = 77;
    for (int row : {33, 1, -1}) {
        read_monster_row(&m, row);
        EXPECT_STREQ("keep", m.name) << row;
        EXPECT_EQ(77, m.hp) << row;
    }
    read_monster_row(&m, 0);
    EXPECT_STREQ("slime", m.face);
    EXPECT_EQ(8, m.speed);
    EXPECT_EQ(20, m.experience);
    EXPECT_EQ(82, m.drop_item);
}

TEST_F(TablesTest, MissingFileLeavesRecord) {
    StageDef s{};
    s.number = 42;
    read_stage_row(&s, 0);
    EXPECT_EQ(42, s.number);
}

TEST_F(TablesTest, ItemColumnsPutIconBeforeCategory) {
    ItemDef it{};
    EXPECT_EQ(8, scan_item_line("薬草,よく効く,3,0,1,2,50,30", &it));
    EXPECT_EQ(3, it.icon);
    EXPECT_EQ(0, it.category);
    EXPECT_EQ(1, it.unlock);
    EXPECT_EQ(2, it.rarity);
    EXPECT_EQ(50, it.price);
    EXPECT_EQ(30, it.value);
}

TEST_F(TablesTest, ScanStopsAtTheFirstFieldThatDoesNotMatch) {
    ItemDef it{};
    it.category = 9;
    it.price = 99;
    EXPECT_EQ(3, scan_item_line("石,ただの石,4,abc,1,2,3,4", &it));
    EXPECT_STREQ("石", it.name);
    EXPECT_EQ(4, it.icon);
    EXPECT_EQ(9, it.category);
    EXPECT_EQ(99, it.price);
    // An empty string field assigns nothing at all.
    ItemDef empty{};
    std::strcpy(empty.name, "old");
    EXPECT_EQ(0, scan_item_line(",desc,1,2,3,4,5,6", &empty));
    EXPECT_STREQ("old", empty.name);
}

TEST_F(TablesTest, OverlongStringsAreCutToTheField) {
    std::string name(40, 'a');
    std::string kana;
    for (int i = 0; i < 20; ++i) kana += "あ";  // 40 bytes of double-byte text
    MonsterDef m{};
    EXPECT_EQ(9, scan_monster_line((name + "," + kana + ",1,2,3,4,5,6,7").c_str(), &m));
    EXPECT_EQ(31u, std::strlen(m.name));
    // 31 bytes would split a character: 30 bytes (15 characters) are kept.
    EXPECT_EQ(30u, std::strlen(m.face));
    EXPECT_EQ(7, m.drop_item);
}

TEST_F(TablesTest, HalfWidthKatakanaIsOneByteEach) {
    // 0xB1 0xB2 are half-width katakana, single-byte characters.
    std::string line = std::string(31, '\xB1') + "\xB2,face,1,2,3,4,5,6,7";
    MonsterDef m{};
    scan_monster_line(line.c_str(), &m);
    EXPECT_EQ(31u, std::strlen(m.name));
}

TEST_F(TablesTest, ItemTableShortFileRepeatsItsLastRow) {
    write_file("data/item.csv", crlf_lines({"header", "薬草,説明,0,0,1,0,10,50", "鉄鉱石,説明,1,1,1,0,20,0"}));
    load_item_table();
    EXPECT_STREQ("薬草", g_items[0].name);
    EXPECT_STREQ("鉄鉱石", g_items[1].name);
    EXPECT_STREQ("鉄鉱石", g_items[2].name);
    EXPECT_EQ(20, g_items[182].price);
}

TEST_F(TablesTest, ItemTableMissingOrEmptyLeavesEveryRowZero) {
    load_item_table();
    EXPECT_EQ(0, g_items[0].name[0]);
    write_file("data/item.csv", "");
    load_item_table();
    for (int i = 0; i < kItemCount; ++i) {
        EXPECT_EQ(0, g_items[i].name[0]);
        EXPECT_EQ(0, g_items[i].price);
    }
}

TEST_F(TablesTest, LastLineWithoutLineEndStillReads) {
    write_file("data/proof.csv", "一,二,三\r\n四,五,六");
    ProofDef p{};
    read_proof_row(&p, 1);
    EXPECT_STREQ("六", p.comment);
}

TEST_F(TablesTest, ReadLineSplitsLongLinesAndKeepsLoneCrLf) {
    write_file("data/x.txt", std::string("ab\ncd\re\r\n") + std::string(10, 'z') + "\r\n");
    intptr_t f = file_open("data/x.txt", nullptr);
    ASSERT_NE(0, f);
    char wide[16];
    ASSERT_EQ(0, file_read_line(wide, sizeof wide, f));
    EXPECT_STREQ("ab\ncd\re", wide);
    char buf[8];
    ASSERT_EQ(0, file_read_line(buf, sizeof buf, f));
    EXPECT_STREQ("zzzzzzz", buf);
    ASSERT_EQ(0, file_read_line(buf, sizeof buf, f));
    EXPECT_STREQ("zzz", buf);
    EXPECT_EQ(1, file_at_end(f));
    EXPECT_EQ(-1, file_read_line(buf, sizeof buf, f));
    file_close(f);
}

TEST_F(TablesTest, ReadLineNeverSplitsADoubleByteCharacter) {
    write_file("data/x.txt", "aあい\r\n");
    intptr_t f = file_open("data/x.txt", nullptr);
    char buf[5];  // room for 4 bytes: "aあ" and half of "い"
    ASSERT_EQ(0, file_read_line(buf, sizeof buf, f));
    EXPECT_STREQ("aあ", buf);
    ASSERT_EQ(0, file_read_line(buf, sizeof buf, f));
    EXPECT_STREQ("い", buf);
    file_close(f);
}

TEST_F(TablesTest, ReadLineEndsAtCrLfAfterAStrayLeadByte) {
    // A lead byte with no second byte of a character before the line end (a
    // cut name, say) does not swallow the CR LF and join the next row.
    const char bytes[] = "ab\x82\r\ncd\r\n\x82\0ef\r\n";
    write_file("data/x.txt", std::string(bytes, sizeof bytes - 1));
    intptr_t f = file_open("data/x.txt", nullptr);
    ASSERT_NE(0, f);
    std::vector<std::string> got;
    char buf[64];
    while (file_read_line(buf, sizeof buf, f) == 0) got.push_back(buf);
    file_close(f);
    EXPECT_EQ((std::vector<std::string>{"ab\x82", "cd", "\x82", "ef"}), got);
}

TEST(StageNumbers, WorldComesFromTheHundreds) {
    EXPECT_EQ(3, stage_world(304));
    EXPECT_TRUE(stage_world_valid(601));
    EXPECT_FALSE(stage_world_valid(701));
    EXPECT_FALSE(stage_world_valid(99));
}

TEST_F(TablesTest, ReadLineEndsAFullBufferLineAtItsCrLf) {
    // Buffer of 8: seven bytes a read. A line that fills the buffer, or
    // leaves only its CR in it, is one line: no empty line follows it.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abcdefg\r\nxy\r\n", {"abcdefg", "xy"}},
        {"abcdef\r\nxy\r\n", {"abcdef", "xy"}},
        {"abcdef\rxy\r\n", {"abcdef\r", "xy"}},  // a lone CR stays in its line
        {"abcdefghijklmn\r\nxy", {"abcdefg", "hijklmn", "xy"}},
        {"abcdefg\r\n", {"abcdefg"}},
        {"abcdef\r", {"abcdef\r"}},
    };
    for (const Case& c : cases) {
        write_file("data/x.txt", c.bytes);
        intptr_t f = file_open("data/x.txt", nullptr);
        ASSERT_NE(0, f);
        std::vector<std::string> got;
        char buf[8];
        while (file_read_line(buf, sizeof buf, f) == 0) got.push_back(buf);
        EXPECT_EQ(c.lines, got) << c.bytes;
        EXPECT_EQ(1, file_at_end(f));
        file_close(f);
    }
}

TEST_F(TablesTest, RowOfExactlyTheBufferLengthKeepsTheNextRowsInPlace) {
    // 1023 bytes fill the row readers' buffer exactly; the row after it is
    // still row 1.
    std::string first = "長い称号,条件,";
    first += std::string(1023 - first.size(), 'c');
    std::string second = "次の称号,条件二,コメント";
    write_file("data/proof.csv", crlf_lines({first, second}));
    ProofDef p{};
    read_proof_row(&p, 1);
    EXPECT_STREQ("次の称号", p.name);
    // The same with the CR as the buffer's last byte (a 1022-byte row).
    write_file("data/proof.csv", crlf_lines({first.substr(0, 1022), second}));
    forget_table_rows();  // the rows of the first file are kept until then
    ProofDef q{};
    read_proof_row(&q, 1);
    EXPECT_STREQ("次の称号", q.name);
}

TEST_F(TablesTest, ItemScanAgreesWithTheCLibraryOnWhitespaceAndSigns) {
    // The scanner must treat each line as "%[^,],%[^,],%d,..." does: string
    // fields keep their spaces, numbers skip leading white space and take a
    // sign, and the first mismatch stops the scan.
    const char* const lines[] = {
        "a,b, 12,+3,-4,\t5,\n6,7", "a,b,1 ,2,3,4,5,6", "a,b,0x10,2", "a,b,-,2",   "a,b,- 5,2",
        " a , b ,1,2,3,4,5,6",     "a,b,12abc",        "a,b,",       "a,,1",      "a,b,1,,2",
        "a,b,+-1",                 "a\nb,c\rd,3",      "a,b, -7,2",  "a,b,\f+8,1", "a,b,00012,3,4,5,6,7 x",
    };
    for (const char* line : lines) {
        ItemDef ours, theirs;
        std::memset(&ours, 0x11, sizeof ours);
        std::memset(&theirs, 0x11, sizeof theirs);
        int n = scan_item_line(line, &ours);
        int m = std::sscanf(line, "%[^,],%[^,],%d,%d,%d,%d,%d,%d", theirs.name, theirs.description, &theirs.icon,
                            &theirs.category, &theirs.unlock, &theirs.rarity, &theirs.price, &theirs.value);
        EXPECT_EQ(m < 0 ? 0 : m, n) << line;
        EXPECT_EQ(0, std::memcmp(&ours, &theirs, sizeof ours)) << line;
    }
}

namespace {

// Counts the opens of each path through the kit's stream table.
std::vector<std::string> g_opened;
StreamHandle (*g_real_open)(const char*, int, int, int) = nullptr;
StreamHandle counting_open(const char* path, int cache, int blocking, int async) {
    g_opened.push_back(path);
    return g_real_open(path, cache, blocking, async);
}

class CountedOpens {
public:
    CountedOpens() {
        g_opened.clear();
        g_real_open = g_stream_functions.open;
        g_stream_functions.open = counting_open;
    }
    ~CountedOpens() { g_stream_functions.open = g_real_open; }
    int of(const std::string& path) const {
        int n = 0;
        for (const std::string& p : g_opened) n += p == path;
        return n;
    }
};

// The readers' rule, a file opened and read line by line up to the row on
// every call: what the kept rows must give back for every row.
template <typename Rec>
void read_row_afresh(const char* path, bool header, int row, Rec* record, int (*scan)(const char*, Rec*)) {
    intptr_t f = file_open(path, nullptr);
    if (!f) return;
    char buf[1024];
    if (header) file_read_line(buf, sizeof buf, f);
    for (int i = 0;; ++i) {
        if (file_at_end(f)) break;
        if (file_read_line(buf, sizeof buf, f) == -1) break;
        if (i == row) {
            scan(buf, record);
            break;
        }
    }
    file_close(f);
}

}  // namespace

TEST_F(TablesTest, EachTableFileIsReadOnceAndItsRowsKept) {
    write_file("data/map.csv", crlf_lines({"header", "一,説明,101,9,9,10,120,1,1,0", "二,説明,102,9,9,10,120,1,1,500"}));
    write_file("data/monster.csv", crlf_lines({"header", "スライム,slime,1,30,10,5,8,20,82"}));
    write_file("data/proof.csv", crlf_lines({"見習い,条件,ひとこと"}));
    CountedOpens opens;
    // The data screen's monster list reads every shown row every frame.
    for (int frame = 0; frame < 3; ++frame) {
        for (int row : {1, 0, 5, -1}) {
            StageDef s{};
            read_stage_row(&s, row);
            MonsterDef m{};
            read_monster_row(&m, row);
            ProofDef p{};
            read_proof_row(&p, row);
        }
    }
    EXPECT_EQ(1, opens.of("data/map.csv"));
    EXPECT_EQ(1, opens.of("data/monster.csv"));
    EXPECT_EQ(1, opens.of("data/proof.csv"));
    // The kept rows serve until they are forgotten, even when the file changes.
    write_file("data/map.csv", crlf_lines({"header", "三,説明,301,9,9,10,120,1,1,900"}));
    StageDef s{};
    read_stage_row(&s, 1);
    EXPECT_EQ(500, s.price);

    // A missing file is not kept: each call tries it again, and leaves the
    // record.
    MonsterDef m{};
    m.hp = 7;
    std::remove("data/monster.csv");
    forget_table_rows();
    for (int i = 0; i < 3; ++i) read_monster_row(&m, 0);
    EXPECT_EQ(7, m.hp);
    EXPECT_EQ(4, opens.of("data/monster.csv"));
    // Once the file is there, the next call reads it, and only that one.
    write_file("data/monster.csv", crlf_lines({"header", "ゴーレム,golem,3,90,20,15,4,60,90"}));
    for (int i = 0; i < 3; ++i) read_monster_row(&m, 0);
    EXPECT_EQ(90, m.hp);
    EXPECT_STREQ("golem", m.face);
    EXPECT_EQ(5, opens.of("data/monster.csv"));

    // Once forgotten, the next read takes the file as it is now.
    read_stage_row(&s, 0);
    EXPECT_EQ(301, s.number);
    EXPECT_EQ(900, s.price);
    EXPECT_EQ(2, opens.of("data/map.csv"));

    // A file that opens but is empty, or has its header only, has been read:
    // its (no) rows are kept like any others.
    write_file("data/proof.csv", "");
    write_file("data/map.csv", "header\r\n");
    forget_table_rows();
    for (int i = 0; i < 3; ++i) {
        ProofDef p{};
        std::strcpy(p.name, "keep");
        read_proof_row(&p, 0);
        EXPECT_STREQ("keep", p.name);
        StageDef none{};
        none.number = 42;
        read_stage_row(&none, 0);
        EXPECT_EQ(42, none.number);
    }
    EXPECT_EQ(2, opens.of("data/proof.csv"));
    EXPECT_EQ(3, opens.of("data/map.csv"));
    write_file("data/proof.csv", crlf_lines({"達人,条件B,コメント"}));
    ProofDef still_empty{};
    read_proof_row(&still_empty, 0);
    EXPECT_EQ(0, still_empty.name[0]);
    EXPECT_EQ(2, opens.of("data/proof.csv"));
}

namespace {

// Makes the reads through the kit's stream table fail once `good` more of
// them have gone through, as a disk error would, until the object ends.
int g_good_reads_left = 0;
unsigned (*g_real_read)(void*, unsigned, unsigned, StreamHandle) = nullptr;
unsigned failing_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h) {
    if (g_good_reads_left == 0) return static_cast<unsigned>(-1);
    --g_good_reads_left;
    return g_real_read(buf, elem_size, count, h);
}

class FailingReads {
public:
    explicit FailingReads(int good) {
        g_good_reads_left = good;
        g_real_read = g_stream_functions.read;
        g_stream_functions.read = failing_read;
    }
    ~FailingReads() { g_stream_functions.read = g_real_read; }
};

}  // namespace

TEST_F(TablesTest, AFailedReadIsNotKeptAndTheNextCallReadsAgain) {
    write_file("data/map.csv", crlf_lines({"header", "一,説明,101,9,9,10,120,1,1,0", "二,説明,102,9,9,10,120,1,1,500"}));
    write_file("data/proof.csv", crlf_lines({"見習い,条件,ひとこと", "達人,条件B,コメント", "名人,条件C,ひとこと"}));
    CountedOpens opens;
    // Each file takes three reads, one a line. The first fails (at the header
    // of map.csv), or a later one: the rows read before it are not kept.
    struct Case {
        const char* what;
        int good_reads;
    } cases[] = {{"the first read fails", 0}, {"a later read fails", 1}, {"the last read fails", 2}};
    int tries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_table_rows();
        {
            FailingReads failing(c.good_reads);
            StageDef s{};
            s.number = 42;
            read_stage_row(&s, 0);
            EXPECT_EQ(42, s.number);
            ++tries;
            EXPECT_EQ(tries, opens.of("data/map.csv"));
        }
        {
            FailingReads failing(c.good_reads);
            ProofDef p{};
            std::strcpy(p.name, "keep");
            read_proof_row(&p, 0);
            EXPECT_STREQ("keep", p.name);
            EXPECT_EQ(tries, opens.of("data/proof.csv"));
        }
        // The reads work again: the next call reads the whole file, and the
        // calls after it use the kept rows.
        for (int i = 0; i < 3; ++i) {
            StageDef s{};
            read_stage_row(&s, 1);
            EXPECT_EQ(102, s.number);
            EXPECT_EQ(500, s.price);
            ProofDef p{};
            read_proof_row(&p, 1);
            EXPECT_STREQ("達人", p.name);
        }
        ++tries;
        EXPECT_EQ(tries, opens.of("data/map.csv"));
        EXPECT_EQ(tries, opens.of("data/proof.csv"));
    }
}

TEST_F(TablesTest, KeptRowsGiveWhatReadingTheFileAfreshGives) {
    const std::string long_line = "長い称号,条件," + std::string(1500, 'c');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"plain rows", crlf_lines({"a,b,c", "d,e,f", "g,h,i"})},
        {"blank lines count as rows", crlf_lines({"a,b,c", "", "d,e,f", ""})},
        {"a line longer than the buffer is several rows", crlf_lines({long_line, "次,条件二,コメント"})},
        {"no line end after the last row", "a,b,c\r\nd,e,f"},
        {"a lone CR or LF stays in its row", "a,b\rc,x\r\nd\ne,f,g\r\n"},
        {"a row that does not scan", crlf_lines({",b,c", "a,,c", "x,y,z"})},
        {"one row only", "only,one,row"},
        {"empty file", ""},
        {"missing file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "missing file") {
            std::remove("data/proof.csv");
            std::remove("data/map.csv");
        } else {
            write_file("data/proof.csv", c.bytes);
            write_file("data/map.csv", "header\r\n" + c.bytes);
        }
        forget_table_rows();
        // Any order, rows asked twice, rows past the end and negative rows.
        for (int row : {2, 0, 1, 2, 3, 4, 7, -1, 0, 100000, -7}) {
            ProofDef kept, fresh;
            std::memset(&kept, 0x5A, sizeof kept);
            std::memset(&fresh, 0x5A, sizeof fresh);
            std::strcpy(kept.name, "before");
            std::strcpy(fresh.name, "before");
            read_proof_row(&kept, row);
            read_row_afresh("data/proof.csv", false, row, &fresh, scan_proof_line);
            EXPECT_EQ(0, std::memcmp(&kept, &fresh, sizeof kept)) << "proof row " << row;
            StageDef kept_stage, fresh_stage;
            std::memset(&kept_stage, 0x3C, sizeof kept_stage);
            std::memset(&fresh_stage, 0x3C, sizeof fresh_stage);
            read_stage_row(&kept_stage, row);
            read_row_afresh("data/map.csv", true, row, &fresh_stage, scan_stage_line);
            EXPECT_EQ(0, std::memcmp(&kept_stage, &fresh_stage, sizeof kept_stage)) << "stage row " << row;
        }
    }
}
