#include "frame/records.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "tests/support/home_fixture.h"

using HomeMenuTest = HomeTest;

TEST_F(HomeMenuTest, HitAreasCoverThePictureAndTheLabel) {
    struct Case {
        int x, y;
        int opens;  // HomeScreen, or 0 for nothing
    } cases[] = {
        {250, 200, kHomeStageSelect}, {400, 200, kHomeEquipment}, {550, 200, kHomeShop},
        {250, 400, kHomeNetRanking},  {400, 400, kHomeData},      {550, 400, kHomeSystem},
        {210, 160, kHomeStageSelect}, // top-left corner of the picture
        {289, 269, kHomeStageSelect}, // bottom-right corner of the label
        {290, 200, 0},                // right edge is open
        {250, 270, 0},                // below the label
        {250, 159, 0},                // above the picture
        {325, 200, 0},                // between two buttons
        {400, 300, 0},                // between the rows
        {589, 469, kHomeSystem},
    };
    create_scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        scene_.screen = kHomeMenu;
        scene_.page = 3;
        clear_effects();
        click(c.x, c.y);
        EXPECT_EQ(c.opens, scene_.screen);
        if (c.opens) {
            EXPECT_EQ(0, scene_.page);
            EXPECT_EQ(std::vector<int>{kSeClick}, effects_played());
        } else {
            EXPECT_TRUE(effects_played().empty());
        }
    }
}

TEST_F(HomeMenuTest, HoverTurnsTheLabelOrangeAndRightClickDoesNothing) {
    create_scene();
    frame_at(550, 260);  // over the shop label
    int shop_color = 0, data_color = 0;
    for (const DrawRecord& r : headless_draws()) {
        if (r.kind != DrawKind::Text) continue;
        if (r.text == "ショップ") shop_color = r.color;
        if (r.text == "データ") data_color = r.color;
    }
    EXPECT_EQ(g_colors->orange, shop_color);
    EXPECT_EQ(g_colors->white, data_color);
    right_click(550, 200);
    EXPECT_EQ(kHomeMenu, scene_.screen);
    EXPECT_TRUE(effects_played().empty());
}

TEST_F(HomeMenuTest, OpeningTheShopReadsTheStageRanksAnew) {
    create_scene();
    click(550, 200);
    ASSERT_EQ(kHomeShop, scene_.screen);
    for (int row = 0; row < kStageRowCount; ++row) EXPECT_EQ(row / 2 + 1, scene_.stage_ranks[row]);

    // A table changed on disk, and shorter: missing rows keep the last rank read.
    std::vector<std::string> lines = {"header"};
    for (int row = 0; row < 3; ++row) lines.push_back("T,d,101,9,9,10,100," + std::to_string(40 + row) + ",1,100");
    write_file("data/map.csv", crlf_lines(lines));
    forget_table_rows();  // the game reads a table once; this one changed under it
    scene_.screen = kHomeMenu;
    click(550, 200);
    EXPECT_EQ(40, scene_.stage_ranks[0]);
    EXPECT_EQ(42, scene_.stage_ranks[2]);
    EXPECT_EQ(42, scene_.stage_ranks[19]);

    // No table at all: every rank is 0.
    std::remove("data/map.csv");
    forget_table_rows();
    scene_.screen = kHomeMenu;
    click(550, 200);
    for (int rank : scene_.stage_ranks) EXPECT_EQ(0, rank);
}
