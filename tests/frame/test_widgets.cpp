#include <gtest/gtest.h>

#include "frame/records.h"
#include "frame/widgets.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"
#include "tests/support/test_env.h"

namespace {
class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_up_shared_records();
        write_file("data/w.png", tiny_png(48, 48));
        load_image_tiles("data/w.png", 9, 3, 3, 16, 16, frame.piece);
    }
    void TearDown() override { tear_down_shared_records(); }
    TempGameDir dir;
    WindowFrame frame{};

    std::vector<DrawRecord> texts() {
        std::vector<DrawRecord> out;
        for (const auto& d : headless_draws())
            if (d.kind == DrawKind::Text) out.push_back(d);
        return out;
    }
};
}  // namespace

TEST_F(WidgetsTest, MouseInRectIsHalfOpen) {
    const struct {
        int x, y;
        bool in;
    } cases[] = {{100, 100, true}, {199, 149, true}, {200, 120, false}, {150, 150, false}, {99, 120, false}};
    for (const auto& c : cases) {
        g_input->mouse_x = c.x;
        g_input->mouse_y = c.y;
        EXPECT_EQ(c.in, mouse_in_rect(100, 100, 200, 150)) << c.x << "," << c.y;
    }
}

TEST_F(WidgetsTest, WindowFrameFillAndPieces) {
    draw_window_frame(0, 0, frame, 10, 20, 110, 120);
    ASSERT_EQ(8u, headless_draws().size());
    for (const auto& d : headless_draws()) EXPECT_NE(frame.piece[4], d.image);  // centre never drawn
    EXPECT_EQ(frame.piece[8], headless_draws()[7].image);
    EXPECT_EQ(94, headless_draws()[7].x1);
    clear_screen(nullptr);
    draw_window_frame(255, g_colors->black, frame, 10, 20, 110, 120);
    ASSERT_EQ(9u, headless_draws().size());
    const DrawRecord& fill = headless_draws()[0];
    EXPECT_EQ(DrawKind::Rect, fill.kind);
    EXPECT_EQ(12, fill.x1);
    EXPECT_EQ(108, fill.x2);
    EXPECT_EQ(1, fill.blend_mode);
    EXPECT_EQ(255, fill.blend_param);
    EXPECT_EQ(0, headless_draws()[1].blend_mode);  // blending set back to none
}

TEST_F(WidgetsTest, GradientEndsAndMiddle) {
    draw_gradient_background(make_color(128, 0, 0), g_colors->black);
    const auto& d = headless_draws();
    ASSERT_EQ(1600u, d.size());
    EXPECT_EQ(make_color(128, 0, 0), d[0].color);         // the line through the top-left corner
    EXPECT_EQ(make_color(64, 0, 0), d[1].color);          // the first line of the lower family
    EXPECT_EQ(make_color(64, 0, 0), d[1598].color);       // the upper family ends near the middle colour
    EXPECT_EQ(make_color(0, 0, 0), d[1599].color);        // black at the bottom-right corner
}

TEST_F(WidgetsTest, TweenedImageEndpoints) {
    draw_tweened_image(10, 20, 110, 220, 30, 30, 0, 7, frame.piece[0]);
    draw_tweened_image(10, 20, 110, 220, 30, 30, 7, 7, frame.piece[0]);
    ASSERT_EQ(2u, headless_draws().size());
    EXPECT_EQ(10, headless_draws()[0].x1);
    EXPECT_EQ(20, headless_draws()[0].y1);
    EXPECT_EQ(110, headless_draws()[1].x1);
    EXPECT_EQ(220, headless_draws()[1].y1);
    EXPECT_EQ(140, headless_draws()[1].x2);
}

TEST_F(WidgetsTest, WrappedTextWrapsDoubleByteCharacters) {
    // 16-pixel characters: 22 fit in 352 pixels; the 23rd would end at 368.
    std::string text;
    for (int i = 0; i < 23; ++i) text += "星";
    draw_wrapped_text(100, 300, text.c_str(), g_colors->white);
    auto t = texts();
    ASSERT_EQ(23u, t.size());
    EXPECT_EQ("星", t[0].text);
    EXPECT_EQ(420 + 21 * 16, t[21].x1);
    EXPECT_EQ(420, t[22].x1);
    EXPECT_EQ(100 + 18, t[22].y1);
}

TEST_F(WidgetsTest, WrappedTextEdgeCases) {
    // A character ending exactly at 360 moves to the next line.
    std::string text = std::string(44, 'a') + "b";  // 44 × 8 = 352, b would end at 360
    draw_wrapped_text(0, 300, text.c_str(), 1);
    EXPECT_EQ(420, texts().back().x1);
    EXPECT_EQ(18, texts().back().y1);
    clear_screen(nullptr);
    // Only line feeds: nothing drawn.
    draw_wrapped_text(0, 20, "\n\n\n\n\n\n", 1);
    EXPECT_TRUE(texts().empty());
    // 90 pixels: at most four lines.
    draw_wrapped_text(0, 90, "1\n2\n3\n4\n5\n6", 1);
    EXPECT_EQ(4u, texts().size());
    clear_screen(nullptr);
    // A trailing lead byte with no second byte is not read past.
    draw_wrapped_text(0, 90, "ab\x82", 1);
    EXPECT_EQ(3u, texts().size());
    clear_screen(nullptr);
    // Half-width katakana are single-byte characters.
    draw_wrapped_text(0, 90, "\xB1\xB2\xB3", 1);
    EXPECT_EQ(3u, texts().size());
}

TEST_F(WidgetsTest, WrappedTextWithAFont) {
    int font = font_create(nullptr, 20);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "あ";  // 18 per line at 20 pixels (360 < 370)
    draw_wrapped_text_font(text.c_str(), 1, font);
    auto t = texts();
    // Lines of 20 pixels stop once (line + 1) × 20 reaches 160: seven lines fit,
    // and 40 characters need three.
    ASSERT_EQ(40u, t.size());
    EXPECT_EQ(430 + 21 * 2, t[36].y1);
    EXPECT_EQ(420, t[36].x1);
}
