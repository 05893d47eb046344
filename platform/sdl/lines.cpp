// One-pixel lines, rectangle outlines and filled rectangles of the SDL2
// backend, written straight into the back buffer's pixels.
//
// Shapes are laid out exactly as SDL's renderer lays them out with its point
// method (the method its window renderers use): a segment along an axis is a
// filled rectangle, any other segment the points of a Bresenham walk, and a
// closed outline leaves out each corner's second visit. An opaque shape puts
// its colour on those pixels; a blended one mixes it in as the renderer
// blends the same points and rectangles, so the picture is the renderer's.
//
// A long run of opaque lines drawn again frame after frame with exactly the
// same calls (a background pattern) is kept as a picture of what the run
// covers and copied in one pass: the calls of a run are held back while they
// match the kept run, and drawn one by one as soon as one differs.
//
// The back buffer's clears and filled rectangles are written here too; a
// clear of the whole picture waits for the next drawing, and a kept run that
// covers every pixel makes it needless.
#include <SDL.h>


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "sdl_internal.h"
#include "sse2_pixels.h"

namespace {

// Walks the segment's pixels as SDL's renderer does, the last one included
// when draw_last is set.
template <typename Plot>
void bresenham(int x1, int y1, int x2, int y2, bool draw_last, Plot plot) {
    int deltax = std::abs(x2 - x1);
    int deltay = std::abs(y2 - y1);
    int numpixels, d, dinc1, dinc2, xinc1, xinc2, yinc1, yinc2;
    if (deltax >= deltay) {
        numpixels = deltax + 1;
        d = 2 * deltay - deltax;
        dinc1 = deltay * 2;
        dinc2 = (deltay - deltax) * 2;
        xinc1 = 1;
        xinc2 = 1;
        yinc1 = 0;
        yinc2 = 1;
    } else {
        numpixels = deltay + 1;
        d = 2 * deltax - deltay;
        dinc1 = deltax * 2;
        dinc2 = (deltax - deltay) * 2;
        xinc1 = 0;
        xinc2 = 1;
        yinc1 = 1;
        yinc2 = 1;
    }
    if (x1 > x2) {
        xinc1 = -xinc1;
        xinc2 = -xinc2;
    }
    if (y1 > y2) {
        yinc1 = -yinc1;
        yinc2 = -yinc2;
    }
    if (!draw_last) --numpixels;
    int x = x1, y = y1;
    for (int i = 0; i < numpixels; ++i) {
        plot(x, y);
        if (d < 0) {
            d += dinc1;
            x += xinc1;
            y += yinc1;
        } else {
            d += dinc2;
            x += xinc2;
            y += yinc2;
        }
    }
}

// Lays out a polyline of count points: walked segments go to on_walk(x1, y1,
// x2, y2, draw_last) in order, the axis segments' rectangles to on_rects
// once at the end (as the renderer queues them).
std::vector<SDL_Rect> g_rects;

template <typename Walk, typename Rects>
void lay_out(const SDL_Point* p, int count, Walk on_walk, Rects on_rects) {
    g_rects.clear();
    bool drew_line = false;
    bool draw_last = false;
    for (int i = 0; i + 1 < count; ++i) {
        bool same_x = p[i].x == p[i + 1].x;
        bool same_y = p[i].y == p[i + 1].y;
        if (i == count - 2) {
            if (!drew_line || p[i + 1].x != p[0].x || p[i + 1].y != p[0].y) draw_last = true;
        } else if (same_x && same_y) {
            continue;
        }
        int last = draw_last ? 1 : 0;
        if (same_x) {
            int lo = std::min(p[i].y, p[i + 1].y), hi = std::max(p[i].y, p[i + 1].y);
            SDL_Rect r{p[i].x, lo, 1, hi - lo + last};
            if (!draw_last && p[i + 1].y < p[i].y) ++r.y;
            g_rects.push_back(r);
        } else if (same_y) {
            int lo = std::min(p[i].x, p[i + 1].x), hi = std::max(p[i].x, p[i + 1].x);
            SDL_Rect r{lo, p[i].y, hi - lo + last, 1};
            if (!draw_last && p[i + 1].x < p[i].x) ++r.x;
            g_rects.push_back(r);
        } else {
            on_walk(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, draw_last);
        }
        drew_line = true;
    }
    if (!g_rects.empty()) on_rects(g_rects.data(), static_cast<int>(g_rects.size()));
}

// ---- Straight into a 32-bit picture ---------------------------------------------

struct Target {
    Uint32* pixels;
    int pitch;  // in pixels
    int w, h;
};

inline void plot(const Target& t, int x, int y, Uint32 c) {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(t.w) && static_cast<unsigned>(y) < static_cast<unsigned>(t.h))
        t.pixels[static_cast<size_t>(y) * t.pitch + x] = c;
}

// n pixels of one colour, four to a store where SSE2 is at hand.
void fill_row(Uint32* p, int n, Uint32 c) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
#endif
    for (; i < n; ++i) p[i] = c;
}

void fill(const Target& t, const SDL_Rect& r, Uint32 c) {
    int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
    int x2 = static_cast<int>(std::min<long long>(static_cast<long long>(r.x) + r.w, t.w));
    int y2 = static_cast<int>(std::min<long long>(static_cast<long long>(r.y) + r.h, t.h));
    if (x2 <= x1 || y2 <= y1) return;
    if (x2 - x1 == 1) {
        // An upright line: one pixel a row.
        Uint32* p = t.pixels + static_cast<size_t>(y1) * t.pitch + x1;
        for (int y = y1; y < y2; ++y, p += t.pitch) *p = c;
        return;
    }
    for (int y = y1; y < y2; ++y) fill_row(t.pixels + static_cast<size_t>(y) * t.pitch + x1, x2 - x1, c);
}

void draw_direct(const Target& t, const SDL_Point* p, int count, Uint32 c) {
    lay_out(
        p, count,
        [&](int x1, int y1, int x2, int y2, bool last) {
            bresenham(x1, y1, x2, y2, last, [&](int x, int y) { plot(t, x, y, c); });
        },
        [&](const SDL_Rect* rects, int n) {
            for (int i = 0; i < n; ++i) fill(t, rects[i], c);
        });
}

Target canvas_target() {
    SDL_Surface* s = g_sdl.canvas;
    return Target{static_cast<Uint32*>(s->pixels), s->pitch / 4, s->w, s->h};
}

Uint32 opaque_pixel(int color) { return 0xFF000000u | (static_cast<Uint32>(color) & 0xFFFFFFu); }

// ---- Blended colour ---------------------------------------------------------------

// A colour laid over back-buffer pixels as SDL's renderer blends the colour
// of a filled rectangle into a 32-bit picture, with alpha a the blend
// parameter and the colour channels premultiplied by it (c·a / 255): a
// blend gives each colour channel d·(255 − a) / 255 + the premultiplied
// channel and the alpha A·(255 − a) / 255 + a; an add gives min(255, d + the
// premultiplied channel) and keeps the alpha. Every division truncates.
struct BlendInk {
    bool add;
    Uint32 inva;        // 255 − a
    Uint32 b, g, r, a;  // the premultiplied colour, and what the alpha gains (0 in an add)
};

inline Uint32 mul_255(Uint32 x, Uint32 y) { return x * y / 255; }

BlendInk blend_ink(int color) {
    Uint32 a = static_cast<Uint32>(std::min(std::max(g_sdl.blend_param, 0), 255));
    BlendInk k;
    k.add = g_sdl.blend_mode == 2;
    k.inva = 255 - a;
    k.r = mul_255((static_cast<Uint32>(color) >> 16) & 0xFF, a);
    k.g = mul_255((static_cast<Uint32>(color) >> 8) & 0xFF, a);
    k.b = mul_255(static_cast<Uint32>(color) & 0xFF, a);
    k.a = k.add ? 0 : a;
    return k;
}

inline Uint32 blend_ink_pixel(Uint32 d, const BlendInk& k) {
    Uint32 db = d & 0xFF, dg = (d >> 8) & 0xFF, dr = (d >> 16) & 0xFF, da = d >> 24;
    if (k.add) {
        db = std::min<Uint32>(db + k.b, 255);
        dg = std::min<Uint32>(dg + k.g, 255);
        dr = std::min<Uint32>(dr + k.r, 255);
    } else {
        db = mul_255(db, k.inva) + k.b;
        dg = mul_255(dg, k.inva) + k.g;
        dr = mul_255(dr, k.inva) + k.r;
        da = mul_255(da, k.inva) + k.a;
    }
    return (da << 24) | (dr << 16) | (dg << 8) | db;
}

// The same over a row of n pixels, four at a time where SSE2 is at hand.
void blend_ink_row(Uint32* p, int n, const BlendInk& k) {
    int i = 0;
#if defined(__SSE2__)
    if (k.add) {
        const __m128i ink = _mm_set1_epi32(static_cast<int>((k.r << 16) | (k.g << 8) | k.b));
        for (; i + 4 <= n; i += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(p + i);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), ink));
        }
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i inva = _mm_set1_epi16(static_cast<short>(k.inva));
        const __m128i ink = _mm_set_epi16(static_cast<short>(k.a), static_cast<short>(k.r), static_cast<short>(k.g),
                                          static_cast<short>(k.b), static_cast<short>(k.a), static_cast<short>(k.r),
                                          static_cast<short>(k.g), static_cast<short>(k.b));
        auto half = [&](__m128i v) {
            __m128i x = div_255(_mm_mullo_epi16(v, inva));
            return _mm_add_epi16(x, ink);
        };
        for (; i + 4 <= n; i += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(p + i);
            __m128i v = _mm_loadu_si128(at);
            __m128i lo = half(_mm_unpacklo_epi8(v, zero));
            __m128i hi = half(_mm_unpackhi_epi8(v, zero));
            _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (; i < n; ++i) p[i] = blend_ink_pixel(p[i], k);
}

// ---- Blended shapes ---------------------------------------------------------------

// The same points and rectangles as an opaque shape, each blended in the
// order the renderer draws them (a walked segment's points as it is laid
// out, the rectangles at the end); the renderer makes an empty rectangle one
// pixel wide or high.
void draw_blended(const Target& t, const SDL_Point* p, int count, const BlendInk& k) {
    lay_out(
        p, count,
        [&](int x1, int y1, int x2, int y2, bool last) {
            bresenham(x1, y1, x2, y2, last, [&](int x, int y) {
                if (static_cast<unsigned>(x) < static_cast<unsigned>(t.w) &&
                    static_cast<unsigned>(y) < static_cast<unsigned>(t.h)) {
                    Uint32& px = t.pixels[static_cast<size_t>(y) * t.pitch + x];
                    px = blend_ink_pixel(px, k);
                }
            });
        },
        [&](const SDL_Rect* rects, int n) {
            for (int i = 0; i < n; ++i) {
                const SDL_Rect& r = rects[i];
                int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
                int x2 = static_cast<int>(std::min<long long>(static_cast<long long>(r.x) + std::max(r.w, 1), t.w));
                int y2 = static_cast<int>(std::min<long long>(static_cast<long long>(r.y) + std::max(r.h, 1), t.h));
                for (int y = y1; y < y2 && x1 < x2; ++y)
                    blend_ink_row(t.pixels + static_cast<size_t>(y) * t.pitch + x1, x2 - x1, k);
            }
        });
}

// ---- Runs of opaque lines kept as pictures ------------------------------------------

struct LineCall {
    int x1, y1, x2, y2;
    Uint32 pixel;
    bool operator==(const LineCall& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && pixel == o.pixel;
    }
};

// Runs shorter than this are drawn as they come; longer ones are remembered.
constexpr size_t kMinKeptRun = 256;
constexpr size_t kMaxKeptRun = 1 << 16;

struct Span {
    int offset;  // pixel index in the picture (row * width + x)
    int length;
};

struct KeptRun {
    std::vector<LineCall> calls;  // the last long run drawn the slow way
    bool has_picture = false;     // set once the same run came twice in a row
    int w = 0, h = 0;
    std::vector<Uint32> picture;  // the run's pixels where it draws (w × h)
    std::vector<Span> spans;      // the pixels it draws, row by row
    bool covers_all = false;      // it draws every pixel of the picture
};

KeptRun g_kept;
std::vector<LineCall> g_run;  // the current run of opaque lines
size_t g_held = 0;            // leading calls of g_run held back (all of them while they match)
bool g_run_too_long = false;

void draw_call(const Target& t, const LineCall& c) {
    SDL_Point p[2] = {{c.x1, c.y1}, {c.x2, c.y2}};
    draw_direct(t, p, 2, c.pixel);
}

void make_picture(KeptRun& k, int w, int h) {
    k.w = w;
    k.h = h;
    k.picture.assign(static_cast<size_t>(w) * h, 0);
    Target t{k.picture.data(), w, w, h};
    for (const LineCall& c : k.calls) draw_call(t, c);
    // Every drawn pixel is opaque, so a zero pixel is one the run leaves alone.
    k.spans.clear();
    for (int y = 0; y < h; ++y) {
        const Uint32* row = k.picture.data() + static_cast<size_t>(y) * w;
        int x = 0;
        while (x < w) {
            while (x < w && row[x] == 0) ++x;
            int start = x;
            while (x < w && row[x] != 0) ++x;
            if (x > start) k.spans.push_back(Span{y * w + start, x - start});
        }
    }
    size_t covered = 0;
    for (const Span& sp : k.spans) covered += static_cast<size_t>(sp.length);
    k.covers_all = covered == static_cast<size_t>(w) * h;
    k.has_picture = true;
}

void copy_picture(const KeptRun& k, const Target& t) {
    for (const Span& s : k.spans) {
        int y = s.offset / k.w, x = s.offset % k.w;
        std::memcpy(t.pixels + static_cast<size_t>(y) * t.pitch + x, k.picture.data() + s.offset,
                    static_cast<size_t>(s.length) * sizeof(Uint32));
    }
}

// A clear of the whole back buffer waits until something else touches it: a
// kept run that covers every pixel makes it needless.
bool g_clear_pending = false;
Uint32 g_clear_pixel = 0;

void realise_clear() {
    if (!g_clear_pending) return;
    g_clear_pending = false;
    Target t = canvas_target();
    fill(t, SDL_Rect{0, 0, t.w, t.h}, g_clear_pixel);
}

void draw_held(const Target& t) {
    for (size_t i = 0; i < g_held; ++i) draw_call(t, g_run[i]);
    g_held = 0;
}

}  // namespace

void lines_settle() {
    if (g_run.empty()) {
        realise_clear();
        return;
    }
    Target t = canvas_target();
    bool copied = false;
    if (g_held > 0) {
        // Held calls always match the kept run; all of it is the picture.
        if (g_held == g_kept.calls.size() && g_kept.w == t.w && g_kept.h == t.h) {
            if (g_kept.covers_all) g_clear_pending = false;
            realise_clear();
            copy_picture(g_kept, t);
            copied = true;
        } else {
            realise_clear();
            draw_held(t);
        }
    }
    realise_clear();
    if (!copied && !g_run_too_long && g_run.size() >= kMinKeptRun) {
        if (g_run == g_kept.calls) {
            if (!g_kept.has_picture) make_picture(g_kept, t.w, t.h);
        } else {
            g_kept.calls.swap(g_run);
            g_kept.has_picture = false;
        }
    }
    g_run.clear();
    g_held = 0;
    g_run_too_long = false;
}

void lines_reset() {
    g_run.clear();
    g_run.shrink_to_fit();
    g_held = 0;
    g_run_too_long = false;
    g_kept = KeptRun();
    g_clear_pending = false;
}

void canvas_clear(int color) {
    lines_settle();
    g_clear_pending = true;
    g_clear_pixel = opaque_pixel(color);
}

int lines_draw(int x1, int y1, int x2, int y2, int color) {
    if (!g_sdl.up) return -1;
    SDL_Point p[2] = {{x1, y1}, {x2, y2}};
    if (g_sdl.blend_mode != 0) {
        lines_settle();
        draw_blended(canvas_target(), p, 2, blend_ink(color));
        return 0;
    }
    LineCall call{x1, y1, x2, y2, opaque_pixel(color)};
    if (g_held == g_run.size() && g_kept.has_picture && g_held < g_kept.calls.size() &&
        g_kept.calls[g_held] == call) {
        g_run.push_back(call);
        ++g_held;
        return 0;
    }
    Target t = canvas_target();
    realise_clear();
    if (g_held > 0) draw_held(t);
    if (g_run.size() < kMaxKeptRun) {
        g_run.push_back(call);
    } else {
        g_run_too_long = true;
    }
    draw_call(t, call);
    return 0;
}

void canvas_fill_opaque(int x, int y, int w, int h, int color) {
    if (w <= 0 || h <= 0) return;
    lines_settle();
    fill(canvas_target(), SDL_Rect{x, y, w, h}, opaque_pixel(color));
}

void canvas_fill_blended(int x, int y, int w, int h, int color) {
    if (w <= 0 || h <= 0) return;
    lines_settle();
    Target t = canvas_target();
    int x1 = std::max(x, 0), y1 = std::max(y, 0);
    int x2 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + w, t.w));
    int y2 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, t.h));
    if (x2 <= x1 || y2 <= y1) return;
    BlendInk ink = blend_ink(color);
    for (int row = y1; row < y2; ++row) blend_ink_row(t.pixels + static_cast<size_t>(row) * t.pitch + x1, x2 - x1, ink);
}

int lines_draw_outline(int x, int y, int w, int h, int color) {
    if (!g_sdl.up) return -1;
    lines_settle();
    SDL_Point p[5] = {{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}, {x, y}};
    if (g_sdl.blend_mode != 0) {
        draw_blended(canvas_target(), p, 5, blend_ink(color));
        return 0;
    }
    draw_direct(canvas_target(), p, 5, opaque_pixel(color));
    return 0;
}
