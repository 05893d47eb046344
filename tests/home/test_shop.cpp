#include <climits>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"

namespace {

// Names drawn in the list (font_18 texts at x 40), in order.
std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.x1 == 40 && r.font != -1) names.push_back(r.text);
    return names;
}

int row_y(int r) { return 50 + 20 * r; }

}  // namespace

class ShopTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        create_scene();
        click(550, 200);  // the main menu's shop button reads the ranks
        ASSERT_EQ(kHomeShop, scene_.screen);
        // The fixture's ranks: rows 2k and 2k + 1 have rank k + 1.
        for (int i = kFirstGlove; i <= kLastBoots; ++i) g_items[i].unlock = 99;
        clear_effects();
    }
};

TEST_F(ShopTest, ListingRules) {
    g_save->owned[2] = 1;  // found once, none in stock
    g_save->owned[5] = 3;
    g_items[115].unlock = 1;  // row 0 cleared (in wild mode only)
    g_items[116].unlock = 2;  // first row of rank 2 is row 2: not cleared
    g_items[117].unlock = 1;
    g_items[140].unlock = 3;  // row 4 cleared
    g_items[150].unlock = 3;
    g_items[170].unlock = 1;  // accessories are never sold
    g_items[121].unlock = 77; // no stage has this rank
    g_save->owned[117] = 1;   // owned: not sold again
    g_save->owned[150] = 0;
    g_save->best_time[0] = 5000;
    g_save->best_time[3] = 5000;  // second row of rank 2 does not count
    g_save->best_time[4] = 9000;
    stage_progress(g_save, 0, kModeWild) = kProgressCleared;

    frame_at(600, 10);
    EXPECT_EQ((std::vector<std::string>{"item2", "item5", "item115", "item140", "item150"}), listed_names());
    EXPECT_EQ(5, scene_.shop_row_count);

    frame_at(100, row_y(0));  // hover the stock-less consumable
    EXPECT_TRUE(drew("所持数:0個"));
    frame_at(100, row_y(3));
    EXPECT_TRUE(drew("防御力 140"));
}

TEST_F(ShopTest, PriceEqualToTheMoneyBuysAndOneShortShowsTheNotice) {
    g_save->owned[1] = 1;  // item1 costs 20
    g_save->money = 19;
    click(100, row_y(0));
    EXPECT_EQ(2, scene_.sub_state);
    EXPECT_EQ(std::vector<int>{kSeNoMoney}, effects_played());
    EXPECT_TRUE(drew("所持金が足りません"));
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.text == "所持金が足りません") {
            EXPECT_EQ(400, r.x1 + headless_text_metric(r.text.c_str(), 16));
        }
    click(100, row_y(0));  // any click closes the notice and buys nothing
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(19, g_save->money);
    EXPECT_EQ(1, g_save->owned[1]);

    // A damaged table's negative price adds money, up to the largest int.
    struct Case {
        int price;
        int money;
        int money_after;
    } cases[] = {
        {20, 20, 0},  // exactly the price leaves no money
        {INT_MIN, 1000, INT_MAX},
        {-5, INT_MAX - 2, INT_MAX},
    };
    int owned = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        g_items[1].price = c.price;
        g_save->money = c.money;
        clear_effects();
        click(100, row_y(0));
        EXPECT_EQ(1, scene_.sub_state);
        EXPECT_EQ(1, scene_.selection);
        EXPECT_TRUE(effects_played().empty());
        EXPECT_TRUE(drew("item1を購入しますか？"));
        click(300, 300);  // "はい"
        EXPECT_EQ(0, scene_.sub_state);
        EXPECT_EQ(c.money_after, g_save->money);
        EXPECT_EQ(++owned, g_save->owned[1]);
        EXPECT_EQ(owned - 1, g_save->stock[1]);
        EXPECT_EQ(std::vector<int>{kSeBought}, effects_played());
    }
}

TEST_F(ShopTest, DialogNoAndRightClickBuyNothing) {
    g_save->owned[0] = 1;
    g_save->money = 100;
    click(100, row_y(0));
    click(500, 300);  // "いいえ"
    EXPECT_EQ(0, scene_.sub_state);
    click(100, row_y(0));
    right_click(300, 300);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeShop, scene_.screen);
    EXPECT_EQ(100, g_save->money);
    EXPECT_EQ(0, g_save->stock[0]);
}

TEST_F(ShopTest, HoldingZBuysAtOnceAndEquipmentLeavesTheList) {
    g_save->owned[3] = 1;
    g_items[120].unlock = 1;
    g_save->best_time[0] = 1;
    g_save->money = 10000;
    headless_set_key(kKeyZ, true);
    frame_at(100, row_y(0));
    click(100, row_y(0));
    click(100, row_y(0));
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(3, g_save->owned[3]);
    EXPECT_EQ(2, g_save->stock[3]);
    EXPECT_EQ((std::vector<int>{kSeBought, kSeBought}), effects_played());
    EXPECT_EQ(10000 - 2 * 40, g_save->money);

    click(100, row_y(1));  // the glove 120, price 1210
    EXPECT_EQ(1, g_save->owned[120]);
    EXPECT_EQ(10000 - 2 * 40 - 1210, g_save->money);
    frame_at(600, 10);
    EXPECT_EQ((std::vector<std::string>{"item3"}), listed_names());
    headless_set_key(kKeyZ, false);
}

TEST_F(ShopTest, TwentySevenRowsMakeTwoPages) {
    for (int c = 0; c <= kLastConsumable; ++c) g_save->owned[c] = 1;
    for (int i = kFirstGlove; i <= kLastGlove; ++i) g_items[i].unlock = 1;  // 20 gloves
    g_items[136].unlock = 1;  // and clothes that are not owned (135 is)
    g_save->best_time[0] = 1;
    frame_at(300, 580);
    EXPECT_EQ(27, scene_.shop_row_count);
    EXPECT_EQ(24u, listed_names().size());
    click(300, 580);
    EXPECT_EQ(1, scene_.page);
    EXPECT_TRUE(effects_played().empty());
    EXPECT_EQ((std::vector<std::string>{"item133", "item134", "item136"}), listed_names());
    click(300, 580);  // "→" is gray on the last page
    EXPECT_EQ(1, scene_.page);
    click(100, 580);
    EXPECT_EQ(0, scene_.page);
    click(100, 580);
    EXPECT_EQ(0, scene_.page);
}

TEST_F(ShopTest, NoHighlightOrDetailsWhileADialogIsOpen) {
    g_save->owned[0] = 1;
    g_save->money = 100;
    click(100, row_y(0));
    ASSERT_EQ(1, scene_.sub_state);
    frame_at(100, row_y(0));
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.text == "item0" && r.x1 == 40) {
            EXPECT_EQ(g_colors->white, r.color);
        }
    EXPECT_FALSE(drew("about item0"));
    // A click on a row under the dialog picks nothing.
    frame_at(100, row_y(0), 1);
    EXPECT_EQ(-1, scene_.pending_pick);
}

TEST_F(ShopTest, PickAndRightClickInOneFrameLeaveForTheMenuWithNothingOpen) {
    g_save->owned[0] = 1;
    g_save->money = 100;
    frame_at(100, row_y(0), 3);
    EXPECT_EQ(kHomeMenu, scene_.screen);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(-1, scene_.pending_pick);
    EXPECT_EQ(100, g_save->money);
    // The next sub-screen opens in its base state.
    headless_set_buttons(0);
    frame();
    click(400, 200);
    EXPECT_EQ(kHomeEquipment, scene_.screen);
    EXPECT_EQ(0, scene_.sub_state);
}
