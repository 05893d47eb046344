// How a flip shows the back buffer in the window, read back from the window
// on the dummy video driver: the picture copied or stretched into place
// between black bars, only what changed sent, and window and picture
// positions mapped onto each other.
#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"
#include "tests/sdl/edge_bands.h"

namespace {

class Present : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = std::string(TEST_TMP_ROOT) + "/sdl-present-" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        set_clear_color(0, 0, 0);
    }
    void TearDown() override {
        kit_end();
        g_present_force = PresentForce::kNone;
    }

    void start(PresentForce way = PresentForce::kNone) {
        g_present_force = way;
        ASSERT_EQ(kit_init(), 0);
        set_draw_target(-2);
    }

    void resize(int w, int h) {
        SDL_SetWindowSize(g_sdl.window, w, h);
        process_messages();
        ASSERT_EQ(screen_flip(), 0);
        SDL_Surface* win = SDL_GetWindowSurface(g_sdl.window);
        ASSERT_NE(win, nullptr);
        ASSERT_EQ(win->w, w);
        ASSERT_EQ(win->h, h);
    }

    // The window's pixels as 0xRRGGBB.
    static std::vector<Uint32> window_pixels(int* w, int* h) { return window_surface_pixels(g_sdl.window, w, h); }
    static Uint32 at(int x, int y) {
        int w = 0, h = 0;
        std::vector<Uint32> p = window_pixels(&w, &h);
        return x >= 0 && y >= 0 && x < w && y < h ? p[static_cast<size_t>(y) * w + x] : 0xDEADBEEF;
    }

    // Whether the window shows what a flip that paints it whole shows (such
    // a flip is made here); if not, how many pixels are stale and where the
    // first one is.
    static ::testing::AssertionResult shows_what_a_whole_painting_shows() {
        int w = 0, h = 0;
        std::vector<Uint32> now = window_pixels(&w, &h);
        present_repaint_all();
        if (screen_flip() != 0) return ::testing::AssertionFailure() << "the flip failed";
        std::vector<Uint32> whole = window_pixels(&w, &h);
        if (now.size() != whole.size() || whole.empty())
            return ::testing::AssertionFailure() << now.size() << " pixels against " << whole.size();
        size_t stale = 0, first = 0;
        for (size_t i = whole.size(); i-- > 0;) {
            if (now[i] != whole[i]) {
                ++stale;
                first = i;
            }
        }
        if (stale == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << stale << " stale pixels, the first at (" << first % w << ", "
                                             << first / w << ")";
    }
};

// The picture stretched to windows of other sizes: every edge where it
// belongs, black bars beside it, and window and picture positions mapped
// exactly onto each other up to the last pixel.
TEST_F(Present, AStretchedPictureKeepsItsEdgesInPlaceBetweenBlackBars) {
    start();
    struct Case {
        int w, h;
        PictureViewport vp;
    };
    const Case cases[] = {
        {1200, 900, {0, 0, 1200, 900}},     // one and a half times: no bars
        {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {1000, 1000, {0, 125, 1000, 750}},   // bars above and below
        {640, 480, {0, 0, 640, 480}},       // smaller than the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const PictureViewport& vp = c.vp;
        PictureViewport got = picture_viewport(c.w, c.h, kPictureW, kPictureH);
        ASSERT_EQ(got.x, vp.x);
        ASSERT_EQ(got.y, vp.y);
        ASSERT_EQ(got.w, vp.w);
        ASSERT_EQ(got.h, vp.h);
        draw_edge_bands();
        resize(c.w, c.h);
        const int mid_x = vp.x + vp.w / 2, mid_y = vp.y + vp.h / 2;
        EXPECT_EQ(at(vp.x, mid_y), kBandLeft);
        EXPECT_EQ(at(vp.x + vp.w - 1, mid_y), kBandRight);
        EXPECT_EQ(at(mid_x, vp.y), kBandTop);
        EXPECT_EQ(at(mid_x, vp.y + vp.h - 1), kBandBottom);
        EXPECT_EQ(at(mid_x, mid_y), kMiddle);
        if (vp.x > 0) {
            for (int x : {0, vp.x - 1, vp.x + vp.w, c.w - 1}) EXPECT_EQ(at(x, mid_y), 0u) << "bar column " << x;
        }
        if (vp.y > 0) {
            for (int y : {0, vp.y - 1, vp.y + vp.h, c.h - 1}) EXPECT_EQ(at(mid_x, y), 0u) << "bar row " << y;
        }
        // Window to picture and back, at the corners and everywhere between.
        int px = 0, py = 0;
        window_to_picture(vp, kPictureW, kPictureH, vp.x + vp.w - 1, vp.y + vp.h - 1, &px, &py);
        EXPECT_EQ(px, vp.w >= kPictureW ? 799 : 798);
        EXPECT_EQ(py, vp.h >= kPictureH ? 599 : 598);
        window_to_picture(vp, kPictureW, kPictureH, vp.x, vp.y, &px, &py);
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
        if (vp.x > 0) {
            window_to_picture(vp, kPictureW, kPictureH, vp.x - 1, vp.y, &px, &py);
            EXPECT_EQ(px, -1);
        }
        // (A picture shrunk to fit has pixels that no window pixel shows.)
        const bool shrunk = vp.w < kPictureW;
        for (int x = 0; x < kPictureW; ++x) {
            const int y = x * kPictureH / kPictureW;
            int wx = 0, wy = 0;
            picture_to_window(x, y, &wx, &wy);
            window_to_picture(vp, kPictureW, kPictureH, wx, wy, &px, &py);
            if (shrunk) {
                ASSERT_GE(px, x);
                ASSERT_LE(px, x + 1);
            } else {
                ASSERT_EQ(px, x);
                ASSERT_EQ(py, y);
            }
        }
    }
}

// Each flip sends only what changed: a small change costs a small part of
// the window, an unchanged picture costs nothing and still counts as shown,
// and the window ends up exactly as a flip that paints it all.
TEST_F(Present, OnlyWhatChangedIsSentAndTheWindowMatchesAWholePainting) {
    for (PresentForce way : {PresentForce::kNone, PresentForce::kTexture}) {
        SCOPED_TRACE(way == PresentForce::kNone ? "window surface" : "texture");
        start(way);
        ASSERT_EQ(present_uses_texture(), way == PresentForce::kTexture);
        for (int size : {0, 1, 2, 3, 4}) {
            const int sizes[][2] = {{800, 600}, {1200, 900}, {1920, 1080}, {640, 480}, {1000, 1000}};
            const int w = sizes[size][0], h = sizes[size][1];
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            draw_edge_bands();
            resize(w, h);
            for (int frame = 0; frame < 6; ++frame) {
                // Something small moves; a line spans the picture now and then.
                int x = 37 + frame * 123, y = 11 + frame * 97;
                draw_rect(x, y, x + 12, y + 9, make_color(frame * 40, 200, 255 - frame * 30), 1);
                if (frame % 3 == 2) draw_line(0, 300 + frame, 799, 300 + frame, make_color(9, 99, 199), 1);
                PresentStats before = present_stats();
                ASSERT_EQ(screen_flip(), 0);
                PresentStats after = present_stats();
                EXPECT_EQ(after.frames_shown, before.frames_shown + 1);
                if (way == PresentForce::kNone) {
                    long long sent = after.pixels_sent - before.pixels_sent;
                    EXPECT_GT(sent, 0);
                    if (frame % 3 != 2) {
                        EXPECT_LT(sent * 50, static_cast<long long>(w) * h) << "frame " << frame;
                    }
                }
                EXPECT_TRUE(shows_what_a_whole_painting_shows()) << "frame " << frame;
            }
            // Nothing drawn anew: nothing sent, the frame still shown.
            PresentStats before = present_stats();
            ASSERT_EQ(screen_flip(), 0);
            PresentStats after = present_stats();
            EXPECT_EQ(after.frames_shown, before.frames_shown + 1);
            EXPECT_EQ(after.pixels_sent, before.pixels_sent);
        }
        kit_end();
    }
}

// More separate changes than the window system is sent rectangles for: the
// closest bands of rows are joined, and a joined band covers the columns of
// all it took in, also when a later band lies left (or right) of the first.
// Twenty small changes a frame in rows of equal gaps, so that the first band
// takes in the next ones; the first lies at one side, the others at the other.
TEST_F(Present, ManySeparateChangesJoinedIntoFewRectanglesLeaveNothingStale) {
    start();
    const int sizes[][2] = {{800, 600}, {1200, 900}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        draw_edge_bands();
        resize(w, h);
        for (int frame = 0; frame < 4; ++frame) {
            const bool first_right = frame % 2 == 0;
            for (int k = 0; k < 20; ++k) {
                int x = 0;
                if (k == 0) {
                    x = first_right ? 720 - frame * 3 : 40 + frame * 3;
                } else {
                    x = first_right ? 40 + k * 13 + frame * 5 : 720 - k * 13 - frame * 5;
                }
                const int y = 15 + k * 29;
                draw_rect(x, y, x + 30, y + 3, make_color(frame * 50 + k, 255 - k * 10, 100 + frame * 30), 1);
            }
            ASSERT_EQ(screen_flip(), 0);
            EXPECT_TRUE(shows_what_a_whole_painting_shows()) << "frame " << frame;
        }
    }
}

// The texture takes the same picture into the window at its own size.
TEST_F(Present, TheTextureShowsThePictureAsTheWindowSurfaceDoes) {
    std::vector<Uint32> shown[2];
    int i = 0;
    for (PresentForce way : {PresentForce::kWindowSurface, PresentForce::kTexture}) {
        start(way);
        draw_edge_bands();
        draw_line(0, 599, 799, 0, make_color(1, 2, 3), 1);
        ASSERT_EQ(screen_flip(), 0);
        int w = 0, h = 0;
        shown[i++] = window_pixels(&w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        kit_end();
    }
    EXPECT_TRUE(shown[0] == shown[1]);
}

}  // namespace
