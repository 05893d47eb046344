/*
 * A software raster for generating game images: colours are float RGBA, a Paint maps a point to a
 * colour and an Sdf maps a point to a signed distance, negative inside. Sdf builders and
 * combinators describe shapes, and Canvas::shape turns distance into antialiased coverage through
 * which a Paint is blended. Canvas keeps premultiplied float pixels; get and set convert to and
 * from straight alpha, and the draw methods composite other canvases by bilinear sampling. Text
 * goes through SDL_ttf with fonts opened lazily and cached, so canvas_set_fonts must come before
 * any text and canvas_close_fonts after the last.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

std::string g_jp_font_path;
std::string g_latin_font_path;
// Opened fonts stay here, keyed by point size and the latin flag, until canvas_close_fonts.
std::map<std::pair<int, int>, TTF_Font*> g_fonts;  // (size, latin) -> font
// Counts failed opens; a failure is not cached, so each later request for that key tries and
// counts again.
int g_font_errors = 0;

TTF_Font* font_for(int size, bool latin) {
    auto key = std::make_pair(size, latin ? 1 : 0);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end()) return it->second;
    // With no latin font set, latin text uses the Japanese font in bold style, cached under its
    // own key so the (size, 0) entry stays regular.
    const std::string& path = (latin && !g_latin_font_path.empty()) ? g_latin_font_path : g_jp_font_path;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) {
        std::fprintf(stderr, "datagen: cannot open font %s: %s\n", path.c_str(), TTF_GetError());
        ++g_font_errors;
        return nullptr;
    }
    if (latin && g_latin_font_path.empty()) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    g_fonts[key] = f;
    return f;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

void canvas_set_fonts(const std::string& japanese_font, const std::string& latin_bold_font) {
    g_jp_font_path = japanese_font;
    g_latin_font_path = latin_bold_font;
}

int canvas_font_errors() { return g_font_errors; }

void canvas_close_fonts() {
    for (auto& kv : g_fonts) TTF_CloseFont(kv.second);
    g_fonts.clear();
}

// Scales 0–255 channels to 0–1: rgb(255, 51, 0, 255) gives 1, 0.2, 0, 1.
Rgba rgb(int r, int g, int b, int a) { return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

Rgba hsv(float h, float s, float v, float a) {
    // Hue wraps into 0–360, so -30 becomes 330. Worked: h 90, s 1, v 1 gives c 1, x 0.5 and the
    // second sector, so r 0.5, g 1, b 0.
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360.0f;
    float c = v * s;
    float x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1));
    float m = v - c;
    float r = 0, g = 0, b = 0;
    if (h < 60) { r = c; g = x; }
    else if (h < 120) { r = x; g = c; }
    else if (h < 180) { g = c; b = x; }
    else if (h < 240) { g = x; b = c; }
    else if (h < 300) { r = x; b = c; }
    else { r = c; b = x; }
    return Rgba{r + m, g + m, b + m, a};
}

// t is not clamped; values outside 0–1 extrapolate past either colour.
Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// k above 1 moves toward white by k − 1 (1.5 is halfway, 2 is white); k below 1 scales toward
// black; alpha is kept.
Rgba shade(const Rgba& c, float k) {
    if (k >= 1) {
        float t = k - 1;
        return Rgba{c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
    }
    return Rgba{c.r * k, c.g * k, c.b * k, c.a};
}

Rgba with_alpha(const Rgba& c, float a) { return Rgba{c.r, c.g, c.b, a}; }

Paint solid(const Rgba& c) {
    return [c](float, float) { return c; };
}

// t is the point's projection onto the start-to-end vector as a fraction, clamped, so the colour
// stays c0 before the start and c1 past the end. Worked: from (0, 0) to (10, 0), the point (5, 7)
// gives t 0.5. Coinciding ends give t 0 and c0 everywhere.
Paint linear(float x0, float y0, const Rgba& c0, float x1, float y1, const Rgba& c1) {
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    if (len2 <= 0) len2 = 1;
    return [=](float x, float y) {
        float t = clamp01(((x - x0) * dx + (y - y0) * dy) / len2);
        return mix(c0, c1, t);
    };
}

Paint radial(float cx, float cy, float r, const Rgba& inner, const Rgba& outer) {
    return [=](float x, float y) {
        // The distance as a fraction of r, clamped; r of zero or less divides by 1 instead.
        float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r > 0 ? r : 1);
        return mix(inner, outer, clamp01(d));
    };
}

// Distances are in pixels, negative inside; Canvas::shape turns them into coverage.
Sdf sd_circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r; };
}

Sdf sd_ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) {
        float nx = (x - cx) / rx, ny = (y - cy) / ry;
        float k = std::sqrt(nx * nx + ny * ny);
        // At the centre the gradient vanishes, so the smaller radius stands in for the depth.
        if (k < 1e-6f) return -std::min(rx, ry);
        // First-order distance estimate, good enough for antialiasing.
        float gx = nx / (rx * k), gy = ny / (ry * k);
        float g = std::sqrt(gx * gx + gy * gy);
        return (k - 1) / g;
    };
}

// q is how far the point lies past the rectangle shrunk by the radius; outside that it is the
// corner distance, inside the larger negative axis distance. Worked: square 0–10, radius 2, point
// (5, 5): qx = qy = -3, result -3 − 2 = -5, the distance to the nearest side.
Sdf sd_round_rect(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    return [=](float x, float y) {
        float qx = std::fabs(x - cx) - hx + radius;
        float qy = std::fabs(y - cy) - hy + radius;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

// The points are copied into the closure; the magnitude is the distance to the nearest edge and
// the sign comes from a crossing count.
Sdf sd_polygon(const std::vector<Vec2>& pts) {
    std::vector<Vec2> v = pts;
    return [v](float x, float y) {
        size_t n = v.size();
        float d = 1e30f;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
            float wx = x - v[i].x, wy = y - v[i].y;
            float l2 = ex * ex + ey * ey;
            float t = l2 > 0 ? clamp01((wx * ex + wy * ey) / l2) : 0;
            float bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            // An edge counts as a crossing when it spans the point's row and the point lies on one
            // side of it, c3 being checked against the edge's direction; each crossing flips
            // inside, so the even-odd rule applies and overlapping loops cancel.
            bool c1 = y >= v[i].y, c2 = y < v[j].y, c3 = ex * wy > ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) inside = !inside;
        }
        float s = std::sqrt(d);
        return inside ? -s : s;
    };
}

// A capsule: distance to the nearest point of the segment less half the width; a zero-length
// segment gives a circle at its start.
Sdf sd_segment(float x0, float y0, float x1, float y1, float half_width) {
    return [=](float x, float y) {
        float px = x - x0, py = y - y0, bx = x1 - x0, by = y1 - y0;
        float l2 = bx * bx + by * by;
        float h = l2 > 0 ? clamp01((px * bx + py * by) / l2) : 0;
        float dx = px - bx * h, dy = py - by * h;
        return std::sqrt(dx * dx + dy * dy) - half_width;
    };
}

// A band half_width wide on either side of the circle of radius r.
Sdf sd_ring(float cx, float cy, float r, float half_width) {
    return [=](float x, float y) {
        return std::fabs(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r) - half_width;
    };
}

Sdf sd_union(Sdf a, Sdf b) {
    // min keeps the nearer shape, so inside either counts as inside.
    return [a, b](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Sdf sd_subtract(Sdf a, Sdf b) {
    // Negating b swaps its inside and outside, so max keeps only the part of a outside b.
    return [a, b](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Sdf sd_intersect(Sdf a, Sdf b) {
    return [a, b](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

// 2 × points vertices alternating outer and inner radius, 180 / points degrees apart, the first
// outer one at rot_deg; rows grow downward, so positive angles turn clockwise on the image.
// Worked: 5 points give 10 vertices 36° apart.
std::vector<Vec2> star_points(float cx, float cy, float outer, float inner, int points, float rot_deg) {
    std::vector<Vec2> v;
    for (int i = 0; i < points * 2; ++i) {
        float ang = (rot_deg + i * 180.0f / points) * 3.14159265f / 180.0f;
        float r = (i % 2 == 0) ? outer : inner;
        v.push_back(Vec2{cx + std::cos(ang) * r, cy + std::sin(ang) * r});
    }
    return v;
}

// Mixes bits so neighbouring inputs give unrelated outputs; the same input always gives the same
// output, which keeps generated images repeatable.
unsigned hash_u(unsigned x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

static float lattice(int x, int y, int seed) {
    unsigned h = hash_u(static_cast<unsigned>(x) * 73856093U ^ static_cast<unsigned>(y) * 19349663U ^
                        static_cast<unsigned>(seed) * 83492791U);
    // The low 24 bits over their maximum: a value from 0 to 1 per grid point and seed.
    return (h & 0xFFFFFF) / float(0xFFFFFF);
}

float noise2(float x, float y, int seed) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // Smoothstep weights make the slope zero at grid lines; fx 0.5 gives 0.25 × 2 = 0.5. The
    // result blends four corner values, so it stays within 0–1.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
    float c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Each octave samples at 2.03 times the frequency with half the amplitude and its own seed;
// dividing by the summed amplitudes keeps the result within 0–1. Worked: three octaves weigh 0.5,
// 0.25 and 0.125, divided by 0.875.
float fbm(float x, float y, int seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += noise2(x, y, seed + i * 17) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Pixels start transparent black, row-major, at index y × w + x.
Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0}) {}

void Canvas::clear(const Rgba& c) {
    Rgba p{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    std::fill(px_.begin(), px_.end(), p);
}

// Source-over: the straight-alpha colour, its alpha scaled by cover, onto the premultiplied
// destination; pixels off the canvas are ignored. Worked: opaque red at cover 0.5 on a clear pixel
// stores r 0.5, a 0.5, which get reads back as r 1, a 0.5.
void Canvas::blend_pixel(int x, int y, const Rgba& c, float cover) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float a = clamp01(c.a * cover);
    if (a <= 0) return;
    Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    d.a = a + d.a * (1 - a);
}

Rgba Canvas::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return Rgba{0, 0, 0, 0};
    const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
    // Nearly clear pixels read as transparent black instead of dividing by a tiny alpha.
    if (p.a <= 1e-6f) return Rgba{0, 0, 0, 0};
    return Rgba{p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

void Canvas::set(int x, int y, const Rgba& c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    // Replaces the pixel without blending.
    px_[static_cast<size_t>(y) * w_ + x] = Rgba{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

void Canvas::fill(const Paint& p) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) blend_pixel(x, y, p(x + 0.5f, y + 0.5f), 1.0f);
}

void Canvas::shape(const Sdf& sdf, const Paint& p, float bx0, float by0, float bx1, float by1) {
    // The box is widened a pixel each side for the antialiasing band, then clipped to the canvas.
    int x0 = std::max(0, static_cast<int>(std::floor(bx0)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(by0)) - 1);
    int x1 = std::min(w_, static_cast<int>(std::ceil(bx1)) + 1);
    int y1 = std::min(h_, static_cast<int>(std::ceil(by1)) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            // Distance 0 at the pixel centre gives cover 0.5, -0.5 or deeper gives 1, 0.5 or
            // further out gives 0.
            float cover = clamp01(0.5f - sdf(fx, fy));
            if (cover > 0) blend_pixel(x, y, p(fx, fy), cover);
        }
}

void Canvas::shape(const Sdf& sdf, const Paint& p) { shape(sdf, p, 0, 0, float(w_), float(h_)); }

void Canvas::stroke(const Sdf& sdf, float width, const Paint& p) {
    float hw = width / 2;
    // |d| − hw is a band of the given width centred on the outline.
    shape([sdf, hw](float x, float y) { return std::fabs(sdf(x, y)) - hw; }, p);
}

// f sees the straight-alpha colour from get, and its result replaces the pixel through set.
void Canvas::each(const std::function<Rgba(int, int, const Rgba&)>& f) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) set(x, y, f(x, y, get(x, y)));
}

// Bilinear sampling on premultiplied pixels, so clear neighbours add no colour; the half-pixel
// shift puts texel centres on whole coordinates, and samples off the source are transparent.
static Rgba sample_premul(const std::vector<Rgba>& px, int w, int h, float x, float y) {
    x -= 0.5f;
    y -= 0.5f;
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    auto at = [&](int ax, int ay) {
        if (ax < 0 || ay < 0 || ax >= w || ay >= h) return Rgba{0, 0, 0, 0};
        return px[static_cast<size_t>(ay) * w + ax];
    };
    Rgba a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
    Rgba top = mix(a, b, fx), bot = mix(c, d, fx);
    return mix(top, bot, fy);
}

void Canvas::draw_region(const Canvas& src, int sx, int sy, int sw, int sh, float dx, float dy, float dw, float dh,
                         float alpha) {
    int x0 = std::max(0, static_cast<int>(std::floor(dx)));
    int y0 = std::max(0, static_cast<int>(std::floor(dy)));
    int x1 = std::min(w_, static_cast<int>(std::ceil(dx + dw)));
    int y1 = std::min(h_, static_cast<int>(std::ceil(dy + dh)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Each destination pixel centre maps back into the source rectangle. Worked: a 32 × 32
            // source drawn at 64 × 64 from (0, 0) sends pixel 10 to 10.5 / 64 × 32 = 5.25.
            float u = sx + (x + 0.5f - dx) / dw * sw;
            float v = sy + (y + 0.5f - dy) / dh * sh;
            if (u < sx || v < sy || u > sx + sw || v > sy + sh) continue;
            Rgba s = sample_premul(src.px_, src.w_, src.h_, u, v);
            float a = s.a * alpha;
            if (a <= 0) continue;
            Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
            // The sample is premultiplied, so its colour is scaled by alpha only, not again by its
            // own alpha.
            d.r = s.r * alpha + d.r * (1 - a);
            d.g = s.g * alpha + d.g * (1 - a);
            d.b = s.b * alpha + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        }
}

void Canvas::draw(const Canvas& src, float x, float y, float s, float alpha) {
    draw_region(src, 0, 0, src.w_, src.h_, x, y, src.w_ * s, src.h_ * s, alpha);
}

void Canvas::rotate_draw(const Canvas& src, float cx, float cy, float angle, float scale, float alpha) {
    float c = std::cos(angle), s = std::sin(angle);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // Each pixel is rotated back by angle about (cx, cy) and divided by scale, relative to
            // the source's centre, so that centre lands at (cx, cy); the one-pixel margin lets
            // bilinear edges fade out.
            float rx = x + 0.5f - cx, ry = y + 0.5f - cy;
            float u = (c * rx + s * ry) / scale + src.w_ / 2.0f;
            float v = (-s * rx + c * ry) / scale + src.h_ / 2.0f;
            if (u < -1 || v < -1 || u > src.w_ + 1 || v > src.h_ + 1) continue;
            Rgba p = sample_premul(src.px_, src.w_, src.h_, u, v);
            float a = p.a * alpha;
            if (a <= 0) continue;
            Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
            d.r = p.r * alpha + d.r * (1 - a);
            d.g = p.g * alpha + d.g * (1 - a);
            d.b = p.b * alpha + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        }
}

// A separable box blur of 2 × radius + 1 samples, horizontal into tmp then vertical back; samples
// off the canvas count as transparent in the average, so edges fade. Worked: radius 2 averages 5
// pixels per pass.
void Canvas::blur(int radius) {
    if (radius <= 0) return;
    std::vector<Rgba> tmp(px_.size());
    auto pass = [&](const std::vector<Rgba>& in, std::vector<Rgba>& out, bool horizontal) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                Rgba acc{0, 0, 0, 0};
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = horizontal ? x + k : x, yy = horizontal ? y : y + k;
                    if (xx < 0 || yy < 0 || xx >= w_ || yy >= h_) { ++n; continue; }
                    const Rgba& p = in[static_cast<size_t>(yy) * w_ + xx];
                    acc.r += p.r; acc.g += p.g; acc.b += p.b; acc.a += p.a;
                    ++n;
                }
                out[static_cast<size_t>(y) * w_ + x] = Rgba{acc.r / n, acc.g / n, acc.b / n, acc.a / n};
            }
    };
    pass(px_, tmp, true);
    pass(tmp, px_, false);
}

void Canvas::glow(float radius, const Rgba& colour) {
    Canvas halo(w_, h_);
    // The halo is the alpha mask tinted with colour, premultiplied; two box blurs give a softer,
    // tent-shaped falloff. The radius is truncated, so below 1 nothing blurs.
    for (size_t i = 0; i < px_.size(); ++i) {
        float a = px_[i].a;
        halo.px_[i] = Rgba{colour.r * a * colour.a, colour.g * a * colour.a, colour.b * a * colour.a, a * colour.a};
    }
    halo.blur(static_cast<int>(radius));
    halo.blur(static_cast<int>(radius));
    // Existing pixels go over the halo.
    for (size_t i = 0; i < px_.size(); ++i) {
        Rgba& d = px_[i];
        const Rgba& h = halo.px_[i];
        d = Rgba{d.r + h.r * (1 - d.a), d.g + h.g * (1 - d.a), d.b + h.b * (1 - d.a), d.a + h.a * (1 - d.a)};
    }
}

static SDL_Surface* render_text(const std::string& s, int size, bool latin, int outline) {
    TTF_Font* f = font_for(size, latin);
    if (!f) return nullptr;
    // The outline is set on the shared cached font and reset right after, so later renders of it
    // are plain; white text leaves only alpha to read, which ARGB8888 keeps in the top byte.
    TTF_SetFontOutline(f, outline);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), white);
    TTF_SetFontOutline(f, 0);
    if (!surf) return nullptr;
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surf);
    return conv;
}

void Canvas::text_size(const std::string& utf8, int size, bool latin_bold, int* w, int* h) {
    TTF_Font* f = font_for(size, latin_bold);
    *w = 0;
    *h = 0;
    if (f) TTF_SizeUTF8(f, utf8.c_str(), w, h);
}

int Canvas::text(const std::string& utf8, float x, float y, int size, const Paint& p, int outline,
                 const Rgba& outline_colour, bool latin_bold) {
    int width = 0;
    // The outline is drawn first so the glyphs sit over it, shifted up-left by the outline width
    // to line up with them.
    if (outline > 0) {
        SDL_Surface* o = render_text(utf8, size, latin_bold, outline);
        if (o) {
            SDL_LockSurface(o);
            for (int yy = 0; yy < o->h; ++yy) {
                const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(o->pixels) + yy * o->pitch);
                for (int xx = 0; xx < o->w; ++xx) {
                    float a = ((row[xx] >> 24) & 0xFF) / 255.0f;
                    if (a > 0) blend_pixel(static_cast<int>(x) + xx - outline, static_cast<int>(y) + yy - outline,
                                           outline_colour, a);
                }
            }
            SDL_UnlockSurface(o);
            SDL_FreeSurface(o);
        }
    }
    SDL_Surface* t = render_text(utf8, size, latin_bold, 0);
    if (!t) return 0;
    width = t->w;
    SDL_LockSurface(t);
    for (int yy = 0; yy < t->h; ++yy) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(t->pixels) + yy * t->pitch);
        for (int xx = 0; xx < t->w; ++xx) {
            float a = ((row[xx] >> 24) & 0xFF) / 255.0f;
            if (a > 0) {
                // Paint is sampled at canvas positions, so a gradient spans the canvas rather than
                // the glyph.
                float px = x + xx + 0.5f, py = y + yy + 0.5f;
                blend_pixel(static_cast<int>(x) + xx, static_cast<int>(y) + yy, p(px, py), a);
            }
        }
    }
    SDL_UnlockSurface(t);
    SDL_FreeSurface(t);
    // The plain text's width in pixels; 0 when the font is missing.
    return width;
}

// Premultiplied floats to 8-bit straight ARGB; opaque output keeps the premultiplied colour, which
// is the colour over black, otherwise colour is divided by alpha and clear pixels become
// transparent black.
static SDL_Surface* to_surface(const std::vector<Rgba>& px, int w, int h, bool opaque) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const Rgba& p = px[static_cast<size_t>(y) * w + x];
            float a = clamp01(p.a);
            float r, g, b;
            if (opaque) {  // flatten on black
                r = p.r; g = p.g; b = p.b; a = 1;
            } else if (a > 1e-6f) {
                r = p.r / a; g = p.g / a; b = p.b / a;
            } else {
                r = g = b = 0;
            }
            auto q = [](float v) { return static_cast<Uint32>(std::lround(clamp01(v) * 255.0f)); };
            row[x] = (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

bool Canvas::save_png(const std::string& path) const {
    SDL_Surface* s = to_surface(px_, w_, h_, false);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "datagen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

bool Canvas::save_jpg(const std::string& path, int quality) const {
    SDL_Surface* s = to_surface(px_, w_, h_, true);
    if (!s) return false;
    // JPEG holds no alpha, so the black-flattened surface is converted to RGB24 first.
    SDL_Surface* rgb24 = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(s);
    if (!rgb24) return false;
    bool ok = IMG_SaveJPG(rgb24, path.c_str(), quality) == 0;
    if (!ok) std::fprintf(stderr, "datagen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    SDL_FreeSurface(rgb24);
    return ok;
}
