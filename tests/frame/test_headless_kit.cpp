// Handle tables of the headless kit: freed image, font and sound handles are
// given to later loads as the real kit gives them, so a game path that uses a
// handle after deleting it shows up here as it would on screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {

// kit_init in SetUp is paired with kit_end in TearDown, so each test's handle tables start empty.
// The sample files are written after the kit has started.
class HeadlessHandles : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        kit_init();
        write_file("data/a.png", tiny_png(8, 8));
        write_file("data/b.png", tiny_png(4, 2));
        write_file("data/sheet.png", tiny_png(30, 20));
        write_file("data/a.ogg", tiny_ogg());
        write_file("data/b.ogg", tiny_ogg());
    }
    void TearDown() override { kit_end(); }
    TempGameDir dir;
};

// One test body runs the same handle checks on the image, font and sound tables. alive is a
// per-table probe that succeeds only for a live handle.
struct TableCase {
    const char* name;
    std::function<int()> load;
    std::function<int(int)> remove;
    std::function<bool(int)> alive;
};

// A failed query gives -1, so a freed font can never match a real size.
int font_size(int font) {
    int size = -1;
    return font_query(font, &size) == 0 ? size : -1;
}

}  // namespace

TEST_F(HeadlessHandles, EachTableGivesFreedSlotsBackLowestFirstAndFreesOnce) {
    // The font probe rejects handle 0 because font 0 is the default font and is always present.
    const TableCase cases[] = {
        {"image", [] { return load_image("data/a.png", 0); }, [](int h) { return delete_image(h, 0); },
         [](int h) { return image_size(h, nullptr, nullptr) == 0; }},
        {"font", [] { return font_create(nullptr, 20); }, [](int h) { return font_delete(h); },
         [](int h) { return h != 0 && font_size(h) == 20; }},
        {"sound", [] { return sound_load("data/a.ogg", 3, -1); }, [](int h) { return sound_delete(h, 0); },
         [](int h) { return sound_is_playing(h) == 0; }},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Trace: loads give 1, 2 and 3. Freeing 3 and then 1 makes the next loads give 1, then 3,
        // then 4.
        int h1 = c.load(), h2 = c.load(), h3 = c.load();
        EXPECT_EQ(h1, 1);  // 0 is never handed out
        EXPECT_EQ(h2, 2);
        EXPECT_EQ(h3, 3);

        ASSERT_EQ(c.remove(h3), 0);
        ASSERT_EQ(c.remove(h1), 0);
        EXPECT_FALSE(c.alive(h1));
        EXPECT_EQ(c.load(), h1);  // the lowest freed slot first
        EXPECT_EQ(c.load(), h3);
        EXPECT_EQ(c.load(), 4);   // no slot free: a new one

        // A second delete gives -1 and does not free the slot again, so the
        // next two loads get two different handles.
        ASSERT_EQ(c.remove(h2), 0);
        EXPECT_EQ(c.remove(h2), -1);
        EXPECT_EQ(c.load(), h2);
        EXPECT_EQ(c.load(), 5);

        // Handle 6 is one past the highest handle given out so far, so it is refused like 0 and
        // the negatives.
        for (int bad : {0, -1, 6, 1000}) EXPECT_EQ(c.remove(bad), -1) << bad;
        EXPECT_TRUE(c.alive(h1) && c.alive(h2) && c.alive(h3));
    }
    // The three cases run one after another in the same kit, and each ends with handles 1 to 5
    // live.
    EXPECT_EQ(headless_live_image_count(), 5);
    EXPECT_EQ(headless_live_font_count(), 5);
    EXPECT_EQ(headless_live_sound_count(), 5);
}

TEST_F(HeadlessHandles, AReusedImageHandleHoldsOnlyTheNewPicture) {
    int old_image = -1;
    // This is a one-tile cut of 10 by 10, so handle 1 starts out as a tile of the sheet.
    ASSERT_EQ(load_image_tiles("data/sheet.png", 1, 1, 1, 10, 10, &old_image), 0);
    ASSERT_EQ(old_image, 1);
    ASSERT_EQ(delete_image(old_image, 0), 0);
    // A draw with the freed handle is refused and not recorded.
    EXPECT_EQ(draw_image(0, 0, old_image, 1), -1);
    EXPECT_EQ(draw_image_stretched(0, 0, 9, 9, old_image, 1), -1);
    EXPECT_TRUE(headless_draws().empty());

    int image = load_image("data/b.png", 0);
    ASSERT_EQ(image, old_image);
    int w = 0, h = 0, x = 0, y = 0;
    EXPECT_EQ(image_size(image, &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(headless_image_path(image), "data/b.png");
    // The reused handle reports the new file's 4 by 2 size and no tile data from the old cut.
    EXPECT_FALSE(headless_image_tile(image, &x, &y, &w, &h));
}

TEST_F(HeadlessHandles, TilesTakeTheFreedSlotsInTileOrder) {
    int first[5];
    // Five 10-pixel tiles, 3 across and 2 down on the 30 by 20 sheet, take handles 1 to 5.
    ASSERT_EQ(load_image_tiles("data/sheet.png", 5, 3, 2, 10, 10, first), 0);
    ASSERT_EQ(first[0], 1);
    ASSERT_EQ(delete_image(first[3], 0), 0);  // handle 4
    ASSERT_EQ(delete_image(first[1], 0), 0);  // handle 2

    int tiles[3];
    // The freed handles 2 and 4 are filled in tile order, and the third tile gets the new handle
    // 6. Tile i sits at x = 10·i.
    ASSERT_EQ(load_image_tiles("data/sheet.png", 3, 3, 1, 10, 10, tiles), 0);
    EXPECT_EQ(tiles[0], 2);
    EXPECT_EQ(tiles[1], 4);
    EXPECT_EQ(tiles[2], 6);
    for (int i = 0; i < 3; ++i) {
        int x = -1, y = -1, w = 0, h = 0;
        ASSERT_TRUE(headless_image_tile(tiles[i], &x, &y, &w, &h)) << i;
        EXPECT_EQ(x, i * 10) << i;
        EXPECT_EQ(y, 0) << i;
    }

    // A failed cut takes no slot.
    int bad[2];
    // Four 10-pixel tiles across do not fit the 30-pixel-wide sheet. The cut fails, writes -1 to
    // the first output, and the next image still gets 7.
    EXPECT_EQ(load_image_tiles("data/sheet.png", 2, 4, 1, 10, 10, bad), -1);
    EXPECT_EQ(bad[0], -1);
    EXPECT_EQ(load_image("data/a.png", 0), 7);
}

TEST_F(HeadlessHandles, FontZeroIsTheDefaultAndAFreedFontDrawsNothing) {
    EXPECT_EQ(font_size(0), default_font_size());
    // Font 0 cannot be deleted and keeps the default size.
    EXPECT_EQ(font_delete(0), -1);
    EXPECT_EQ(font_size(0), default_font_size());

    int big = font_create(nullptr, 40);
    ASSERT_EQ(big, 1);
    ASSERT_EQ(font_delete(big), 0);
    // Each call on the freed font fails (-1, or a width of 0), and nothing is recorded as drawn.
    EXPECT_EQ(draw_text_font(0, 0, "ab", make_color(1, 2, 3), big), -1);
    EXPECT_EQ(draw_text_fmt_font(0, 0, make_color(1, 2, 3), big, "%d", 7), -1);
    EXPECT_EQ(text_width_font("ab", big), 0);
    EXPECT_TRUE(headless_draws().empty());

    // The slot's next font is only itself; font 0 still draws as the default.
    int small = font_create(nullptr, 10);
    ASSERT_EQ(small, big);
    EXPECT_EQ(font_size(small), 10);
    EXPECT_EQ(text_width_font("ab", small), 10);
    EXPECT_EQ(text_width_font("ab", 0), default_font_size());
    EXPECT_EQ(draw_text_font(0, 0, "ab", make_color(1, 2, 3), 0), 0);
    ASSERT_EQ(headless_draws().size(), 1u);
    // The recorded draw with font 0 has y2 equal to the default font size.
    EXPECT_EQ(headless_draws()[0].y2, default_font_size());
}

TEST_F(HeadlessHandles, AReusedSoundHandleKeepsNothingOfTheOldSound) {
    int old_sound = sound_load("data/a.ogg", 3, -1);
    // Volume 40 and a playing state are set here, so the reused handle can be checked for
    // leftovers.
    ASSERT_EQ(sound_set_volume(40, old_sound), 0);
    ASSERT_EQ(sound_play(old_sound, 3, 1), 0);
    ASSERT_EQ(sound_delete(old_sound, 0), 0);
    // The event log is cleared first, so an empty log proves the refused play recorded nothing.
    headless_clear_sound_events();
    EXPECT_EQ(sound_play(old_sound, 1, 1), -1);
    EXPECT_TRUE(headless_sound_events().empty());

    int sound = sound_load("data/b.ogg", 3, -1);
    ASSERT_EQ(sound, old_sound);
    EXPECT_EQ(headless_sound_path(sound), "data/b.ogg");
    EXPECT_EQ(headless_sound_volume(sound), 255);
    EXPECT_EQ(sound_is_playing(sound), 0);
}

TEST_F(HeadlessHandles, DeletingEverythingStartsHandlesOverAtOne) {
    int image = load_image("data/a.png", 0), other = load_image("data/b.png", 0);
    int sound = sound_load("data/a.ogg", 3, -1);
    sound_load("data/b.ogg", 3, -1);
    ASSERT_EQ(delete_image(image, 0), 0);

    // Calling delete_all after image 1 was already freed still returns 0. The bulk deletes also
    // reset the numbering, so the next loads get 1 again.
    EXPECT_EQ(delete_all_images(0), 0);
    EXPECT_EQ(sound_delete_all(), 0);
    EXPECT_EQ(headless_live_image_count(), 0);
    EXPECT_EQ(headless_live_sound_count(), 0);
    EXPECT_EQ(delete_image(other, 0), -1);
    EXPECT_EQ(sound_delete(sound, 0), -1);
    EXPECT_EQ(load_image("data/b.png", 0), 1);
    EXPECT_EQ(sound_load("data/b.ogg", 3, -1), 1);

    // Ending the kit empties every table, fonts too.
    font_create(nullptr, 12);
    // kit_end clears the font table too, so after kit_init the new font gets 1.
    kit_end();
    ASSERT_EQ(kit_init(), 0);
    EXPECT_EQ(load_image("data/a.png", 0), 1);
    EXPECT_EQ(font_create(nullptr, 12), 1);
    EXPECT_EQ(sound_load("data/a.ogg", 3, -1), 1);
}
