// The build's table step: UTF-8 sources become code page 932 with CR LF, and
// a source the game's readers could not take stops the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/test_env.h"

#ifndef GAME_DIR
#error "GAME_DIR must name the built game folder"
#endif

namespace {

// The generator is built beside the game folder.
const std::string kDatagen = std::string(GAME_DIR) + "/../tools/datagen/datagen";

struct Sources {
    std::vector<std::string> map, monster, item, proof;
};

// Valid tables with the right row counts. Non-ASCII text is written with
// byte escapes, which stay UTF-8 whatever character set the literals take.
Sources valid_sources() {
    Sources s;
    s.map.push_back("name,desc,number,w,h,bombs,time,rank,stars,price");
    for (int r = 0; r < 20; ++r)
        s.map.push_back("stage" + std::to_string(r) + ",about it," + std::to_string(101 + r) + ",10,10,10,60,1,1,0");
    s.monster.push_back("name,face,rank,hp,atk,def,spd,exp,drop");
    for (int m = 0; m < 33; ++m) s.monster.push_back("mon" + std::to_string(m) + ",face_" + std::to_string(m) + ",1,10,5,5,5,1,82");
    s.item.push_back("name,desc,icon,category,unlock,rarity,price,value");
    for (int i = 0; i < 183; ++i) s.item.push_back("item" + std::to_string(i) + ",thing,0,1,1,0,10,0");
    for (int p = 0; p < 27; ++p) s.proof.push_back("title" + std::to_string(p) + ",do it,well done");
    return s;
}

void write_sources(const std::string& dir, const Sources& s) {
    auto join = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    };
    write_file(dir + "/map.csv", join(s.map));
    write_file(dir + "/monster.csv", join(s.monster));
    write_file(dir + "/item.csv", join(s.item));
    write_file(dir + "/proof.csv", join(s.proof));
}

int run_tables(const std::string& src, const std::string& out) {
    std::string cmd = "'" + kDatagen + "' tables '" + src + "' '" + out + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class TableBuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!file_exists(kDatagen)) GTEST_SKIP() << "the generator is not built";
    }
    TempGameDir dir;
};

}  // namespace

TEST_F(TableBuild, WritesCodePage932WithCrLfAndNoByteOrderMark) {
    Sources s = valid_sources();
    // "ソ" (U+30BD, UTF-8 E3 82 BD) is 83 5C in code page 932; the source
    // starts with a byte-order mark and ends its last line without LF.
    s.map[1] = "\xE3\x82\xBD" + s.map[1];
    s.map[0] = "\xEF\xBB\xBF" + s.map[0];
    write_sources("src", s);
    write_file("src/proof.csv", read_file("src/proof.csv").substr(0, read_file("src/proof.csv").size() - 1));
    ASSERT_EQ(0, run_tables("src", "out"));
    std::string map = read_file("out/map.csv");
    EXPECT_EQ("name,", map.substr(0, 5));
    EXPECT_EQ(std::string("\r\n\x83\x5C" "stage0,", 11), map.substr(map.find("\r\n"), 11));
    std::string proof = read_file("out/proof.csv");
    EXPECT_EQ("title26,do it,well done\r\n", proof.substr(proof.size() - 25));
}

TEST_F(TableBuild, RefusesWhatTheReadersCannotTake) {
    struct Case {
        const char* what;
        void (*edit)(Sources&);
    } cases[] = {
        {"a name longer than 31 bytes",  // sixteen times "あ", two bytes each in code page 932
         [](Sources& s) {
             std::string name;
             for (int i = 0; i < 16; ++i) name += "\xE3\x81\x82";
             s.map[1] = name + s.map[1].substr(6);
         }},
        {"a comma inside a field", [](Sources& s) { s.item[5] = "it,em,thing,0,1,1,0,10,0"; }},
        {"an empty string field", [](Sources& s) { s.proof[3] = "title3,,well done"; }},
        {"text in a number column", [](Sources& s) { s.monster[2] = "mon1,face_1,1,1O,5,5,5,1,82"; }},
        {"a row too few", [](Sources& s) { s.item.pop_back(); }},
        {"a row too many", [](Sources& s) { s.proof.push_back("extra,row,here"); }},
        {"a face name that leaves its folder", [](Sources& s) { s.monster[4] = "mon3,../x,1,10,5,5,5,1,82"; }},
        {"a character code page 932 lacks", [](Sources& s) { s.proof[0] = "caf\xC3\xA9,do it,well done"; }},
        {"an item line longer than its 511-byte buffer",
         [](Sources& s) { s.item[1] = "item0," + std::string(250, 'x') + ",0,1,1,0," + std::string(250, '1') + ",0"; }},
    };
    for (const Case& c : cases) {
        Sources s = valid_sources();
        c.edit(s);
        write_sources("src", s);
        EXPECT_NE(0, run_tables("src", "bad")) << c.what;
        EXPECT_FALSE(file_exists("bad/map.csv")) << c.what << ": nothing is written when a table is refused";
    }
}
