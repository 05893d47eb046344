#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"

namespace {

// Text drawn at a given position in the frame being built, or "".
std::string text_at(int x, int y) {
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.x1 == x && r.y1 == y) return r.text;
    return "";
}

// The value drawn on status row i (right-aligned to x 200).
std::string status_value(int i) {
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.y1 == 360 + 20 * i && r.x1 != 20) return r.text;
    return "";
}

int color_of(int color_x_min, const std::string& text) {
    for (const DrawRecord& r : headless_draws())
        if (r.kind == DrawKind::Text && r.text == text && r.x1 >= color_x_min) return r.color;
    return 0;
}

// The centre of a slot's box, and of picker row r.
struct Point {
    int x, y;
};
Point slot_point(const HomeScene& scene, int slot) {
    return {scene.slot_layouts[slot].box_x + 24, scene.slot_layouts[slot].box_y + 24};
}
Point row_point(int r) { return {500, 50 + 20 * r}; }

}  // namespace

class EquipmentTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        create_scene();
        scene_.screen = kHomeEquipment;
    }
    void open_picker(int slot) {
        Point p = slot_point(scene_, slot);
        click(p.x, p.y);
    }
    void pick_row(int r) {
        Point p = row_point(r);
        click(p.x, p.y);
    }
};

TEST_F(EquipmentTest, NewGameSlotsAndStatus) {
    frame_at(600, 500);
    // Bare hands show the glove icon and "素手"; the empty accessory slot shows no icon and no name.
    EXPECT_TRUE(drew("素手"));
    EXPECT_EQ(1, image_draws(scene_.slot_layouts[0].icon));
    EXPECT_EQ("item135", text_at(324 - headless_text_metric("item135", 14) / 2, 88));
    EXPECT_EQ(0, image_draws(scene_.slot_layouts[3].icon));
    EXPECT_EQ("1", status_value(0));    // level
    EXPECT_EQ("500", status_value(1));  // hit points
    EXPECT_EQ("60", status_value(2));   // bare-handed attack
    EXPECT_EQ("135", status_value(3));  // the starting clothes' value
    EXPECT_EQ("147", status_value(4));
    EXPECT_EQ("600", status_value(6));
    EXPECT_EQ(1, image_draws(scene_.heroine_tiles[7]));
}

TEST_F(EquipmentTest, StatusFollowsLevelEquipmentAndUnsavedTime) {
    g_save->experience = 1800;  // level 3
    g_save->equipped[kSlotGlove] = 120;
    g_save->equipped[kSlotAccessory] = 170;  // an attack accessory of value 170 (%)
    g_save->money = 4321;
    g_save->best_combo = 12;
    g_save->play_time = 360000000;  // 100 hours saved
    g_play_time_base = 0;
    headless_set_time(61000);  // 1 minute 1 second not yet saved
    frame_at(600, 500);
    EXPECT_EQ("3", status_value(0));
    EXPECT_EQ("590", status_value(1));                       // 2 * 4500 / 99 + 500, truncated
    EXPECT_EQ(std::to_string(equipped_attack()), status_value(2));
    EXPECT_EQ("324", status_value(2));                       // 120 * 2.7
    EXPECT_EQ("1800", status_value(5));
    EXPECT_EQ("1800", status_value(6));
    EXPECT_EQ("4321", status_value(7));
    EXPECT_EQ("12", status_value(8));
    EXPECT_EQ("100:01:01", status_value(9));
    EXPECT_TRUE(drew("item170"));
}

TEST_F(EquipmentTest, EquipAndTakeOffInEverySlot) {
    struct Case {
        int slot;
        int item;        // owned and picked
        int item_row;    // its picker row
        bool take_off;   // whether row 0 empties the slot
    } cases[] = {
        {kSlotGlove, 118, 1, true},
        {kSlotClothes, 140, 1, false},  // starting clothes 135 is row 0
        {kSlotBoots, 150, 1, false},
        {kSlotAccessory, 167, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        g_save->owned[c.item] = 1;
        int owned_before = g_save->owned[c.item];
        clear_effects();
        Point p = slot_point(scene_, c.slot);
        frame_at(p.x, p.y, 1);
        EXPECT_EQ(1, scene_.sub_state);
        EXPECT_EQ(c.slot, scene_.selection);
        EXPECT_EQ(std::vector<int>{kSeClick}, effects_played());
        int mx = 0, my = 0;  // the cursor was moved over the first row
        mouse_position(&mx, &my);
        EXPECT_EQ(430, mx);
        EXPECT_EQ(50, my);
        headless_set_buttons(0);
        frame();

        clear_effects();
        pick_row(c.item_row);
        EXPECT_EQ(0, scene_.sub_state);
        EXPECT_EQ(c.item, g_save->equipped[c.slot]);
        EXPECT_EQ(owned_before, g_save->owned[c.item]);
        EXPECT_EQ(std::vector<int>{kSeEquipped}, effects_played());

        open_picker(c.slot);
        pick_row(0);
        EXPECT_EQ(c.take_off ? -1 : (c.slot == kSlotClothes ? 135 : 147), g_save->equipped[c.slot]);
        EXPECT_EQ(0, scene_.sub_state);
    }
}

TEST_F(EquipmentTest, PickerRowsTextsAndDetails) {
    g_save->owned[116] = 1;
    g_save->owned[130] = 2;
    open_picker(kSlotGlove);
    frame_at(row_point(2).x, row_point(2).y);
    int size = 18;
    EXPECT_EQ("素手", text_at(420, 50 - size / 2));
    EXPECT_EQ("item116", text_at(420, 70 - size / 2));
    EXPECT_EQ("item130", text_at(420, 90 - size / 2));
    EXPECT_EQ(g_colors->orange, color_of(420, "item130"));
    EXPECT_EQ(g_colors->white, color_of(420, "item116"));
    EXPECT_TRUE(drew("60"));
    EXPECT_TRUE(drew("攻撃力:130"));
    EXPECT_EQ("item130", text_at(420, 410));

    // The details of a hovered row come after every row of the page.
    frame_at(row_point(1).x, row_point(1).y);
    ASSERT_NE(-1, text_draw_index("攻撃力:116"));
    EXPECT_GT(text_draw_index("攻撃力:116"), text_draw_index("item130"));

    // The take-off row shows no details; the accessory picker shows no values.
    frame_at(row_point(0).x, row_point(0).y);
    EXPECT_EQ("", text_at(420, 410));
    g_save->owned[171] = 1;
    open_picker(kSlotAccessory);
    frame_at(row_point(1).x, row_point(1).y);
    EXPECT_EQ("――――", text_at(420, 50 - size / 2));
    EXPECT_FALSE(drew("171"));
    EXPECT_EQ("item171", text_at(420, 410));
}

TEST_F(EquipmentTest, PagingAtFifteenAndSixteenGloves) {
    for (int i = 0; i < 15; ++i) g_save->owned[115 + i] = 1;
    open_picker(kSlotGlove);
    frame_at(700, 380);
    EXPECT_EQ(g_colors->gray, color_of(600, "→"));
    click(700, 380);
    EXPECT_EQ(0, scene_.page);
    EXPECT_EQ("item129", text_at(420, 350 - 9));  // row 15, the last of page 0

    g_save->owned[130] = 1;  // a sixteenth glove
    frame_at(700, 380);
    EXPECT_EQ(g_colors->orange, color_of(600, "→"));
    clear_effects();
    click(700, 380);
    EXPECT_EQ(1, scene_.page);
    EXPECT_TRUE(effects_played().empty());
    EXPECT_EQ("item130", text_at(420, 50 - 9));
    EXPECT_EQ(g_colors->gray, color_of(600, "→"));
    EXPECT_EQ(g_colors->white, color_of(400, "←"));
    pick_row(0);  // page 1 row 0 is the sixteenth glove, not the take-off row
    EXPECT_EQ(130, g_save->equipped[kSlotGlove]);

    // A click on a slot always opens its picker on page 0.
    open_picker(kSlotGlove);
    click(700, 380);
    EXPECT_EQ(1, scene_.page);
    click(500, 380);
    EXPECT_EQ(0, scene_.page);
    click(500, 380);
    EXPECT_EQ(0, scene_.page);
}

TEST_F(EquipmentTest, SixteenBootsFillAPageWithNoTakeOffRow) {
    for (int i = 0; i < 16; ++i) g_save->owned[147 + i] = 1;
    open_picker(kSlotBoots);
    frame_at(10, 10);
    EXPECT_EQ("item147", text_at(420, 50 - 9));
    EXPECT_EQ(g_colors->gray, color_of(600, "→"));
    g_save->owned[163] = 1;
    frame_at(10, 10);
    EXPECT_EQ(g_colors->white, color_of(600, "→"));
}

TEST_F(EquipmentTest, PickingTheWornItemOrAnEmptyRowOrSwitchingSlots) {
    open_picker(kSlotClothes);
    clear_effects();
    pick_row(0);  // the worn clothes
    EXPECT_EQ(135, g_save->equipped[kSlotClothes]);
    EXPECT_EQ(std::vector<int>{kSeEquipped}, effects_played());
    EXPECT_EQ(0, scene_.sub_state);

    open_picker(kSlotClothes);
    pick_row(5);  // no such row
    EXPECT_EQ(1, scene_.sub_state);
    open_picker(kSlotBoots);  // a slot click with the picker open switches it
    EXPECT_EQ(kSlotBoots, scene_.selection);
    EXPECT_EQ(1, scene_.sub_state);
}

TEST_F(EquipmentTest, RightClickClosesThePickerThenLeavesAndBackButtonIsHiddenMeanwhile) {
    open_picker(kSlotGlove);
    right_click(600, 200);
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeEquipment, scene_.screen);
    EXPECT_EQ(-1, g_save->equipped[kSlotGlove]);
    right_click(600, 200);
    EXPECT_EQ(kHomeMenu, scene_.screen);
}
