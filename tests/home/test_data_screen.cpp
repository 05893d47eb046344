#include <cstdio>
#include <string>
#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"

namespace {

constexpr int kItemsEntry = 206, kMonstersEntry = 352, kTitlesEntry = 498;  // x inside each menu entry
constexpr int kEntryY = 300;

// The monster table: row m is "M<m>" with face "face<m>", drop item 82 + m.
void write_monster_table(int rows, const std::string& face_of_row_0 = "face0") {
    std::vector<std::string> lines = {"name,face,rank,hp,attack,defense,speed,exp,drop"};
    for (int m = 0; m < rows; ++m) {
        char line[128];
        std::string face = m == 0 ? face_of_row_0 : "face" + std::to_string(m);
        snprintf(line, sizeof line, "M%d,%s,%d,%d,%d,%d,%d,%d,%d", m, face.c_str(), m / 5 + 1, 100 + m, 20 + m,
                 10 + m, 30 + m, 50 + m, 82 + m);
        lines.push_back(line);
    }
    write_file("data/monster.csv", crlf_lines(lines));
}

void write_proof_table() {
    std::vector<std::string> lines;
    for (int n = 0; n < kProofCount; ++n)
        lines.push_back("Title" + std::to_string(n) + ",how" + std::to_string(n) + ",note" + std::to_string(n));
    write_file("data/proof.csv", crlf_lines(lines));
}

class DataScreenTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        write_monster_table(kMonsterRowCount);
        write_proof_table();
        for (int m = 0; m < kMonsterRowCount; ++m)
            write_file("data/img/face/face" + std::to_string(m) + ".png", tiny_png(32, 32));
        create_scene();
        scene_.screen = kHomeData;
        frame_at(0, 0);
    }

    // Colour of the first draw of this text in the frame being built, 0 when not drawn.
    int text_color(const std::string& text) const {
        for (const DrawRecord& r : headless_draws())
            if (r.kind == DrawKind::Text && r.text == text) return r.color;
        return 0;
    }
    // Face images alive now.
    int live_faces() const {
        int alive = 0;
        for (int face : scene_.monster_faces)
            if (face != -1 && headless_image_alive(face)) ++alive;
        return alive;
    }
    void click_tab(int k) { click(32 * k + 20, 50); }
    void next_page() { click(300, 580); }
};

}  // namespace

TEST_F(DataScreenTest, ItemTabsCountObtainedItemsAndPageByTwentyFour) {
    g_save->owned[0] = 3;    // consumable
    g_save->owned[90] = 1;   // drop
    g_save->owned[135] = 1;  // clothes (reset_save_data owns 135 and 147)
    struct Case {
        int tab;
        const char* tally;
        const char* name;
        int pages;
    };
    const Case cases[] = {
        {0, "4/183", "全て", 8},       {1, "1/6", "消費アイテム", 1}, {2, "0/12", "鉱石", 1},
        {3, "0/20", "宝石", 1},        {4, "0/12", "草", 1},          {5, "0/12", "花", 1},
        {6, "0/20", "固有", 1},        {7, "1/33", "ドロップ", 2},    {8, "0/20", "グローブ", 1},
        {9, "1/12", "服", 1},          {10, "1/20", "ブーツ", 1},     {11, "0/16", "アクセサリー", 1},
    };
    click(kItemsEntry, kEntryY);
    ASSERT_EQ(1, scene_.sub_state);
    for (const Case& c : cases) {
        click_tab(c.tab);
        ASSERT_EQ(c.tab, scene_.selection);
        EXPECT_EQ(0, scene_.page);
        frame_at(0, 0);
        EXPECT_TRUE(drew(c.tally)) << c.tab;
        EXPECT_TRUE(drew(c.name)) << c.tab;
        for (int i = 0; i < 20; ++i) next_page();
        EXPECT_EQ(c.pages - 1, scene_.page) << c.tab;
        frame_at(0, 0);
        EXPECT_EQ(g_colors->gray, text_color("→")) << c.tab;
    }
}

TEST_F(DataScreenTest, DropsTabSecondPageNumbersItemsByTheirTableNumber) {
    click(kItemsEntry, kEntryY);
    click_tab(7);
    frame_at(0, 0);
    EXPECT_TRUE(drew(" 83"));
    EXPECT_TRUE(drew("106"));
    EXPECT_FALSE(drew("107"));
    EXPECT_EQ(g_colors->gray, text_color("←"));
    next_page();
    frame_at(0, 0);
    EXPECT_TRUE(drew("107"));
    EXPECT_TRUE(drew("115"));
    EXPECT_FALSE(drew("116"));
    EXPECT_EQ(g_colors->white, text_color("←"));
    click(100, 580);
    EXPECT_EQ(0, scene_.page);
}

TEST_F(DataScreenTest, ItemNamesAndDetailsShowOnlyOnceObtained) {
    click(kItemsEntry, kEntryY);
    // Row 0 of tab 0 is item 0, not obtained: hidden, orange under the mouse, no details.
    frame_at(100, 95);
    EXPECT_EQ(g_colors->orange, text_color("――――――"));
    EXPECT_FALSE(drew("item0"));
    EXPECT_FALSE(drew("カテゴリー：消費アイテム"));

    g_save->owned[0] = 3;
    g_items[0].rarity = 2;
    frame_at(100, 95);
    EXPECT_EQ(g_colors->orange, text_color("item0"));
    EXPECT_TRUE(drew("カテゴリー：消費アイテム"));
    EXPECT_TRUE(drew("採掘数：3"));
    EXPECT_TRUE(drew("レア度：Ｃ"));
    EXPECT_TRUE(drew("売値：10Ｇ"));

    // A glove shows its attack in place of the count.
    g_save->owned[115] = 1;
    click_tab(8);
    frame_at(100, 95);
    EXPECT_TRUE(drew("カテゴリー：手袋"));
    EXPECT_TRUE(drew("攻撃力:115"));
}

TEST_F(DataScreenTest, MonsterFacesLiveOnlyWhileTheMonsterListIsOpen) {
    const int images_before = headless_live_image_count();
    for (int way = 0; way < 2; ++way) {  // leave by a right click, then by the back button
        click(kMonstersEntry, kEntryY);
        ASSERT_EQ(2, scene_.sub_state);
        EXPECT_EQ(kMonsterRowCount, live_faces());
        EXPECT_EQ("data/img/face/face7.png", headless_image_path(scene_.monster_faces[7]));
        EXPECT_EQ(images_before + kMonsterRowCount, headless_live_image_count());
        if (way == 0)
            right_click();
        else
            click(760, 560);
        EXPECT_EQ(0, scene_.sub_state) << way;
        EXPECT_EQ(kHomeData, scene_.screen) << way;
        EXPECT_EQ(0, live_faces()) << way;
        EXPECT_EQ(images_before, headless_live_image_count()) << way;
    }
}

TEST_F(DataScreenTest, FacesThatCannotBeLoadedStayEmpty) {
    // A face name that climbs out of the face folder, and a table short of rows.
    write_file("data/img/secret.png", tiny_png(8, 8));
    write_monster_table(30, "../secret");
    click(kMonstersEntry, kEntryY);
    EXPECT_EQ(-1, scene_.monster_faces[0]);
    EXPECT_NE(-1, scene_.monster_faces[1]);
    EXPECT_EQ(-1, scene_.monster_faces[30]);
    EXPECT_EQ(-1, scene_.monster_faces[32]);
    // A known monster without a face still shows its panel.
    g_save->kills[0] = 1;
    frame_at(100, 45);
    EXPECT_TRUE(drew("M0"));
    EXPECT_TRUE(drew("撃破数　1"));
}

TEST_F(DataScreenTest, MonsterListHidesUnknownMonstersAndTheirUnseenDrops) {
    g_save->kills[1] = 4;
    g_save->kills[2] = 1;
    g_save->owned[84] = 1;  // monster 2's drop
    click(kMonstersEntry, kEntryY);
    frame_at(100, 45);  // row 0: unknown
    EXPECT_EQ(g_colors->orange, text_color("？？？？？？"));
    EXPECT_FALSE(drew("M0"));
    EXPECT_FALSE(drew("撃破数　0"));

    frame_at(100, 65);  // row 1: known, drop never obtained
    EXPECT_TRUE(drew("M1"));
    EXPECT_TRUE(drew("101"));  // hit points
    EXPECT_TRUE(drew("経験値　51"));
    EXPECT_TRUE(drew("撃破数　4"));
    EXPECT_TRUE(drew("ドロップアイテム　？？？？？"));

    frame_at(100, 85);  // row 2: known, drop obtained
    EXPECT_TRUE(drew("ドロップアイテム　item84"));
    // The details panel comes after every row of the page.
    EXPECT_GT(text_draw_index("撃破数　1"), text_draw_index("24"));

    // 33 monsters: two pages, the second holding 25 to 33.
    next_page();
    EXPECT_EQ(1, scene_.page);
    next_page();
    EXPECT_EQ(1, scene_.page);
    frame_at(0, 0);
    EXPECT_TRUE(drew("25"));
    EXPECT_TRUE(drew("33"));
    right_click();
}

TEST_F(DataScreenTest, TitlesAreAwardedOnlyWhenTheTitleListOpens) {
    g_save->best_combo = 10;  // the condition of title 15
    click(kItemsEntry, kEntryY);
    right_click();
    click(kMonstersEntry, kEntryY);
    right_click();
    EXPECT_EQ(0, g_save->proofs[15]);

    click(kTitlesEntry, kEntryY);
    ASSERT_EQ(3, scene_.sub_state);
    EXPECT_EQ(1, g_save->proofs[15]);

    // Title 15's cell (row 1, column 5): earned, so its name and comment show.
    frame_at(5 * 80 + 40, 80 + 40);
    EXPECT_TRUE(drew("Title15"));
    EXPECT_TRUE(drew("note15"));
    EXPECT_TRUE(drew("how15"));
    // Title 0's cell: not earned.
    frame_at(40, 40);
    EXPECT_TRUE(drew("？？？？？？"));
    EXPECT_FALSE(drew("Title0"));
    EXPECT_FALSE(drew("note0"));
    EXPECT_TRUE(drew("how0"));

    right_click();
    EXPECT_EQ(0, scene_.sub_state);
    right_click();
    EXPECT_EQ(kHomeMenu, scene_.screen);
}
