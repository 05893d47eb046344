// The software back buffer draws what SDL's own window renderer draws, pixel
// for pixel: thin lines and outlines in every blend mode, runs of lines
// repeated from frame to frame (kept as pictures), and the copy to the window.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"

namespace {

std::string tmp_path(const std::string& name) {
    std::string dir = std::string(TEST_TMP_ROOT) + "/sdl-draw-" + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir + "/" + name;
}

// The drawing calls a test makes, given once to the kit and once to the reference.
struct Painter {
    std::function<void(int mode, int param)> blend;
    std::function<void(int x1, int y1, int x2, int y2, int color)> line;
    std::function<void(int x1, int y1, int x2, int y2, int color, bool filled)> rect;
};

// SDL's renderer on a window of its own with an 800×600 target texture, the
// blend modes mapped as the kit maps them: the picture the kit must match.
class Reference {
public:
    Reference() {
        window_ = SDL_CreateWindow("reference", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 800, 600);
        SDL_SetRenderTarget(renderer_, target_);
    }
    ~Reference() {
        SDL_DestroyTexture(target_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
    }
    bool ok() const { return target_ != nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }
    void clear() {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    Painter painter() {
        Painter p;
        p.blend = [this](int mode, int param) {
            mode_ = mode;
            param_ = param;
        };
        p.line = [this](int x1, int y1, int x2, int y2, int color) {
            colour(color);
            SDL_RenderDrawLine(renderer_, x1, y1, x2, y2);
        };
        p.rect = [this](int x1, int y1, int x2, int y2, int color, bool filled) {
            if (x2 < x1) std::swap(x1, x2);
            if (y2 < y1) std::swap(y1, y2);
            if (x1 == x2 || y1 == y2) return;
            colour(color);
            SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
            if (filled) {
                SDL_RenderFillRect(renderer_, &r);
            } else {
                SDL_RenderDrawRect(renderer_, &r);
            }
        };
        return p;
    }
    std::vector<Uint32> pixels() {
        std::vector<Uint32> out(800 * 600);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), 800 * 4);
        for (Uint32& v : out) v &= 0xFFFFFF;
        return out;
    }

private:
    void colour(int c) {
        Uint8 r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        SDL_BlendMode m = mode_ == 0 ? SDL_BLENDMODE_NONE : mode_ == 2 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        SDL_SetRenderDrawBlendMode(renderer_, m);
        SDL_SetRenderDrawColor(renderer_, r, g, b, mode_ == 0 ? 255 : static_cast<Uint8>(param_));
    }
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;
    int mode_ = 0, param_ = 255;
};

Painter kit_painter() {
    Painter p;
    p.blend = [](int mode, int param) { set_blend_mode(mode, param); };
    p.line = [](int x1, int y1, int x2, int y2, int color) { draw_line(x1, y1, x2, y2, color, 1); };
    p.rect = [](int x1, int y1, int x2, int y2, int color, bool filled) { draw_rect(x1, y1, x2, y2, color, filled); };
    return p;
}

std::vector<Uint32> kit_pixels() {
    std::string path = tmp_path("shot.png");
    EXPECT_EQ(kit_save_screenshot(path.c_str()), 0);
    std::vector<Uint32> out(800 * 600, 0xDEADBEEF);
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return out;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(raw);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            out[y * 800 + x] = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] & 0xFFFFFF;
    SDL_FreeSurface(s);
    return out;
}

// A picture drawn with its own alpha and no fading. The kit gives each
// colour channel (s·A >> 8) + (d·(255 − A) >> 8) and the alpha
// (A·255 >> 8) + (D·(255 − A) >> 8); A = 0 leaves the pixel, A = 255 puts the
// picture's. SDL 2.26 blends so on x86-64 (its MMX blitter); elsewhere its
// plain blitter rounds otherwise, a little off at times, which no player
// sees. The tests take the kit's arithmetic from here, and one of them
// checks it against SDL's on this machine.
Uint32 alpha_blend(Uint32 s, Uint32 d) {
    const Uint32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    Uint32 out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const Uint32 from_s = shift == 24 ? a * 255 : ((s >> shift) & 0xFF) * a;
        const Uint32 from_d = ((d >> shift) & 0xFF) * (255 - a);
        out |= ((from_s >> 8) + (from_d >> 8)) << shift;
    }
    return out;
}

// How far SDL's blend of a picture with its alpha alone may lie from that,
// in any channel: on x86-64 not at all.
#if defined(__x86_64__) || defined(_M_X64)
constexpr int kSdlAlphaBlendOff = 0;
#else
constexpr int kSdlAlphaBlendOff = 2;
#endif

// Counts differing pixels and names the first; with a tolerance, a pixel
// differs when one of its channels is further off than that.
::testing::AssertionResult same_picture(const std::vector<Uint32>& got, const std::vector<Uint32>& want,
                                        int tolerance = 0) {
    auto off = [tolerance](Uint32 a, Uint32 b) {
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
                return true;
        }
        return false;
    };
    int differ = 0, first = -1;
    for (size_t i = 0; i < got.size(); ++i) {
        if (off(got[i], want[i])) {
            if (first < 0) first = static_cast<int>(i);
            ++differ;
        }
    }
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, first at (" << first % 800 << ", "
                                         << first / 800 << "): " << std::hex << got[first] << " against "
                                         << want[first];
}

class KitDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy drivers and a game folder of the tests' own come from the
        // test environment (kit_sdl_test.cpp).
        set_clear_color(0, 0, 0);
        ASSERT_EQ(kit_init(), 0);
        ASSERT_NE(g_sdl.canvas, nullptr);
        ASSERT_EQ(g_sdl.window_renderer, nullptr);  // the window surface with the dummy driver
        reference_.reset(new Reference());
        ASSERT_TRUE(reference_->ok());
    }
    void TearDown() override {
        reference_.reset();
        kit_end();
    }
    // One frame drawn by both; the pictures must be the same.
    ::testing::AssertionResult frame(const std::function<void(Painter&)>& draw) {
        clear_screen(nullptr);
        reference_->clear();
        Painter k = kit_painter(), r = reference_->painter();
        draw(k);
        draw(r);
        set_blend_mode(0, 0);
        auto result = same_picture(kit_pixels(), reference_->pixels());
        screen_flip();
        return result;
    }
    std::unique_ptr<Reference> reference_;
};

unsigned g_seed;
int rnd(int n) {
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<int>((g_seed >> 8) % static_cast<unsigned>(n));
}

// Coloured bands under everything, so blended shapes show what they mix with.
void backdrop(Painter& p) {
    p.blend(0, 0);
    for (int i = 0; i < 8; ++i) p.rect(0, i * 75, 800, i * 75 + 75, make_color(i * 30, 200 - i * 20, 90), true);
}

TEST_F(KitDrawing, ThinLinesAndOutlinesMatchSdlsRendererInEveryBlendMode) {
    g_seed = 7;
    EXPECT_TRUE(frame([](Painter& p) {
        unsigned saved = g_seed;
        backdrop(p);
        for (int i = 0; i < 600; ++i) {
            int mode = i % 3;
            p.blend(mode, 40 + rnd(200));
            int x1 = rnd(1000) - 100, y1 = rnd(800) - 100;
            int x2 = rnd(1000) - 100, y2 = rnd(800) - 100;
            switch (rnd(5)) {
                case 0: x2 = x1; break;                 // upright
                case 1: y2 = y1; break;                 // level
                case 2: x2 = x1 + (y2 - y1); break;     // diagonal
                case 3: x2 = x1; y2 = y1; break;        // one point
                default: break;
            }
            int colour = make_color(rnd(256), rnd(256), rnd(256));
            if (rnd(3) == 0) {
                p.rect(x1, y1, x1 + rnd(7) - 3 + (rnd(2) ? rnd(200) : 0), y1 + rnd(7) - 3, colour, false);
            } else {
                p.line(x1, y1, x2, y2, colour);
            }
        }
        g_seed = saved;  // the second painter draws the same shapes
    }));
}

TEST_F(KitDrawing, ARunOfLinesRepeatedEachFrameDrawsTheSameAsDrawingItAgain) {
    // A fan of lines over a backdrop that moves each frame: what the fan
    // leaves uncovered must show the backdrop of that frame.
    auto fan = [](Painter& p, int frame_no, int length, int changed_at) {
        p.blend(0, 0);
        p.rect(frame_no * 40, 0, frame_no * 40 + 120, 600, make_color(0, 90, 200), true);
        for (int i = 0; i < length; ++i) {
            int colour = make_color(i % 256, 255 - i % 256, 60);
            if (i == changed_at) colour = make_color(255, 255, 255);
            p.line(0, (i * 3) % 600, (i * 7) % 800, 599, colour);
            p.line(799, (i * 5) % 600, (i * 11) % 800, 0, colour);
        }
    };
    struct Case {
        const char* what;
        int length, changed_at;
        bool after;  // a text-free shape drawn after the run in the same frame
    } cases[] = {
        {"first sight", 400, -1, false},
        {"second sight (kept)", 400, -1, false},
        {"replayed, with more after it", 400, -1, true},
        {"cut short", 250, -1, false},
        {"whole again", 400, -1, false},
        {"whole again (kept)", 400, -1, false},
        {"replayed", 400, -1, false},
        {"one line differs half way", 400, 200, false},
        {"replayed after the change", 400, -1, false},
        {"replayed once more", 400, -1, false},
        {"longer", 450, -1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        int frame_no = n++;
        EXPECT_TRUE(frame([&](Painter& p) {
            fan(p, frame_no, c.length, c.changed_at);
            if (c.after) {
                p.blend(1, 128);
                p.rect(300, 200, 500, 400, make_color(255, 0, 0), true);
                p.blend(0, 0);
                p.line(10, 10, 790, 590, make_color(255, 255, 0));
            }
        })) << c.what;
    }
}

TEST_F(KitDrawing, ARunCoveringThePictureRightAfterAClearStillLeavesTheClearWhereItStops) {
    // Rows of one-pixel lines over the whole picture, straight after the clear.
    auto rows = [](Painter& p, int count) {
        p.blend(0, 0);
        for (int y = 0; y < count; ++y) p.line(0, y, 799, y, make_color(y % 256, 80, 255 - y % 256));
    };
    // After the rows, a box in a new place each frame: what a frame leaves
    // uncovered must be cleared, not the last frame's box.
    const int counts[] = {600, 600, 600, 300, 600, 300, 300, 300, 0, 600};
    int n = 0;
    for (int count : counts) {
        EXPECT_TRUE(frame([&](Painter& p) {
            rows(p, count);
            p.rect(n * 60, 400, n * 60 + 50, 450, make_color(255, 255, 255), true);
        })) << "frame " << n << ", " << count << " rows";
        ++n;
    }
}

TEST_F(KitDrawing, PicturesDrawnAtTheirSizeOrStretchedMatchSdlsRenderer) {
    // A picture with every kind of alpha and one without alpha, each drawn
    // for three frames (a stretched size is kept from its second drawing).
    std::string with_alpha = tmp_path("alpha.png"), plain = tmp_path("plain.png");
    SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, 24, 18, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, 24, 18, 24, SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 24; ++x) {
            Uint32 v = (static_cast<Uint32>((x * 11) & 0xFF) << 24) | (x * 10 << 16) | (y * 14 << 8) | ((x * y) & 0xFF);
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(a->pixels) + y * a->pitch)[x] = v;
            Uint8* q = static_cast<Uint8*>(p->pixels) + y * p->pitch + x * 3;
            q[0] = static_cast<Uint8>(x * 10);
            q[1] = static_cast<Uint8>(y * 14);
            q[2] = static_cast<Uint8>(x * y);
        }
    }
    ASSERT_EQ(IMG_SavePNG(a, with_alpha.c_str()), 0);
    ASSERT_EQ(IMG_SavePNG(p, plain.c_str()), 0);
    SDL_FreeSurface(a);
    SDL_FreeSurface(p);
    int kit_alpha = load_image(with_alpha.c_str(), 0), kit_plain = load_image(plain.c_str(), 0);
    ASSERT_GT(kit_alpha, 0);
    ASSERT_GT(kit_plain, 0);
    SDL_Renderer* ref = reference_->renderer();
    auto ref_texture = [&](const std::string& path) {
        SDL_Surface* raw = IMG_Load(path.c_str());
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_Texture* t = SDL_CreateTextureFromSurface(ref, s);
        SDL_FreeSurface(raw);
        SDL_FreeSurface(s);
        return t;
    };
    SDL_Texture* ref_alpha = ref_texture(with_alpha);
    SDL_Texture* ref_plain = ref_texture(plain);
    struct Place {
        int x1, y1, x2, y2;
    } places[] = {
        {100, 100, 124, 118},   // its own size
        {-10, 590, 14, 608},    // its own size, cut by two edges
        {200, 150, 220, 165},   // smaller
        {300, 300, 372, 336},   // larger
        {780, -20, 830, 40},    // larger, cut by two edges
    };
    for (int frame_no = 0; frame_no < 3; ++frame_no) {
        clear_screen(nullptr);
        reference_->clear();
        Painter k = kit_painter(), r = reference_->painter();
        backdrop(k);
        backdrop(r);
        int row = 0;
        for (int mode = 0; mode < 3; ++mode) {
            for (int transparent = 0; transparent < 2; ++transparent) {
                for (int which = 0; which < 2; ++which) {
                    // The kit keeps a separate opaque picture for this case; the
                    // reference has none.
                    if (mode != 0 && !transparent && which == 0) continue;
                    int dy = (row++ % 5) * 6;
                    set_blend_mode(mode, 150);
                    SDL_Texture* t = which == 0 ? ref_alpha : ref_plain;
                    SDL_BlendMode bm = mode == 0 ? ((transparent && which == 0) ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE)
                                                 : mode == 2 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
                    SDL_SetTextureBlendMode(t, bm);
                    SDL_SetTextureAlphaMod(t, mode == 0 ? 255 : 150);
                    for (const Place& pl : places) {
                        draw_image_stretched(pl.x1, pl.y1 + dy, pl.x2, pl.y2 + dy, which == 0 ? kit_alpha : kit_plain,
                                             transparent);
                        SDL_Rect dst{pl.x1, pl.y1 + dy, pl.x2 - pl.x1, pl.y2 - pl.y1};
                        SDL_RenderCopy(ref, t, nullptr, &dst);
                    }
                    draw_image(400 + row * 25, 500, which == 0 ? kit_alpha : kit_plain, transparent);
                    SDL_Rect at{400 + row * 25, 500, 24, 18};
                    SDL_RenderCopy(ref, t, nullptr, &at);
                }
            }
        }
        set_blend_mode(0, 0);
        // SDL's renderer blends the pictures drawn with their alpha alone
        // here (and the kit hands it a stretch it has not kept yet).
        EXPECT_TRUE(same_picture(kit_pixels(), reference_->pixels(), kSdlAlphaBlendOff))
            << "frame " << frame_no;
        screen_flip();
    }
    SDL_DestroyTexture(ref_alpha);
    SDL_DestroyTexture(ref_plain);
}

// ---- Blending straight into the back buffer --------------------------------------
//
// The kit blends colours and pictures into the back buffer itself. These
// tests give it and SDL's renderer (on a twin of the back buffer) the same
// backdrop and the same drawing, and compare every byte of the two, alpha
// included, over every alpha, colour and backdrop value. A picture drawn
// with its alpha alone is blended on the twin by the kit's arithmetic
// (alpha_blend), which SDL's matches on x86-64 only.

// An 800×600 ARGB8888 picture with a software renderer of its own.
class Twin {
public:
    Twin() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    ~Twin() {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    SDL_Renderer* renderer() const { return renderer_; }
    Uint32* pixels() const { return static_cast<Uint32*>(surface_->pixels); }

    // An ARGB8888 picture put at (x, y) with its alpha as the kit blends it
    // (alpha_blend), cut by the edges.
    void blend_picture(const SDL_Surface* picture, int x, int y) {
        ASSERT_EQ(picture->format->format, SDL_PIXELFORMAT_ARGB8888);
        SDL_RenderFlush(renderer_);
        for (int py = std::max(0, -y); py < picture->h && y + py < 600; ++py) {
            const Uint32* from =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) + py * picture->pitch);
            Uint32* to = pixels() + static_cast<size_t>(y + py) * 800;
            for (int px = std::max(0, -x); px < picture->w && x + px < 800; ++px)
                to[x + px] = alpha_blend(from[px], to[x + px]);
        }
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

Uint32* canvas_pixels() { return static_cast<Uint32*>(g_sdl.canvas->pixels); }

// Lays the same backdrop into the back buffer and the twin (the back buffer
// settled first, so no waiting clear comes over it).
template <typename Pixel>
void lay_backdrop(Twin& twin, Pixel pixel) {
    static std::vector<Uint32> backdrop(800 * 600);
    lines_settle();
    ASSERT_EQ(g_sdl.canvas->pitch, 800 * 4);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) backdrop[static_cast<size_t>(y) * 800 + x] = pixel(x, y);
    std::memcpy(canvas_pixels(), backdrop.data(), backdrop.size() * 4);
    std::memcpy(twin.pixels(), backdrop.data(), backdrop.size() * 4);
}

::testing::AssertionResult same_as_twin(Twin& twin) {
    SDL_RenderFlush(twin.renderer());
    lines_settle();
    if (std::memcmp(canvas_pixels(), twin.pixels(), 800 * 600 * 4) == 0) return ::testing::AssertionSuccess();
    for (int i = 0; i < 800 * 600; ++i) {
        if (canvas_pixels()[i] != twin.pixels()[i]) {
            int differ = 0;
            for (int j = i; j < 800 * 600; ++j) differ += canvas_pixels()[j] != twin.pixels()[j];
            char values[40];
            std::snprintf(values, sizeof values, "%08X against %08X", canvas_pixels()[i], twin.pixels()[i]);
            return ::testing::AssertionFailure() << differ << " pixels differ, first at (" << i % 800 << ", "
                                                 << i / 800 << "): " << values;
        }
    }
    return ::testing::AssertionSuccess();
}

SDL_BlendMode sdl_blend(int mode) {
    return mode == 0 ? SDL_BLENDMODE_NONE : mode == 2 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Each channel of a 256-pixel stretch of a row runs through all 256 values.
Uint32 every_value(int x, int y) {
    Uint32 v = static_cast<Uint32>(x & 0xFF);
    return ((v * 3 + static_cast<Uint32>(y)) & 0xFF) << 24 | v << 16 | ((v + 85) & 0xFF) << 8 | (255 - v);
}

TEST_F(KitDrawing, BlendedFilledRectanglesMatchSdlsRendererForEveryAlphaColourAndBackdrop) {
    Twin twin;
    // Row v of a 256 × 256 block takes colour value v; six blocks, six alphas a round.
    for (int mode : {1, 2}) {
        for (int first = 0; first < 256; first += 6) {
            lay_backdrop(twin, every_value);
            for (int k = 0; k < 6 && first + k < 256; ++k) {
                int a = first + k, left = 256 * (k % 3), top = 256 * (k / 3);
                set_blend_mode(mode, a);
                SDL_SetRenderDrawBlendMode(twin.renderer(), sdl_blend(mode));
                for (int v = 0; v < 256; ++v) {
                    Uint8 r = static_cast<Uint8>(v), g = static_cast<Uint8>(v ^ 0x55), b = static_cast<Uint8>(255 - v);
                    draw_rect(left, top + v, left + 256, top + v + 1, make_color(r, g, b), 1);
                    SDL_SetRenderDrawColor(twin.renderer(), r, g, b, static_cast<Uint8>(a));
                    SDL_Rect rect{left, top + v, 256, 1};
                    SDL_RenderFillRect(twin.renderer(), &rect);
                }
            }
            set_blend_mode(0, 0);
            ASSERT_TRUE(same_as_twin(twin)) << "mode " << mode << ", alphas from " << first;
        }
    }

    // Rectangles of every size and place, cut by the edges or wholly outside,
    // in every blend mode (an unknown mode blends); the parameter is clamped.
    g_seed = 11;
    lay_backdrop(twin, every_value);
    for (int i = 0; i < 400; ++i) {
        int mode = rnd(4), param = rnd(300) - 20;
        int x1 = rnd(1100) - 150, y1 = rnd(900) - 150, x2 = x1 + rnd(300) - 100, y2 = y1 + rnd(300) - 100;
        int colour = make_color(rnd(256), rnd(256), rnd(256));
        set_blend_mode(mode, param);
        draw_rect(x1, y1, x2, y2, colour, 1);
        if (x1 == x2 || y1 == y2) continue;
        SDL_SetRenderDrawBlendMode(twin.renderer(), sdl_blend(mode));
        SDL_SetRenderDrawColor(twin.renderer(), (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF,
                               mode == 0 ? 255 : static_cast<Uint8>(std::min(std::max(param, 0), 255)));
        SDL_Rect rect{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
        SDL_RenderFillRect(twin.renderer(), &rect);
    }
    set_blend_mode(0, 0);
    EXPECT_TRUE(same_as_twin(twin));

    // The widest rectangles there are cover the picture, no more.
    set_blend_mode(1, 100);
    EXPECT_EQ(draw_rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, make_color(0, 0, 255), 1), 0);
    EXPECT_EQ(draw_rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN, make_color(0, 0, 255), 0), 0);  // its edges lie outside
    SDL_SetRenderDrawBlendMode(twin.renderer(), SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(twin.renderer(), 0, 0, 255, 100);
    SDL_RenderFillRect(twin.renderer(), nullptr);
    set_blend_mode(0, 0);
    EXPECT_EQ(draw_rect(-5, INT_MIN, 805, INT_MAX, make_color(9, 9, 9), 0), 0);  // nothing of it shows
    EXPECT_TRUE(same_as_twin(twin));
}

// A 256 × 256 ARGB8888 picture whose row y has alpha y, each colour channel
// running through every value along the row.
SDL_Surface* every_alpha_picture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                static_cast<Uint32>(y) << 24 | static_cast<Uint32>(x) << 16 | static_cast<Uint32>((x + 85) & 0xFF) << 8 |
                static_cast<Uint32>(255 - x);
    return s;
}

// Six 256 × 256 tiles of the backdrop where such pictures go, each of one
// value: tile t of the round from `first` takes first + t·step (at most 255),
// in every channel and the alpha; the rest of the backdrop varies.
const int kTileX[6] = {0, 256, 512, 0, 256, 512}, kTileY[6] = {0, 0, 0, 256, 256, 256};
Uint32 tile_value(int first, int step, int x, int y) {
    int tile = (y >= 256 ? 3 : 0) + std::min(x / 256, 2);
    Uint32 d = static_cast<Uint32>(std::min(first + tile * step, 255));
    if (y >= 512 || x >= 768) d = static_cast<Uint32>(x + y) & 0xFF;
    return (d ^ 0xA5) << 24 | d << 16 | (255 - d) << 8 | ((d * 3) & 0xFF);
}

// The arithmetic the tests take for the kit's blend of a picture with its
// alpha alone is SDL's, byte for byte, on x86-64, for every alpha, colour
// and backdrop value; elsewhere SDL's lies near it.
TEST_F(KitDrawing, SdlBlendsAPictureWithItsAlphaAsTheTestsTakeTheKitToDo) {
    SDL_Surface* picture = every_alpha_picture();
    Twin twin;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(twin.renderer(), picture);
    ASSERT_NE(texture, nullptr);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, 255);
    std::vector<Uint32> want(800 * 600), got(800 * 600);
    for (int first = 0; first < 256; first += 6) {
        lay_backdrop(twin, [first](int x, int y) { return tile_value(first, 1, x, y); });
        std::memcpy(want.data(), twin.pixels(), want.size() * 4);
        for (int t = 0; t < 6; ++t) {
            SDL_Rect at{kTileX[t], kTileY[t], 256, 256};
            SDL_RenderCopy(twin.renderer(), texture, nullptr, &at);
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    Uint32& d = want[static_cast<size_t>(kTileY[t] + y) * 800 + kTileX[t] + x];
                    d = alpha_blend(static_cast<const Uint32*>(picture->pixels)[y * picture->pitch / 4 + x], d);
                }
            }
        }
        SDL_RenderFlush(twin.renderer());
        std::memcpy(got.data(), twin.pixels(), got.size() * 4);
        ASSERT_TRUE(same_picture(got, want, kSdlAlphaBlendOff)) << "backdrop from " << first;
    }
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(picture);
}

TEST_F(KitDrawing, PicturesBlendedWithTheirAlphaMatchSdlsRendererForEveryAlphaAndBackdrop) {
    // The picture above, as a file and as a picture of the kit's own. Six
    // tiles of the backdrop, each of one value, take it at once; the rounds
    // go through every backdrop value.
    std::string path = tmp_path("every_alpha.png");
    SDL_Surface* source = every_alpha_picture();
    ASSERT_EQ(IMG_SavePNG(source, path.c_str()), 0);
    SDL_FreeSurface(source);
    int image = load_image(path.c_str(), 0);
    ASSERT_GT(image, 0);
    SDL_Surface* raw = IMG_Load(path.c_str());
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    Twin twin;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(twin.renderer(), picture);
    ASSERT_NE(texture, nullptr);

    struct Blend {
        int mode, param, step;  // step: backdrop values a round apart (1: all of them)
    } blends[] = {{0, 0, 1}, {1, 80, 1}, {1, 254, 5}, {1, 255, 7}, {1, 0, 17}, {2, 120, 13}};
    for (const Blend& b : blends) {
        for (int first = 0; first < 256; first += 6 * b.step) {
            lay_backdrop(twin, [&](int x, int y) { return tile_value(first, b.step, x, y); });
            set_blend_mode(b.mode, b.param);
            SDL_SetTextureBlendMode(texture, b.mode == 2 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(texture, b.mode == 0 ? 255 : static_cast<Uint8>(b.param));
            // With the picture's alpha alone, the kit's arithmetic; faded or
            // added, SDL's.
            const bool alpha_alone = b.mode == 0 || (b.mode == 1 && b.param == 255);
            for (int t = 0; t < 6; ++t) {
                // Half of the tiles as an image, half as a picture of the kit's own (texts).
                if (t % 2 == 0) {
                    ASSERT_EQ(draw_image(kTileX[t], kTileY[t], image, 1), 0);
                } else {
                    ASSERT_EQ(canvas_draw_picture(picture, kTileX[t], kTileY[t]), 0);
                }
                if (alpha_alone) {
                    twin.blend_picture(picture, kTileX[t], kTileY[t]);
                } else {
                    SDL_Rect at{kTileX[t], kTileY[t], 256, 256};
                    SDL_RenderCopy(twin.renderer(), texture, nullptr, &at);
                }
            }
            set_blend_mode(0, 0);
            ASSERT_TRUE(same_as_twin(twin)) << "mode " << b.mode << " (" << b.param << "), backdrop from " << first;
        }
    }

    // Cut by the edges, anywhere around the picture.
    g_seed = 5;
    lay_backdrop(twin, every_value);
    for (int i = 0; i < 60; ++i) {
        int x = rnd(1400) - 400, y = rnd(1200) - 400;
        set_blend_mode(i % 2, 90);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(texture, i % 2 ? 90 : 255);
        if (i % 3) {
            draw_image(x, y, image, 1);
        } else {
            canvas_draw_picture(picture, x, y);
        }
        if (i % 2 == 0) {
            twin.blend_picture(picture, x, y);
        } else {
            SDL_Rect at{x, y, 256, 256};
            SDL_RenderCopy(twin.renderer(), texture, nullptr, &at);
        }
    }
    set_blend_mode(0, 0);
    EXPECT_TRUE(same_as_twin(twin));
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(picture);
}

TEST_F(KitDrawing, TextIsTheFontsPictureCopiedAsTheRendererCopiesIt) {
    // The font's own picture of a text, as a texture on the twin; the kit's
    // text in the same place must come out byte for byte the same.
    ASSERT_EQ(TTF_WasInit() > 0, true);
    TTF_Font* font = TTF_OpenFont(find_game_font_path().c_str(), 16);
    ASSERT_NE(font, nullptr);
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    Twin twin;
    lay_backdrop(twin, every_value);
    const char* texts[] = {"ほしくずディガー", "Stage1-2 『そよかぜの丘』", "12:34"};
    int y = 0;
    for (const char* text : texts) {
        for (int mode : {0, 1}) {
            int colour = make_color(255, 165 - 60 * mode, 40);
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, cp932_to_utf8(text).c_str(),
                                                    SDL_Color{255, static_cast<Uint8>(165 - 60 * mode), 40, 255});
            ASSERT_NE(s, nullptr);
            if (mode == 0) {
                twin.blend_picture(s, 30, y);  // with its alpha alone: the kit's arithmetic
            } else {
                SDL_Texture* t = SDL_CreateTextureFromSurface(twin.renderer(), s);
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_SetTextureAlphaMod(t, 150);
                SDL_Rect at{30 + 397 * mode, y, s->w, s->h};
                SDL_RenderCopy(twin.renderer(), t, nullptr, &at);
                SDL_DestroyTexture(t);
            }
            SDL_FreeSurface(s);
            set_blend_mode(mode, 150);
            ASSERT_EQ(draw_text(30 + 397 * mode, y, text, colour), 0);
            set_blend_mode(0, 0);
        }
        y += 40;
    }
    EXPECT_TRUE(same_as_twin(twin));
    TTF_CloseFont(font);
}

TEST_F(KitDrawing, TheFlipShowsThePictureInTheWindowScaledToFit) {
    draw_rect(0, 0, 400, 300, make_color(255, 0, 0), 1);
    draw_rect(400, 300, 800, 600, make_color(0, 0, 255), 1);
    draw_line(0, 599, 799, 599, make_color(0, 255, 0), 1);
    // Clearing a rectangle fills just that rectangle (right and bottom excluded).
    set_clear_color(9, 8, 7);
    const int area[4] = {10, 20, 30, 40};
    EXPECT_EQ(clear_screen(area), 0);
    set_clear_color(0, 0, 0);
    ASSERT_EQ(screen_flip(), 0);
    SDL_Surface* win = SDL_GetWindowSurface(g_sdl.window);
    ASSERT_NE(win, nullptr);
    auto at = [&](int x, int y) {
        SDL_Surface* w = SDL_GetWindowSurface(g_sdl.window);
        Uint32 v = 0;
        SDL_LockSurface(w);
        Uint8* p = static_cast<Uint8*>(w->pixels) + y * w->pitch + x * w->format->BytesPerPixel;
        std::memcpy(&v, p, w->format->BytesPerPixel);
        SDL_UnlockSurface(w);
        Uint8 r, g, b;
        SDL_GetRGB(v, w->format, &r, &g, &b);
        return (static_cast<Uint32>(r) << 16) | (g << 8) | b;
    };
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(10, 20), 0x090807u);
    EXPECT_EQ(at(29, 39), 0x090807u);
    EXPECT_EQ(at(30, 39), 0xFF0000u);
    EXPECT_EQ(at(29, 40), 0xFF0000u);
    EXPECT_EQ(at(790, 10), 0x000000u);
    EXPECT_EQ(at(500, 400), 0x0000FFu);
    EXPECT_EQ(at(300, 599), 0x00FF00u);

    // Twice as wide as tall: the picture keeps its shape between bars.
    SDL_SetWindowSize(g_sdl.window, 1600, 600);
    process_messages();
    ASSERT_EQ(screen_flip(), 0);
    win = SDL_GetWindowSurface(g_sdl.window);
    ASSERT_EQ(win->w, 1600);
    EXPECT_EQ(at(100, 300), 0x000000u);   // left bar
    EXPECT_EQ(at(420, 100), 0xFF0000u);   // the picture's top left quarter
    EXPECT_EQ(at(1100, 500), 0x0000FFu);  // its bottom right quarter
    EXPECT_EQ(at(1500, 300), 0x000000u);  // right bar
    int px = 0, py = 0;
    window_to_picture(picture_viewport(1600, 600, 800, 600), 800, 600, 1200, 599, &px, &py);
    EXPECT_EQ(px, 800);
    EXPECT_EQ(py, 599);
}

}  // namespace
