// One-pixel lines and rectangle outlines of the SDL2 backend.
//
// Shapes are laid out exactly as SDL's renderer lays them out with its point
// method (the method its window renderers use): a segment along an axis is a
// filled rectangle, any other segment the points of a Bresenham walk, and a
// closed outline leaves out each corner's second visit. With the software
// back buffer an opaque shape is written straight into its pixels; a blended
// one goes through the renderer as the same points and rectangles, so the
// picture is the same either way.
//
// A long run of opaque lines drawn again frame after frame with exactly the
// same calls (a background pattern) is kept as a picture of what the run
// covers and copied in one pass: the calls of a run are held back while they
// match the kept run, and drawn one by one as soon as one differs.
//
// The software back buffer's clears and opaque filled rectangles are written
// here too; a clear of the whole picture waits for the next drawing, and a
// kept run that covers every pixel makes it needless.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "sdl_internal.h"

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

void fill(const Target& t, const SDL_Rect& r, Uint32 c) {
    int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
    int x2 = std::min(r.x + r.w, t.w), y2 = std::min(r.y + r.h, t.h);
    if (x2 - x1 == 1) {
        // An upright line: one pixel a row.
        Uint32* p = t.pixels + static_cast<size_t>(y1) * t.pitch + x1;
        for (int y = y1; y < y2; ++y, p += t.pitch) *p = c;
        return;
    }
    if (x2 <= x1) return;
    for (int y = y1; y < y2; ++y) {
        Uint32* row = t.pixels + static_cast<size_t>(y) * t.pitch;
        std::fill(row + x1, row + x2, c);
    }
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

// ---- Through the renderer (blended shapes) ----------------------------------------

std::vector<SDL_Point> g_points;

int draw_through_renderer(const SDL_Point* p, int count, int color) {
    set_draw_color_blended(color);
    int rc = 0;
    lay_out(
        p, count,
        [&](int x1, int y1, int x2, int y2, bool last) {
            g_points.clear();
            bresenham(x1, y1, x2, y2, last, [&](int x, int y) { g_points.push_back(SDL_Point{x, y}); });
            if (!g_points.empty() &&
                SDL_RenderDrawPoints(g_sdl.renderer, g_points.data(), static_cast<int>(g_points.size())) != 0)
                rc = -1;
        },
        [&](const SDL_Rect* rects, int n) {
            if (SDL_RenderFillRects(g_sdl.renderer, rects, n) != 0) rc = -1;
        });
    return rc;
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
        if (g_sdl.canvas) realise_clear();
        return;
    }
    if (g_sdl.canvas) {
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
    if (!g_sdl.canvas) return;
    lines_settle();
    g_clear_pending = true;
    g_clear_pixel = opaque_pixel(color);
}

int lines_draw(int x1, int y1, int x2, int y2, int color) {
    if (!g_sdl.up) return -1;
    SDL_Point p[2] = {{x1, y1}, {x2, y2}};
    if (g_sdl.blend_mode != 0) {
        lines_settle();
        return draw_through_renderer(p, 2, color);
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
    if (!g_sdl.canvas || w <= 0 || h <= 0) return;
    lines_settle();
    fill(canvas_target(), SDL_Rect{x, y, w, h}, opaque_pixel(color));
}

int lines_draw_outline(int x, int y, int w, int h, int color) {
    if (!g_sdl.up) return -1;
    lines_settle();
    SDL_Point p[5] = {{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}, {x, y}};
    if (g_sdl.blend_mode != 0) return draw_through_renderer(p, 5, color);
    draw_direct(canvas_target(), p, 5, opaque_pixel(color));
    return 0;
}
