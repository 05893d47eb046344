// Every picture of the game, drawn from code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <SDL_image.h>

#include "canvas.h"
#include "datagen.h"

namespace {

const float kPi = 3.14159265f;

// Set by generate_pictures before any drawing; save() joins it with each relative path.
std::string g_root;  // the data folder
// Counts failed folder creations, failed writes, failed read-backs and rejected face names;
// generate_pictures resets it to zero and returns it.
int g_failures = 0;

// Chooses the encoder from the extension: names ending in ".jpg" (lower case only) go to JPEG at
// quality 92, and all others go to PNG. Each call adds at most one failure and stops at the first
// failed step, so a file whose folder cannot be made is never written or read back.
void save(const Canvas& c, const std::string& rel) {
    std::string path = g_root + "/" + rel;
    if (!make_parent_dirs(path)) { ++g_failures; return; }
    // The size check keeps rel.size() - 4 from wrapping round for short names, which would make
    // compare throw; a name that is exactly ".jpg" goes to PNG.
    bool ok = rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".jpg") == 0 ? c.save_jpg(path, 92) : c.save_png(path);
    if (!ok) {
        ++g_failures;
        return;
    }
    // Read it back the way the game will, to be sure it decodes whole.
    SDL_Surface* back = IMG_Load(path.c_str());
    // Decoding the file again with IMG_Load and comparing its size to the canvas catches an
    // unreadable or wrongly sized file; when the load itself fails, the message carries
    // IMG_GetError.
    if (!back || back->w != c.w() || back->h != c.h()) {
        std::fprintf(stderr, "datagen: %s does not read back: %s\n", path.c_str(), back ? "wrong size" : IMG_GetError());
        ++g_failures;
    }
    if (back) SDL_FreeSurface(back);
}

// Box-filter reduction, used to draw small sprites at a larger scale first.
Canvas downsample(const Canvas& src, int factor) {
    // Integer division drops any leftover rows or columns: a 290-wide source at factor 4 gives 72
    // columns and ignores the last two. Every caller here passes sizes that divide exactly.
    Canvas out(src.w() / factor, src.h() / factor);
    for (int y = 0; y < out.h(); ++y)
        for (int x = 0; x < out.w(); ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i) {
                    // Each colour channel is weighted by its sample's alpha and later divided by
                    // the alpha sum, so transparent samples add no colour, while alpha itself is
                    // the plain mean. At factor 4, eight opaque red samples and eight fully
                    // transparent ones give pure red at alpha 8/16 = 0.5, not a darkened red.
                    Rgba p = src.get(x * factor + i, y * factor + j);
                    r += p.r * p.a; g += p.g * p.a; b += p.b * p.a; a += p.a;
                }
            float n = float(factor * factor);
            // A block with no coverage is not set and keeps what the new canvas was constructed
            // with; the test also avoids a division by zero.
            if (a > 0) out.set(x, y, Rgba{r / a, g / a, b / a, a / n});
        }
    return out;
}

// Zero-pads to three digits, so 7 becomes "007"; values of 1000 or more print in full, such as
// "1234".
std::string num3(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return buf;
}

// ---------------------------------------------------------------- themes

struct Theme {
    const char* name;
    // Ends of the vertical sky gradient in world_picture.
    Rgba sky_top, sky_bottom;
    // The three hill layers of world_picture, drawn back to front in this order.
    Rgba far_hill, near_hill, ground;
    Rgba accent;
    // Base colour of cell_panel, which also derives its centre mark from it.
    Rgba panel;
};

// Indexed by world number 0 to 5. world_picture and cell_panel switch on the same index for their
// theme-specific details and name their files num3(w + 1), so the order here fixes which theme
// becomes 001.jpg, 002.jpg and so on.
const Theme kThemes[6] = {
    {"meadow", rgb(96, 170, 240), rgb(200, 232, 255), rgb(120, 180, 150), rgb(88, 168, 80), rgb(64, 132, 56),
     rgb(255, 220, 90), rgb(120, 176, 84)},
    {"cave", rgb(28, 18, 52), rgb(70, 48, 110), rgb(64, 50, 96), rgb(46, 36, 74), rgb(30, 24, 50),
     rgb(110, 240, 230), rgb(104, 90, 140)},
    {"dunes", rgb(250, 140, 70), rgb(255, 214, 150), rgb(214, 150, 90), rgb(232, 180, 110), rgb(210, 156, 90),
     rgb(255, 250, 200), rgb(214, 170, 108)},
    {"ice", rgb(120, 170, 230), rgb(226, 244, 255), rgb(180, 210, 240), rgb(214, 236, 250), rgb(240, 250, 255),
     rgb(140, 230, 255), rgb(150, 196, 232)},
    {"volcano", rgb(40, 10, 16), rgb(170, 50, 30), rgb(80, 30, 30), rgb(52, 24, 24), rgb(36, 18, 18),
     rgb(255, 140, 40), rgb(140, 70, 58)},
    {"starsea", rgb(6, 8, 40), rgb(40, 40, 120), rgb(40, 44, 110), rgb(26, 30, 80), rgb(16, 18, 56),
     rgb(255, 230, 120), rgb(70, 72, 150)},
};

// ---------------------------------------------------------------- small pieces

void draw_star(Canvas& c, float cx, float cy, float r, const Rgba& col, float inner = 0.45f) {
    // The box spans r on each side of the centre, the outer radius passed to star_points; inner
    // sets the inner radius as a fraction of r.
    c.shape(sd_polygon(star_points(cx, cy, r, r * inner, 5)), solid(col), cx - r, cy - r, cx + r, cy + r);
}

void draw_sparkle(Canvas& c, float cx, float cy, float r, const Rgba& col) {
    // Four points with an inner radius of 0.18 r give long, thin rays; the box is the same square
    // as draw_star's.
    c.shape(sd_polygon(star_points(cx, cy, r, r * 0.18f, 4, -90)), solid(col), cx - r, cy - r, cx + r, cy + r);
}

// A shiny round blob highlight.
void highlight(Canvas& c, float cx, float cy, float rx, float ry, float alpha = 0.55f) {
    // The box is exactly the ellipse's bounds; alpha sets how strongly the white shows.
    c.shape(sd_ellipse(cx, cy, rx, ry), solid(Rgba{1, 1, 1, alpha}), cx - rx, cy - ry, cx + rx, cy + ry);
}

// ---------------------------------------------------------------- window skins

void window_skin(const std::string& rel, const Rgba& outer, const Rgba& band, const Rgba& inner_line) {
    // The band between the outer rounded rect and the inner one at 6..42 is filled with a gradient
    // that is lighter at the top-left, and the square inside stays untouched. The outer edge, a
    // line along the band's inner edge and a faint white line through the middle of the band are
    // then stroked over the fill, and a gem is set on each corner.
    Canvas c(48, 48);
    auto frame = sd_round_rect(0.5f, 0.5f, 47.5f, 47.5f, 7);
    c.shape(sd_subtract(frame, sd_round_rect(6, 6, 42, 42, 3)), linear(0, 0, shade(band, 1.25f), 48, 48, band));
    c.stroke(frame, 1.4f, solid(outer));
    c.stroke(sd_round_rect(5.5f, 5.5f, 42.5f, 42.5f, 3), 1.2f, solid(inner_line));
    c.stroke(sd_round_rect(2.5f, 2.5f, 45.5f, 45.5f, 5), 0.8f, solid(Rgba{1, 1, 1, 0.35f}));
    // small gems on the corners
    for (int k = 0; k < 4; ++k) {
        // k picks the corner from its two bits: 0 is top-left, 1 top-right, 2 bottom-left and 3
        // bottom-right. The values 3.5 and 44.5 sit the same distance from the two edges of the
        // 48-pixel canvas.
        float cx = (k % 2) ? 44.5f : 3.5f, cy = (k / 2) ? 44.5f : 3.5f;
        c.shape(sd_circle(cx, cy, 2.2f), solid(shade(inner_line, 1.3f)), cx - 3, cy - 3, cx + 3, cy + 3);
    }
    save(c, rel);
}

// ---------------------------------------------------------------- world pictures

float ridge(float x, int seed, float scale) { return fbm(x * scale, 0.5f, seed, 5); }

// Builds an 800 x 300 world backdrop in layers, each drawn over the last: the sky gradient,
// theme-specific sky details, the volcano for world 4, three hill layers, sixteen foreground
// props, then a lake or sea for worlds 3 and 5. seed = 1000 + w * 77 gives each world its own hash
// stream (1154 for world 2), so the scatter is the same for a world on every run.
void world_picture(int w) {
    const Theme& t = kThemes[w];
    const int W = 800, H = 300;
    Canvas c(W, H);
    // The gradient's end point is at y = 225, three quarters of the height.
    c.fill(linear(0, 0, t.sky_top, 0, H * 0.75f, t.sky_bottom));
    unsigned seed = 1000 + w * 77;
    // sky details
    if (w == 1 || w == 4 || w == 5) {  // stars / embers / crystals glints
        for (int i = 0; i < 140; ++i) {
            // Three hash values per star: x = (h % 8000) / 10 covers 0 to 799.9 in tenths, y
            // covers 0 to 199.9, and the radius runs from 0.6 to 0.6 + 99/60 = 2.25. The ±3 box
            // around each centre holds even the largest radius with room for its soft edge.
            float x = (hash_u(seed + i * 3) % 8000) / 10.0f, y = (hash_u(seed + i * 3 + 1) % 2000) / 10.0f;
            float r = 0.6f + (hash_u(seed + i * 3 + 2) % 100) / 60.0f;
            Rgba col = w == 4 ? rgb(255, 170, 90, 200) : rgb(255, 255, 230, 230);
            c.shape(sd_circle(x, y, r), solid(col), x - 3, y - 3, x + 3, y + 3);
        }
        if (w == 5) {
            for (int i = 0; i < 14; ++i) {
                // Glints scatter over x 0..799 and y 10..169, and their radius cycles through 5,
                // 7, 9 and 11 with i.
                float x = (hash_u(seed + 500 + i) % 800), y = (hash_u(seed + 600 + i) % 160) + 10;
                draw_sparkle(c, x, y, 5 + (i % 4) * 2.0f, rgb(255, 240, 180, 240));
            }
            // a soft milky way band
            c.each([&](int x, int y, const Rgba& old) {
                // d is the vertical distance from the line y = 40 + 0.12 x, measured in units of
                // 60 px, so the band fades out 60 px above and below the line and noise breaks it
                // up; the mix never exceeds one half. At x = 500 the line is at y = 100, so a
                // pixel at y = 130 has d = 0.5 and k = 0.25 times the noise.
                float d = std::fabs((y - 40) - x * 0.12f) / 60.0f;
                float k = std::max(0.0f, 1 - d) * fbm(x * 0.02f, y * 0.02f, 9, 4) * 0.5f;
                return mix(old, rgb(200, 190, 255), k);
            });
        }
    }
    if (w == 0 || w == 2 || w == 3) {  // sun and clouds
        // The dunes sun sits lower (y 92) and is warmer than the sun of worlds 0 and 3.
        float sx = w == 2 ? 600.0f : 660.0f, sy = w == 2 ? 92.0f : 60.0f;
        Rgba sun = w == 2 ? rgb(255, 236, 160) : rgb(255, 250, 210);
        // The sun gets its own canvas because glow() adds a halo behind all existing alpha on the
        // canvas it runs on; run on c, it would halo the whole sky. The finished layer is then
        // drawn over c at the origin.
        Canvas halo(W, H);
        halo.shape(sd_circle(sx, sy, 34), solid(sun));
        halo.glow(14, with_alpha(sun, 0.9f));
        c.draw(halo, 0, 0);
        c.each([&](int x, int y, const Rgba& old) {
            // The noise is stretched sideways (0.008 in x against 0.03 in y) to give long, flat
            // clouds. Only noise above 0.55 shows, tripled, and it fades linearly to nothing at y
            // = 200; the clamp removes the negative values below that. For example, n = 0.75 at y
            // = 50 gives k = 0.6 × 0.75 = 0.45, and the cap keeps clouds at most 85% opaque.
            float n = fbm(x * 0.008f, y * 0.03f, seed + 5, 5);
            float k = std::max(0.0f, (n - 0.55f) * 3.0f) * (1 - y / 200.0f);
            return mix(old, w == 2 ? rgb(255, 226, 200) : rgb(255, 255, 255), std::min(0.85f, std::max(0.0f, k)));
        });
    }
    if (w == 4) {  // volcano cone with a glowing crater
        // The cone's base corners lie on the bottom edge at y = 300, and its flat top at y = 56 is
        // covered by the crater ellipse drawn next.
        c.shape(sd_polygon({{250, 300}, {420, 56}, {510, 56}, {690, 300}}),
                linear(0, 56, rgb(100, 44, 38), 0, 300, rgb(40, 16, 16)));
        c.shape(sd_ellipse(465, 58, 46, 9), solid(rgb(255, 170, 60)));
        Canvas lava(W, H);
        // Three streams leave the crater at x 445, 465 and 485, and each runs down in 30 segments
        // of 6 px, ending at y = 240. Each segment starts where the previous one ended (px, py),
        // so a stream is one unbroken chain. The sine adds a ±7 px wobble, and (i - 1) × k × 2.6
        // fans the outer streams away from the middle one, by 78 px at the last segment.
        for (int i = 0; i < 3; ++i) {
            float px = 445 + i * 20.0f, py = 60;
            for (int k = 1; k <= 30; ++k) {
                float y = 60 + k * 6.0f;
                float x = 445 + i * 20.0f + std::sin(k * 0.35f + i * 2.0f) * 7 + (i - 1) * k * 2.6f;
                // The half width narrows from 3.33 to 1.3 px and the green channel drops from 157
                // to 70 as the stream descends; the box covers both ends of the segment with 6 px
                // to spare.
                lava.shape(sd_segment(px, py, x, y, 3.4f - k * 0.07f), solid(rgb(255, 160 - k * 3, 40)),
                           std::min(px, x) - 6, py - 6, std::max(px, x) + 6, y + 6);
                px = x;
                py = y;
            }
        }
        // Lava and smoke use their own canvases so that glow and blur act on them alone before
        // they are drawn over the cone.
        lava.glow(5, rgb(255, 90, 20, 200));
        c.draw(lava, 0, 0);
        Canvas smoke(W, H);
        // Six puffs step 16 px right and 8 px up while growing from radius 14 to 34, so the smoke
        // trails off to the upper right.
        for (int k = 0; k < 6; ++k)
            smoke.shape(sd_circle(470 + k * 16.0f, 40 - k * 8.0f, 14 + k * 4.0f), solid(rgb(90, 70, 70, 110)));
        smoke.blur(3);
        c.draw(smoke, 0, 0);
    }
    // hills in three layers
    for (int layer = 0; layer < 3; ++layer) {
        // Layer 0 is the farthest. Each nearer layer sits 45 px lower, with a smaller swing (70,
        // 52, 34 px) and a higher noise frequency, and is drawn later so it covers the one behind.
        // For world 4 every base drops by a further 50 px.
        Rgba col = layer == 0 ? t.far_hill : (layer == 1 ? t.near_hill : t.ground);
        float base = 150 + layer * 45.0f + (w == 4 ? 50 : 0), amp = 70 - layer * 18.0f;
        float scale = 0.004f + layer * 0.003f;
        for (int x = 0; x < W; ++x) {
            // fbm lies in 0..1, so the ridge stays between base - amp and base; for layer 1 of
            // world 0, a noise of 0.5 gives top = 195 - 26 = 169. The dunes add a ±20 px sine
            // swell on top.
            float top = base - amp * ridge(float(x), seed + layer * 31, scale) + (w == 2 ? 20 * std::sin(x * 0.01f + layer) : 0);
            // A triangle wave adds peaks to the far layer of world 3. fmod(x × 0.01, 2) repeats
            // every 200 px, and the expression is positive only where that value is within 0.5 of
            // 1, so 40 px spikes rise over x 50..150, 250..350 and so on, peaking at x = 100, 300
            // and onward.
            if (w == 3 && layer == 0) top -= 40 * std::max(0.0f, 1 - std::fabs(std::fmod(x * 0.01f, 2.0f) - 1) * 2);
            // Each column is filled from its ridge down to the bottom edge; the clamp handles
            // ridges above the canvas.
            for (int y = std::max(0, int(top)); y < H; ++y) {
                // The colour darkens with depth below the ridge, from full shade at the ridge to
                // the 0.6 floor, which is reached 160 px down.
                float shadeK = 1.0f - (y - top) / 400.0f;
                // Only the ridge row is partly covered, by one minus the fractional part of top,
                // which antialiases the skyline: top = 169.3 gives row 169 a cover of 0.7.
                c.blend_pixel(x, y, shade(col, std::max(0.6f, shadeK)), y == int(top) ? 1 - (top - int(top)) : 1);
            }
        }
    }
    // foreground props
    for (int i = 0; i < 16; ++i) {
        // Props are placed by hash over x 20..779 and y 250..294, with a scale s from 0.6 to about
        // 1.42. The switch below picks a prop style per world in kThemes' order.
        float x = 20 + (hash_u(seed + 900 + i) % 760);
        float y = 250 + (hash_u(seed + 950 + i) % 45);
        float s = 0.6f + (hash_u(seed + 990 + i) % 50) / 60.0f;
        switch (w) {
        case 0: {  // flowers and grass
            c.shape(sd_segment(x, y, x, y - 12 * s, 1.2f), solid(rgb(40, 110, 40)));
            // Flower hues hash i + 3 rather than the world seed. Five petals sit 72 degrees apart
            // around the stem top, and the yellow centre is drawn last.
            Rgba fl = hsv(float(hash_u(i + 3) % 360), 0.5f, 1.0f);
            for (int p = 0; p < 5; ++p) {
                float a = p * 2 * kPi / 5;
                c.shape(sd_circle(x + std::cos(a) * 3 * s, y - 12 * s + std::sin(a) * 3 * s, 2.4f * s), solid(fl));
            }
            c.shape(sd_circle(x, y - 12 * s, 1.8f * s), solid(rgb(255, 220, 80)));
            break;
        }
        case 1: {  // crystals
            // Crystal hues cycle through 170, 210 and 250 degrees. Each crystal is a five-point
            // spire of height 30 s, with a gradient that brightens toward its tip.
            Rgba cr = hsv(170 + (i % 3) * 40.0f, 0.55f, 1.0f, 0.9f);
            float h = 30 * s;
            c.shape(sd_polygon({{x - 6 * s, y}, {x - 4 * s, y - h * 0.7f}, {x, y - h}, {x + 4 * s, y - h * 0.7f}, {x + 6 * s, y}}),
                    linear(x - 6, y, cr, x + 6, y - h, shade(cr, 1.5f)));
            break;
        }
        case 2: {  // cactus
            // A trunk and two arms at different heights, all rounded rects in one green.
            c.shape(sd_round_rect(x - 4 * s, y - 28 * s, x + 4 * s, y, 4 * s), solid(rgb(70, 140, 70)));
            c.shape(sd_round_rect(x - 12 * s, y - 20 * s, x - 6 * s, y - 10 * s, 3 * s), solid(rgb(70, 140, 70)));
            c.shape(sd_round_rect(x + 6 * s, y - 24 * s, x + 12 * s, y - 14 * s, 3 * s), solid(rgb(70, 140, 70)));
            break;
        }
        case 3: {  // ice spikes
            float h = 34 * s;
            c.shape(sd_polygon({{x - 7 * s, y}, {x, y - h}, {x + 7 * s, y}}),
                    linear(x - 7, y, rgb(170, 220, 255), x + 7, y - h, rgb(255, 255, 255)));
            break;
        }
        case 4: {  // lava rocks
            c.shape(sd_ellipse(x, y, 12 * s, 7 * s), solid(rgb(50, 24, 24)));
            c.shape(sd_segment(x - 6 * s, y - 1, x + 5 * s, y + 2, 1.0f), solid(rgb(255, 120, 40)));
            break;
        }
        default: {  // stardust heaps
            // Stardust heaps are single stars lifted 6 s above the hashed point.
            draw_star(c, x, y - 6 * s, 7 * s, rgb(255, 230, 120));
            break;
        }
        }
    }
    if (w == 3) {  // frozen lake
        // The lake ellipse reaches from x 140 to 660 and runs past the bottom edge; a white
        // segment across it gives a glint.
        c.shape(sd_ellipse(400, 288, 260, 22), linear(0, 266, rgb(190, 230, 255), 0, 300, rgb(120, 180, 230)));
        c.shape(sd_segment(250, 284, 420, 280, 1.2f), solid(rgb(255, 255, 255, 200)));
    }
    if (w == 5) {  // the sea of stars
        // The band runs from -10 to 810 and down to 320, past three canvas edges, so only its top
        // edge at y = 262 shows and no soft edge appears at the sides. Its 60 specks use the fixed
        // seeds 7000 and 7100 rather than the world seed.
        c.shape(sd_round_rect(-10, 262, 810, 320, 0), linear(0, 262, rgb(40, 50, 140), 0, 300, rgb(12, 14, 60)));
        for (int i = 0; i < 60; ++i) {
            float x = (hash_u(7000 + i) % 800), y = 266 + (hash_u(7100 + i) % 32);
            c.shape(sd_circle(x, y, 1.2f), solid(rgb(255, 240, 160, 220)));
        }
    }
    // World w is written as img/map/num3(w + 1).jpg, so worlds 0..5 become 001.jpg to 006.jpg.
    save(c, "img/map/" + num3(w + 1) + ".jpg");
}

// Closed cell of a world: a bevelled block with a texture.
void cell_panel(int w) {
    // Builds a 64 x 64 bevelled tile. Every pixel takes the theme's panel colour scaled by fbm
    // noise into 0.8..1.25, then a 5-pixel border is lit on its upper-left half and shaded on its
    // lower-right half. A theme mark and a dark outline follow, and the tile is saved as
    // img/panel/num3(w + 1).jpg.
    const Theme& t = kThemes[w];
    const int S = 64;
    Canvas c(S, S);
    c.each([&](int x, int y, const Rgba&) {
        float n = fbm(x * 0.09f, y * 0.09f, 300 + w * 13, 4);
        Rgba base = shade(t.panel, 0.8f + n * 0.45f);
        // edge is the pixel's distance to the nearest side, which is 0 on the outermost ring.
        float edge = std::min(std::min(x, y), std::min(S - 1 - x, S - 1 - y));
        if (edge < 5) {
            // x < 63 - y splits the border along the diagonal from the top-right corner to the
            // bottom-left corner. Lit pixels go from ×1.35 at the rim to ×1.15 at edge 4, and
            // shaded ones from ×0.62 to ×0.82. For example, (2, 30) has edge 2 and 2 < 33, so it
            // is lit by ×1.25.
            bool light = x < S - 1 - y;  // upper-left half of the border
            base = shade(base, light ? 1.35f - edge * 0.05f : 0.62f + edge * 0.05f);
        }
        return base;
    });
    // a theme mark in the middle
    float cx = 32, cy = 32;
    // The mark is a lighter panel colour at 55% alpha, so the texture shows through. The cases
    // follow kThemes' order, and world 4 uses a fixed orange instead.
    Rgba mark = with_alpha(shade(t.panel, 1.3f), 0.55f);
    switch (w) {
    case 0: c.shape(sd_circle(cx - 6, cy + 2, 6), solid(mark)); c.shape(sd_circle(cx + 5, cy - 4, 5), solid(mark)); break;
    case 1: c.shape(sd_polygon({{cx, cy - 12}, {cx + 7, cy}, {cx, cy + 12}, {cx - 7, cy}}), solid(mark)); break;
    case 2: c.shape(sd_segment(cx - 14, cy + 4, cx + 14, cy - 4, 2), solid(mark)); break;
    // Three segments through the centre, at 0, 60 and 120 degrees, make a six-armed mark.
    case 3: for (int k = 0; k < 3; ++k) { float a = k * kPi / 3; c.shape(sd_segment(cx - std::cos(a) * 11, cy - std::sin(a) * 11, cx + std::cos(a) * 11, cy + std::sin(a) * 11, 1.6f), solid(mark)); } break;
    case 4: c.shape(sd_segment(cx - 12, cy - 8, cx + 2, cy + 2, 1.6f), solid(with_alpha(rgb(255, 120, 40), 0.7f))); c.shape(sd_segment(cx + 2, cy + 2, cx + 10, cy + 12, 1.6f), solid(with_alpha(rgb(255, 120, 40), 0.7f))); break;
    default: draw_star(c, cx, cy, 11, mark); break;
    }
    c.stroke(sd_round_rect(0.5f, 0.5f, 63.5f, 63.5f, 2), 1.0f, solid(rgb(0, 0, 0, 140)));
    save(c, "img/panel/" + num3(w + 1) + ".jpg");
}

// ---------------------------------------------------------------- icons (64 x 64)

void icon_potion(Canvas& c, const Rgba& liquid) {
    // Drawn back to front: the neck, the cork, a pale translucent glass body (a circle joined to
    // the neck), the liquid, and then the glass outline and a highlight on top.
    c.shape(sd_round_rect(26, 8, 38, 22, 2), solid(rgb(200, 220, 235)));
    c.shape(sd_round_rect(24, 4, 40, 10, 2), solid(rgb(150, 100, 60)));
    auto body = sd_union(sd_circle(32, 40, 18), sd_round_rect(26, 16, 38, 28, 2));
    c.shape(body, solid(rgb(225, 240, 250, 200)));
    // The liquid is a slightly smaller circle cut at y = 33, so it fills the lower part of the
    // flask and leaves a 2.5 px rim of glass.
    c.shape(sd_intersect(sd_circle(32, 40, 15.5f), sd_round_rect(0, 33, 64, 64, 0)),
            linear(0, 33, shade(liquid, 1.2f), 0, 56, shade(liquid, 0.7f)));
    c.stroke(body, 1.6f, solid(rgb(60, 80, 110)));
    highlight(c, 25, 36, 3.5f, 6);
}

// The wrapper ends come first so that the ball covers their inner tips. The stripes are
// translucent white over the ball, and the outline is stroked after them so it stays crisp.
void icon_candy(Canvas& c) {
    c.shape(sd_polygon({{8, 22}, {20, 32}, {8, 42}}), solid(rgb(255, 200, 230)));
    c.shape(sd_polygon({{56, 22}, {44, 32}, {56, 42}}), solid(rgb(255, 200, 230)));
    c.shape(sd_circle(32, 32, 14), radial(28, 28, 16, rgb(255, 240, 140), rgb(255, 120, 160)));
    // k = -1, 0 and 1 shift three parallel diagonals 8 px apart.
    for (int k = -1; k <= 1; ++k) c.shape(sd_segment(22 + k * 8.0f, 44, 38 + k * 8.0f, 20, 1.6f), solid(rgb(255, 255, 255, 170)));
    c.stroke(sd_circle(32, 32, 14), 1.6f, solid(rgb(150, 60, 90)));
    draw_sparkle(c, 48, 14, 6, rgb(255, 255, 200));
}

void icon_ore(Canvas& c, const Rgba& col, const Rgba& fleck) {
    // The seven-point rock gets a gradient lit from the top-left and a faint white facet. The six
    // diamond flecks come from fixed hash seeds, so they land in the same spots on every run,
    // inside x 18..45 and y 22..47.
    auto rock = sd_polygon({{10, 44}, {16, 22}, {30, 12}, {48, 18}, {56, 38}, {46, 54}, {22, 56}});
    c.shape(rock, linear(10, 12, shade(col, 1.3f), 56, 56, shade(col, 0.65f)));
    c.shape(sd_polygon({{16, 22}, {30, 12}, {34, 28}, {20, 34}}), solid(Rgba{1, 1, 1, 0.18f}));
    for (int i = 0; i < 6; ++i) {
        float x = 18 + (hash_u(i * 7 + 1) % 28), y = 22 + (hash_u(i * 7 + 2) % 26);
        c.shape(sd_polygon({{x, y - 3}, {x + 3, y}, {x, y + 3}, {x - 3, y}}), solid(fleck));
    }
    c.stroke(rock, 1.6f, solid(rgb(40, 36, 40)));
}

void icon_glove(Canvas& c) {
    Rgba leather = rgb(200, 120, 60);
    auto hand = sd_union(sd_round_rect(16, 22, 46, 50, 9), sd_round_rect(18, 48, 44, 58, 3));
    // Four fingers 7.6 px apart extend the palm shape; the outer two (f = 0 and 3) start 5 px
    // lower, and a thick segment adds the thumb. The cuff drawn next covers the wrist part of the
    // union in cream, and the outline is stroked last around the whole hand.
    for (int f = 0; f < 4; ++f) hand = sd_union(hand, sd_round_rect(16 + f * 7.6f, 8 + (f == 0 || f == 3 ? 5 : 0), 23 + f * 7.6f, 30, 3.5f));
    hand = sd_union(hand, sd_segment(44, 36, 54, 26, 4.5f));
    c.shape(hand, linear(16, 8, shade(leather, 1.25f), 46, 58, shade(leather, 0.75f)));
    c.shape(sd_round_rect(18, 48, 44, 58, 3), solid(rgb(240, 220, 150)));
    c.stroke(hand, 1.6f, solid(rgb(80, 40, 20)));
}

void icon_clothes(Canvas& c) {
    auto shirt = sd_polygon({{20, 8}, {44, 8}, {58, 20}, {50, 30}, {44, 24}, {44, 58}, {20, 58}, {20, 24}, {14, 30}, {6, 20}});
    c.shape(shirt, linear(0, 8, rgb(110, 170, 255), 0, 58, rgb(50, 90, 200)));
    c.shape(sd_polygon({{26, 8}, {38, 8}, {32, 18}}), solid(rgb(255, 255, 255)));
    c.shape(sd_segment(20, 44, 44, 44, 2.5f), solid(rgb(255, 220, 100)));
    draw_star(c, 32, 32, 6, rgb(255, 230, 120));
    c.stroke(shirt, 1.6f, solid(rgb(30, 40, 90)));
}

void icon_gem(Canvas& c, const Rgba& col) {
    // The facets are translucent white or black polygons laid over the gradient body, and the
    // sparkle is added last so it crosses the outline.
    auto gem = sd_polygon({{18, 14}, {46, 14}, {58, 28}, {32, 58}, {6, 28}});
    c.shape(gem, linear(6, 14, shade(col, 1.4f), 58, 58, shade(col, 0.6f)));
    c.shape(sd_polygon({{18, 14}, {26, 28}, {6, 28}}), solid(Rgba{1, 1, 1, 0.35f}));
    c.shape(sd_polygon({{26, 28}, {38, 28}, {32, 58}}), solid(Rgba{1, 1, 1, 0.18f}));
    c.shape(sd_polygon({{46, 14}, {58, 28}, {38, 28}}), solid(Rgba{0, 0, 0, 0.15f}));
    // Stroking a segment of half width 0.1 with width 1 keeps points within 0.6 px of the line,
    // which gives a girdle line about 1.2 px wide at y = 28.
    c.stroke(sd_segment(6, 28, 58, 28, 0.1f), 1.0f, solid(Rgba{1, 1, 1, 0.6f}));
    c.stroke(gem, 1.6f, solid(shade(col, 0.35f)));
    draw_sparkle(c, 46, 12, 7, rgb(255, 255, 255));
}

void icon_ring(Canvas& c) {
    // The ring's band spans radii 12 to 20 around (32, 38), and the same shape is stroked for its
    // dark edge; the gem overlaps the top of the band.
    c.shape(sd_ring(32, 38, 16, 4), linear(16, 22, rgb(255, 240, 150), 48, 54, rgb(200, 140, 30)));
    c.stroke(sd_ring(32, 38, 16, 4), 1.2f, solid(rgb(120, 80, 20)));
    auto gem = sd_polygon({{24, 16}, {32, 8}, {40, 16}, {32, 26}});
    c.shape(gem, linear(24, 8, rgb(255, 150, 210), 40, 26, rgb(200, 40, 130)));
    c.stroke(gem, 1.2f, solid(rgb(110, 20, 70)));
    draw_sparkle(c, 44, 8, 6, rgb(255, 255, 255));
}

void icon_leaf(Canvas& c) {
    c.shape(sd_segment(32, 58, 32, 20, 1.8f), solid(rgb(60, 120, 40)));
    for (int k = 0; k < 3; ++k) {
        // Leaves alternate sides going up: k = 0 sits at y 44 on the left, k = 1 at 32 on the
        // right and k = 2 at 20 on the left, each centred 11 px off the stem. The bud on top is
        // drawn last.
        float y = 44 - k * 12.0f;
        float dir = (k % 2) ? 1.0f : -1.0f;
        auto leaf = sd_ellipse(32 + dir * 11, y - 2, 11, 5);
        c.shape(leaf, linear(32, y, rgb(150, 220, 90), 32 + dir * 22, y - 6, rgb(60, 150, 50)));
        c.stroke(leaf, 1.2f, solid(rgb(40, 90, 30)));
    }
    auto top = sd_ellipse(32, 14, 5, 10);
    c.shape(top, solid(rgb(120, 200, 80)));
    c.stroke(top, 1.2f, solid(rgb(40, 90, 30)));
}

void icon_flower(Canvas& c) {
    c.shape(sd_segment(32, 60, 32, 32, 2), solid(rgb(60, 130, 50)));
    c.shape(sd_ellipse(40, 50, 8, 3.5f), solid(rgb(90, 170, 70)));
    for (int p = 0; p < 6; ++p) {
        // Six petals sit 60 degrees apart at radius 11. Each is filled and outlined before the
        // next, so later petals overlap earlier ones, and the centre disc covers their inner ends.
        float a = p * kPi / 3;
        auto petal = sd_circle(32 + std::cos(a) * 11, 24 + std::sin(a) * 11, 8);
        c.shape(petal, radial(32, 24, 20, rgb(255, 240, 250), rgb(250, 110, 170)));
        c.stroke(petal, 1.0f, solid(rgb(160, 50, 100)));
    }
    c.shape(sd_circle(32, 24, 6), radial(30, 22, 7, rgb(255, 250, 170), rgb(240, 170, 40)));
}

void icon_star_shard(Canvas& c) {
    // The star is drawn on its own canvas so that glow() haloes only the star and not the sparkles
    // added afterwards.
    Canvas s(64, 64);
    auto star = sd_polygon(star_points(32, 33, 26, 12, 5));
    s.shape(star, radial(28, 26, 30, rgb(255, 255, 220), rgb(255, 190, 60)));
    s.stroke(star, 1.6f, solid(rgb(170, 100, 20)));
    s.glow(3, rgb(255, 240, 160, 200));
    c.draw(s, 0, 0);
    draw_sparkle(c, 52, 12, 7, rgb(255, 255, 255));
    draw_sparkle(c, 12, 52, 5, rgb(255, 255, 255));
}

void icon_fang(Canvas& c) {
    auto fang = sd_polygon({{18, 10}, {44, 10}, {40, 26}, {30, 58}, {24, 30}});
    c.shape(fang, linear(18, 10, rgb(255, 252, 235), 40, 58, rgb(210, 200, 170)));
    c.shape(sd_round_rect(16, 6, 46, 14, 3), solid(rgb(170, 90, 70)));
    c.stroke(fang, 1.6f, solid(rgb(100, 90, 70)));
}

void icon_feather(Canvas& c) {
    // The feather is drawn upright on a separate 64 x 64 canvas, then drawn into c by rotate_draw
    // at 0.45 rad with cx, cy = 32, 32 and unit scale.
    auto vane = sd_ellipse(34, 28, 10, 24);
    Canvas f(64, 64);
    f.shape(vane, linear(24, 4, rgb(255, 255, 255), 44, 52, rgb(150, 200, 255)));
    for (int k = 0; k < 6; ++k) f.shape(sd_segment(34, 12 + k * 7.0f, 26 + (k % 2) * 14.0f, 8 + k * 7.0f, 0.8f), solid(rgb(120, 160, 220, 160)));
    f.stroke(vane, 1.4f, solid(rgb(70, 100, 170)));
    f.shape(sd_segment(34, 8, 34, 52, 1.0f), solid(rgb(90, 110, 160)));
    f.shape(sd_segment(34, 52, 30, 60, 1.4f), solid(rgb(90, 110, 160)));
    c.rotate_draw(f, 32, 32, 0.45f, 1.0f);
}

void icon_orb(Canvas& c) {
    // A radial fill lit from the upper left, a highlight at the same spot, and a soft translucent
    // shadow ellipse under the orb at y 58.
    auto orb = sd_circle(32, 36, 20);
    c.shape(orb, radial(26, 28, 26, rgb(210, 255, 200), rgb(40, 170, 120)));
    c.stroke(orb, 1.6f, solid(rgb(20, 90, 60)));
    highlight(c, 25, 28, 6, 4, 0.7f);
    c.shape(sd_ellipse(32, 58, 14, 3), solid(rgb(0, 0, 0, 60)));
}

void icon_scroll(Canvas& c) {
    auto paper = sd_round_rect(14, 14, 50, 50, 2);
    c.shape(paper, linear(14, 14, rgb(255, 246, 220), 50, 50, rgb(230, 210, 160)));
    c.stroke(paper, 1.4f, solid(rgb(140, 110, 60)));
    // The paper is drawn and outlined before the rods, so the rods cover its top and bottom ends;
    // the text lines alternate between 24 px and 16 px long.
    c.shape(sd_round_rect(10, 8, 54, 16, 4), solid(rgb(190, 120, 60)));
    c.shape(sd_round_rect(10, 48, 54, 56, 4), solid(rgb(190, 120, 60)));
    for (int k = 0; k < 4; ++k) c.shape(sd_segment(20, 22 + k * 7.0f, 44 - (k % 2) * 8.0f, 22 + k * 7.0f, 1.1f), solid(rgb(120, 90, 60, 200)));
    draw_star(c, 42, 40, 5, rgb(230, 120, 60));
}

void icon_ingot(Canvas& c) {
    auto bar = sd_polygon({{8, 46}, {18, 28}, {46, 28}, {56, 46}});
    c.shape(bar, linear(8, 28, rgb(255, 240, 170), 56, 46, rgb(200, 150, 40)));
    // The top face is a lighter trapezoid above the bar, filled here and outlined separately after
    // the bar's outline.
    c.shape(sd_polygon({{18, 28}, {46, 28}, {42, 22}, {22, 22}}), solid(rgb(255, 250, 210)));
    c.stroke(bar, 1.4f, solid(rgb(120, 90, 20)));
    c.stroke(sd_polygon({{18, 28}, {46, 28}, {42, 22}, {22, 22}}), 1.2f, solid(rgb(120, 90, 20)));
    draw_sparkle(c, 48, 16, 6, rgb(255, 255, 255));
}

void icon_mushroom(Canvas& c) {
    // The stem comes first so that the cap covers its top. The cap is an ellipse cut flat at y =
    // 34, and three white spots finish it.
    auto stem = sd_round_rect(24, 30, 40, 56, 6);
    c.shape(stem, solid(rgb(250, 240, 220)));
    c.stroke(stem, 1.4f, solid(rgb(140, 120, 90)));
    auto cap = sd_intersect(sd_ellipse(32, 32, 24, 20), sd_round_rect(0, 0, 64, 34, 0));
    c.shape(cap, linear(0, 12, rgb(160, 120, 255), 0, 34, rgb(90, 60, 190)));
    c.stroke(cap, 1.4f, solid(rgb(50, 30, 110)));
    for (int k = 0; k < 3; ++k) c.shape(sd_circle(22 + k * 10.0f, 22 + (k % 2) * 4.0f, 3), solid(rgb(255, 255, 255, 220)));
}

void icon_boots(Canvas& c) {
    // The boot is a shaft joined to a foot. The sole and cuff bands are painted over it before the
    // outline, and a small wing is added against the shaft's left side.
    auto boot = sd_union(sd_round_rect(18, 8, 38, 46, 4), sd_round_rect(18, 36, 54, 54, 8));
    c.shape(boot, linear(18, 8, rgb(170, 110, 80), 54, 54, rgb(100, 60, 40)));
    c.shape(sd_round_rect(16, 50, 56, 58, 3), solid(rgb(60, 40, 30)));
    c.shape(sd_round_rect(16, 8, 40, 16, 3), solid(rgb(240, 220, 160)));
    c.stroke(boot, 1.6f, solid(rgb(60, 30, 20)));
    // a small wing
    c.shape(sd_polygon({{16, 22}, {6, 16}, {9, 26}, {5, 32}, {18, 30}}), solid(rgb(255, 255, 255)));
    c.stroke(sd_polygon({{16, 22}, {6, 16}, {9, 26}, {5, 32}, {18, 30}}), 1.0f, solid(rgb(120, 120, 140)));
}

void item_icons() {
    // Draws the 17 item icons in a fixed order; the loop index is the file number, so case 0 is
    // item000.png and the default case is item016.png.
    for (int i = 0; i < 17; ++i) {
        Canvas c(64, 64);
        switch (i) {
        case 0: icon_leaf(c); break;
        case 1: icon_potion(c, rgb(240, 70, 90)); break;
        case 2: icon_candy(c); break;
        case 3: icon_glove(c); break;
        case 4: icon_clothes(c); break;
        case 5: icon_mushroom(c); break;
        case 6: icon_ring(c); break;
        case 7: icon_fang(c); break;
        case 8: icon_feather(c); break;
        case 9: icon_star_shard(c); break;
        case 10: icon_ore(c, rgb(140, 130, 125), rgb(250, 250, 255)); break;
        case 11: icon_ingot(c); break;
        case 12: icon_orb(c); break;
        case 13: icon_gem(c, rgb(90, 200, 255)); break;
        case 14: icon_scroll(c); break;
        case 15: icon_flower(c); break;
        default: icon_boots(c); break;
        }
        char name[40];
        std::snprintf(name, sizeof name, "img/icon/item%03d.png", i);
        save(c, name);
    }
}

void ui_icons() {
    {  // flag
        Canvas c(64, 64);
        c.shape(sd_round_rect(14, 6, 19, 58, 2), solid(rgb(120, 80, 50)));
        c.shape(sd_ellipse(18, 58, 12, 3.5f), solid(rgb(60, 40, 30, 200)));
        auto cloth = sd_polygon({{19, 8}, {56, 20}, {19, 34}});
        c.shape(cloth, linear(19, 8, rgb(255, 90, 90), 56, 34, rgb(200, 20, 40)));
        c.stroke(cloth, 1.6f, solid(rgb(110, 10, 20)));
        draw_star(c, 30, 21, 5, rgb(255, 240, 140));
        save(c, "img/icon/flag.png");
    }
    {  // bomb
        Canvas c(64, 64);
        auto body = sd_circle(30, 38, 19);
        c.shape(body, radial(24, 32, 24, rgb(110, 110, 130), rgb(20, 20, 30)));
        c.shape(sd_round_rect(36, 14, 48, 24, 2), solid(rgb(80, 80, 90)));
        c.shape(sd_segment(44, 14, 52, 6, 1.6f), solid(rgb(200, 160, 100)));
        highlight(c, 23, 30, 5, 3.5f, 0.5f);
        draw_sparkle(c, 53, 6, 8, rgb(255, 210, 80));
        draw_sparkle(c, 53, 6, 4, rgb(255, 255, 220));
        save(c, "img/icon/bomb.png");
    }
    {  // timer
        Canvas c(64, 64);
        c.shape(sd_round_rect(27, 2, 37, 10, 2), solid(rgb(90, 90, 100)));
        c.shape(sd_segment(46, 12, 52, 6, 2.5f), solid(rgb(90, 90, 100)));
        auto face = sd_circle(32, 36, 24);
        c.shape(face, radial(28, 30, 30, rgb(255, 255, 255), rgb(200, 215, 230)));
        c.stroke(face, 3, solid(rgb(70, 80, 100)));
        for (int k = 0; k < 12; ++k) {
            float a = k * kPi / 6;
            c.shape(sd_segment(32 + std::cos(a) * 18, 36 + std::sin(a) * 18, 32 + std::cos(a) * 21, 36 + std::sin(a) * 21, 1), solid(rgb(70, 80, 100)));
        }
        c.shape(sd_segment(32, 36, 32, 20, 2), solid(rgb(40, 40, 50)));
        c.shape(sd_segment(32, 36, 43, 40, 1.6f), solid(rgb(220, 40, 40)));
        save(c, "img/icon/timer.png");
    }
    {  // unknown cell
        Canvas c(64, 64);
        auto box = sd_round_rect(6, 6, 58, 58, 10);
        c.shape(box, linear(6, 6, rgb(130, 150, 255), 58, 58, rgb(60, 70, 190)));
        c.stroke(box, 2, solid(rgb(30, 30, 100)));
        // The "?" is set in the Latin bold face (last argument) with a 2 px outline in the box's
        // dark blue; its position is fixed rather than measured.
        c.text("?", 19, 2, 50, solid(rgb(255, 255, 255)), 2, rgb(30, 30, 100), true);
        save(c, "img/icon/unknown.png");
    }
    {  // bag
        Canvas c(64, 64);
        auto sack = sd_union(sd_ellipse(32, 42, 22, 18), sd_polygon({{22, 26}, {42, 26}, {46, 18}, {18, 18}}));
        c.shape(sack, linear(10, 20, rgb(220, 170, 110), 54, 60, rgb(150, 100, 50)));
        c.stroke(sack, 1.6f, solid(rgb(90, 60, 30)));
        c.shape(sd_round_rect(20, 22, 44, 27, 2), solid(rgb(200, 60, 60)));
        draw_star(c, 32, 44, 8, rgb(255, 230, 120));
        save(c, "img/icon/bag.png");
    }
    {  // ball: a glowing stardust orb
        Canvas c(64, 64);
        Canvas s(64, 64);
        s.shape(sd_circle(32, 32, 14), radial(28, 28, 16, rgb(255, 255, 255), rgb(255, 210, 90)));
        // The orb glows on its own canvas, and the large translucent sparkle is drawn over it
        // afterwards, free of the glow.
        s.glow(6, rgb(255, 230, 120, 255));
        c.draw(s, 0, 0);
        draw_sparkle(c, 32, 32, 22, rgb(255, 255, 230, 200));
        save(c, "img/icon/ball.png");
    }
    {  // hp heart
        Canvas c(64, 64);
        // Two circles make the lobes and a triangle makes the point. The triangle's top corners at
        // x 10.5 and 53.5 fall just inside the lobes' outer sides at 9 and 55.
        auto heart = sd_union(sd_union(sd_circle(22, 24, 13), sd_circle(42, 24, 13)),
                              sd_polygon({{10.5f, 30}, {53.5f, 30}, {32, 56}}));
        c.shape(heart, linear(0, 10, rgb(255, 120, 140), 0, 56, rgb(210, 20, 60)));
        c.stroke(heart, 1.8f, solid(rgb(110, 10, 30)));
        highlight(c, 20, 20, 5, 3.5f, 0.6f);
        save(c, "img/icon/hp.png");
    }
    {  // attack sword
        Canvas c(64, 64);
        // The sword is drawn upright on its own canvas so that rotate_draw can turn it as one
        // piece.
        Canvas s(64, 64);
        auto blade = sd_polygon({{29, 6}, {35, 6}, {35, 40}, {32, 46}, {29, 40}});
        s.shape(blade, linear(29, 0, rgb(255, 255, 255), 35, 0, rgb(160, 180, 200)));
        s.stroke(blade, 1.2f, solid(rgb(60, 70, 90)));
        s.shape(sd_round_rect(20, 44, 44, 49, 2), solid(rgb(230, 190, 60)));
        s.shape(sd_round_rect(29, 49, 35, 60, 2), solid(rgb(120, 70, 40)));
        s.shape(sd_circle(32, 61, 3), solid(rgb(230, 190, 60)));
        c.rotate_draw(s, 32, 32, kPi / 4, 1.0f);  // blade to the upper right
        save(c, "img/icon/attack.png");
    }
    {  // defense shield
        Canvas c(64, 64);
        auto shield = sd_polygon({{10, 10}, {32, 4}, {54, 10}, {52, 34}, {32, 60}, {12, 34}});
        c.shape(shield, linear(10, 4, rgb(120, 170, 255), 54, 60, rgb(40, 70, 170)));
        c.stroke(shield, 3, solid(rgb(230, 200, 90)));
        draw_star(c, 32, 28, 11, rgb(255, 240, 160));
        save(c, "img/icon/defense.png");
    }
    {  // speed bolt
        Canvas c(64, 64);
        auto bolt = sd_polygon({{36, 4}, {14, 36}, {30, 36}, {24, 60}, {50, 24}, {34, 24}});
        c.shape(bolt, linear(14, 4, rgb(255, 250, 170), 50, 60, rgb(255, 170, 30)));
        c.stroke(bolt, 1.8f, solid(rgb(150, 90, 10)));
        save(c, "img/icon/speed.png");
    }
}

// 72 x 24 strips of three 24 x 24 tiles, drawn at 4x and reduced.
void tile_strips() {
    {  // mode: normal, wild, time attack
        // Each strip is drawn at 288 x 96, four times its 72 x 24 size, and box-filtered down. The
        // three tiles are 96 px wide, with centres at x 48, 144 and 240.
        Canvas big(288, 96);
        // normal: a green leaf-star badge
        big.shape(sd_circle(48, 48, 44), radial(40, 36, 50, rgb(170, 240, 140), rgb(40, 140, 60)));
        big.stroke(sd_circle(48, 48, 44), 5, solid(rgb(255, 255, 255)));
        draw_star(big, 48, 50, 28, rgb(255, 250, 200));
        // wild: red badge with claw marks
        big.shape(sd_circle(144, 48, 44), radial(136, 36, 50, rgb(255, 160, 120), rgb(190, 30, 30)));
        big.stroke(sd_circle(144, 48, 44), 5, solid(rgb(255, 255, 255)));
        // The three claw marks have half widths of 4, 5 and 4 px (5 - |k|) and sit 14 px apart.
        for (int k = -1; k <= 1; ++k) big.shape(sd_segment(124 + k * 14.0f, 24, 146 + k * 14.0f, 74, 5 - std::abs(k)), solid(rgb(255, 245, 220)));
        // time attack: blue badge with a clock
        big.shape(sd_circle(240, 48, 44), radial(232, 36, 50, rgb(150, 200, 255), rgb(30, 70, 190)));
        big.stroke(sd_circle(240, 48, 44), 5, solid(rgb(255, 255, 255)));
        big.shape(sd_circle(240, 48, 26), solid(rgb(255, 255, 255)));
        big.shape(sd_segment(240, 48, 240, 30, 3.5f), solid(rgb(30, 40, 80)));
        big.shape(sd_segment(240, 48, 254, 54, 3.5f), solid(rgb(220, 40, 40)));
        save(downsample(big, 4), "img/icon/mode.png");
    }
    {  // trophies per mode
        Canvas big(288, 96);
        Rgba ribbons[3] = {rgb(70, 190, 90), rgb(230, 60, 60), rgb(60, 120, 240)};
        for (int m = 0; m < 3; ++m) {
            // ox moves each trophy into its 96-px tile; the three cups differ only in their ribbon
            // colour, ribbons[m].
            float ox = m * 96.0f;
            // The two rings on either side form the handles.
            auto cup = sd_union(sd_polygon({{ox + 20, 14}, {ox + 76, 14}, {ox + 68, 46}, {ox + 56, 58}, {ox + 40, 58}, {ox + 28, 46}}),
                                sd_union(sd_ring(ox + 18, 30, 11, 4), sd_ring(ox + 78, 30, 11, 4)));
            big.shape(cup, linear(ox + 20, 14, rgb(255, 245, 170), ox + 76, 60, rgb(210, 150, 20)));
            big.shape(sd_round_rect(ox + 42, 56, ox + 54, 72, 2), solid(rgb(210, 150, 20)));
            big.shape(sd_round_rect(ox + 26, 70, ox + 70, 86, 4), solid(ribbons[m]));
            big.stroke(cup, 3, solid(rgb(120, 80, 10)));
            draw_star(big, ox + 48, 34, 12, rgb(255, 255, 240));
        }
        save(downsample(big, 4), "img/icon/trophy.png");
    }
    {  // data menu: items, monsters, titles
        Canvas big(288, 96);
        // items: an open bag with a gem
        auto sack = sd_ellipse(48, 58, 36, 30);
        big.shape(sack, linear(12, 28, rgb(220, 170, 110), 84, 88, rgb(150, 100, 50)));
        big.stroke(sack, 4, solid(rgb(90, 60, 30)));
        big.shape(sd_polygon({{36, 20}, {60, 20}, {70, 34}, {48, 58}, {26, 34}}), solid(rgb(100, 210, 255)));
        // monsters: a slime face
        auto slime = sd_union(sd_ellipse(144, 62, 40, 28), sd_circle(144, 42, 24));
        big.shape(slime, radial(134, 36, 60, rgb(190, 160, 255), rgb(110, 70, 210)));
        big.stroke(slime, 4, solid(rgb(50, 30, 110)));
        big.shape(sd_ellipse(132, 52, 5, 8), solid(rgb(30, 20, 50)));
        big.shape(sd_ellipse(156, 52, 5, 8), solid(rgb(30, 20, 50)));
        big.shape(sd_segment(136, 70, 152, 70, 2.5f), solid(rgb(30, 20, 50)));
        // titles: a medal
        big.shape(sd_polygon({{222, 4}, {238, 4}, {248, 40}, {232, 40}}), solid(rgb(230, 60, 60)));
        big.shape(sd_polygon({{258, 4}, {242, 4}, {232, 40}, {248, 40}}), solid(rgb(60, 110, 230)));
        big.shape(sd_circle(240, 60, 28), radial(232, 52, 34, rgb(255, 245, 170), rgb(210, 150, 20)));
        big.stroke(sd_circle(240, 60, 28), 4, solid(rgb(120, 80, 10)));
        draw_star(big, 240, 61, 16, rgb(255, 255, 240));
        save(downsample(big, 4), "img/icon/data.png");
    }
}

// ---------------------------------------------------------------- characters

struct CharStyle {
    // The _dark colours fill the shaded parts: the long hair behind the head, the lower end of the
    // hair gradient, the legs and the lower end of the body gradient. accent is the belt band, and
    // eyes is the iris colour.
    Rgba hair, hair_dark, outfit, outfit_dark, accent, skin, eyes;
    bool helmet;  // the heroine wears a digger's helmet with a star lamp
    // When set, a dark hair block is drawn behind the head.
    bool long_hair;
};

// kMio has both the helmet and long hair; kSora has neither and gets a cowlick and a scarf
// instead.
const CharStyle kMio = {rgb(250, 140, 120), rgb(190, 80, 80), rgb(80, 130, 230), rgb(40, 70, 160),
                        rgb(255, 220, 80), rgb(255, 226, 200), rgb(60, 120, 200), true, true};
const CharStyle kSora = {rgb(110, 190, 255), rgb(50, 110, 200), rgb(110, 200, 120), rgb(50, 130, 70),
                         rgb(255, 255, 255), rgb(255, 226, 200), rgb(50, 150, 110), false, false};

// One 32 x 32 frame drawn at 4x into (ox, oy) of a 128-wide cell.
// facing: 0 front, 1 right; step: -1, 0, 1
void draw_char(Canvas& c, float ox, float oy, const CharStyle& s, int facing, int step) {
    // Shapes pass the cell's own box (ox, oy)-(ox+128, oy+128), so they stay inside their frame
    // and only that cell's pixels are evaluated. bob lifts the body 3 px on the two step frames,
    // while the shadow stays put.
    const Rgba line = rgb(60, 40, 50);
    float bob = step == 0 ? 0 : -3;
    c.shape(sd_ellipse(ox + 64, oy + 120, 30, 7), solid(rgb(0, 0, 0, 70)), ox, oy, ox + 128, oy + 128);
    // legs
    float lx = step * 8.0f;
    // leg = -1 is the left leg and +1 the right; they stand 24 px apart facing front and 12 px
    // apart facing right. The legs swing in opposite directions by step × 8 px, halved when facing
    // front, so step 1 facing front moves the left leg 4 px right and the right leg 4 px left.
    for (int leg = -1; leg <= 1; leg += 2) {
        float off = facing == 0 ? leg * 12.0f : leg * 6.0f;
        float swing = facing == 0 ? (leg == -1 ? lx : -lx) * 0.5f : (leg == -1 ? lx : -lx);
        auto l = sd_round_rect(ox + 64 + off - 7 + swing, oy + 92 + bob, ox + 64 + off + 7 + swing, oy + 118, 5);
        c.shape(l, solid(s.outfit_dark), ox, oy, ox + 128, oy + 128);
        // The shoes overlap the bottoms of the legs and, when facing right, are pushed 3 to 5 px
        // further to the right.
        c.shape(sd_round_rect(ox + 64 + off - 9 + swing + (facing == 1 ? 3 : 0), oy + 110, ox + 64 + off + 9 + swing + (facing == 1 ? 5 : 0), oy + 120, 4),
                solid(rgb(120, 70, 40)), ox, oy, ox + 128, oy + 128);
    }
    // body
    auto body = sd_polygon({{ox + 46, oy + 66 + bob}, {ox + 82, oy + 66 + bob}, {ox + 90, oy + 100 + bob}, {ox + 38, oy + 100 + bob}});
    c.shape(body, linear(0, oy + 66, s.outfit, 0, oy + 100, s.outfit_dark), ox, oy, ox + 128, oy + 128);
    c.stroke(body, 2.5f, solid(line));
    c.shape(sd_round_rect(ox + 40, oy + 88 + bob, ox + 88, oy + 93 + bob, 2), solid(s.accent), ox, oy, ox + 128, oy + 128);
    // arms
    float armswing = step * 6.0f;
    // Facing front, both arms hang and swing opposite each other by step × 6 px; facing right,
    // only one arm is drawn, and it moves 1.5 times as far.
    if (facing == 0) {
        c.shape(sd_segment(ox + 44, oy + 72 + bob, ox + 36, oy + 90 + bob + armswing, 6), solid(s.skin), ox, oy, ox + 128, oy + 128);
        c.shape(sd_segment(ox + 84, oy + 72 + bob, ox + 92, oy + 90 + bob - armswing, 6), solid(s.skin), ox, oy, ox + 128, oy + 128);
    } else {
        c.shape(sd_segment(ox + 62, oy + 72 + bob, ox + 62 + armswing * 1.5f, oy + 92 + bob, 6), solid(s.skin), ox, oy, ox + 128, oy + 128);
    }
    // head
    float hx = ox + 64 + (facing == 1 ? 4 : 0), hy = oy + 40 + bob;
    // Long hair is drawn before the head, so it shows only around and below it, and its right side
    // is cut 14 px shorter when facing right.
    if (s.long_hair) c.shape(sd_round_rect(hx - 32, hy - 10, hx + 32 - (facing == 1 ? 14 : 0), hy + 36, 14), solid(s.hair_dark), ox, oy, ox + 128, oy + 128);
    auto head = sd_circle(hx, hy, 30);
    c.shape(head, solid(s.skin), ox, oy, ox + 128, oy + 128);
    c.stroke(head, 2.5f, solid(line));
    // hair cap
    auto cap = sd_intersect(sd_circle(hx, hy - 2, 32), sd_union(sd_round_rect(hx - 40, hy - 40, hx + 40, hy - 8, 0),
                                                                  facing == 0 ? sd_circle(hx - 26, hy - 2, 9) : sd_circle(hx - 22, hy + 4, 14)));
    c.shape(cap, linear(0, hy - 34, s.hair, 0, hy, s.hair_dark), ox, oy, ox + 128, oy + 128);
    if (facing == 0) c.shape(sd_circle(hx + 26, hy - 2, 9), solid(s.hair_dark), ox, oy, ox + 128, oy + 128);
    if (s.helmet) {
        // The helmet dome is the part of a circle above hy - 16. A brim band covers its lower
        // edge, and the star lamp is centred when facing front or placed 18 px to the right when
        // facing right.
        auto helm = sd_intersect(sd_circle(hx, hy - 4, 33), sd_round_rect(hx - 40, hy - 44, hx + 40, hy - 16, 0));
        c.shape(helm, linear(0, hy - 38, rgb(255, 230, 110), 0, hy - 16, rgb(230, 170, 40)), ox, oy, ox + 128, oy + 128);
        c.stroke(helm, 2.5f, solid(line));
        c.shape(sd_round_rect(hx - 36, hy - 20, hx + 36, hy - 14, 3), solid(rgb(230, 160, 30)), ox, oy, ox + 128, oy + 128);
        float sx = facing == 0 ? hx : hx + 18;
        draw_star(c, sx, hy - 28, 9, rgb(255, 255, 230));
    } else {
        // a small cowlick and a scarf
        c.shape(sd_polygon({{hx - 4, hy - 32}, {hx + 6, hy - 44}, {hx + 8, hy - 30}}), solid(s.hair), ox, oy, ox + 128, oy + 128);
        c.shape(sd_round_rect(ox + 44, oy + 64 + bob, ox + 84, oy + 72 + bob, 4), solid(rgb(255, 200, 80)), ox, oy, ox + 128, oy + 128);
    }
    // face
    if (facing == 0) {
        // Facing front, each eye is a dark ellipse with a coloured iris set lower in it and a
        // white catch-light up and to the left, plus a translucent blush further out; e = -1 and 1
        // mirror these about hx.
        for (int e = -1; e <= 1; e += 2) {
            c.shape(sd_ellipse(hx + e * 11, hy + 6, 4.5f, 6.5f), solid(rgb(40, 30, 50)), ox, oy, ox + 128, oy + 128);
            c.shape(sd_ellipse(hx + e * 11, hy + 8, 3, 3.5f), solid(s.eyes), ox, oy, ox + 128, oy + 128);
            c.shape(sd_circle(hx + e * 11 - 1.5f, hy + 3.5f, 1.6f), solid(rgb(255, 255, 255)), ox, oy, ox + 128, oy + 128);
            c.shape(sd_ellipse(hx + e * 19, hy + 15, 5, 2.5f), solid(rgb(255, 130, 140, 120)), ox, oy, ox + 128, oy + 128);
        }
        c.shape(sd_segment(hx - 3, hy + 18, hx + 3, hy + 18, 1.3f), solid(rgb(150, 60, 60)), ox, oy, ox + 128, oy + 128);
    } else {
        // Facing right, only one eye, one blush and a short mouth line are drawn, all shifted to
        // the right side of the head.
        c.shape(sd_ellipse(hx + 15, hy + 6, 4, 6.5f), solid(rgb(40, 30, 50)), ox, oy, ox + 128, oy + 128);
        c.shape(sd_circle(hx + 14, hy + 3.5f, 1.5f), solid(rgb(255, 255, 255)), ox, oy, ox + 128, oy + 128);
        c.shape(sd_ellipse(hx + 20, hy + 15, 4, 2.5f), solid(rgb(255, 130, 140, 120)), ox, oy, ox + 128, oy + 128);
        c.shape(sd_segment(hx + 19, hy + 19, hx + 24, hy + 18, 1.2f), solid(rgb(150, 60, 60)), ox, oy, ox + 128, oy + 128);
    }
}

// 3 x 4 sheet: row 0 front, row 1 facing right, row 2 front, row 3 front walk.
void char_sheet(const CharStyle& s, const std::string& rel) {
    // The big sheet is 384 x 512, four times a 96 x 128 sheet of 32 x 32 frames. Column 0 steps
    // -1, column 1 stands and column 2 steps 1. Only row 1 faces right, so rows 0, 2 and 3 come
    // out identical.
    Canvas big(384, 512);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            int step = col == 0 ? -1 : (col == 2 ? 1 : 0);
            draw_char(big, col * 128.0f, row * 128.0f, s, row == 1 ? 1 : 0, step);
        }
    save(downsample(big, 4), rel);
}

// The generic monster sprite of the status panel: a little shadow imp.
void monster_sheet() {
    // Uses the same 3 x 4 layout as char_sheet. The middle column rests, while the outer columns
    // rise 4 px and squash 3 px wider and 3 px flatter. look moves the eyes 6 px right in row 1
    // and 6 px left in row 2, and the pupils move 1.3 times as far.
    Canvas big(384, 512);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            float ox = col * 128.0f, oy = row * 128.0f;
            float bob = col == 1 ? 0 : -4;
            float squash = col == 1 ? 0 : 3;
            big.shape(sd_ellipse(ox + 64, oy + 118, 34, 7), solid(rgb(0, 0, 0, 70)), ox, oy, ox + 128, oy + 128);
            auto body = sd_union(sd_ellipse(ox + 64, oy + 82 + bob, 40 + squash, 32 - squash), sd_circle(ox + 64, oy + 62 + bob, 30));
            body = sd_union(body, sd_polygon({{ox + 36, oy + 50 + bob}, {ox + 30, oy + 22 + bob}, {ox + 50, oy + 40 + bob}}));
            body = sd_union(body, sd_polygon({{ox + 92, oy + 50 + bob}, {ox + 98, oy + 22 + bob}, {ox + 78, oy + 40 + bob}}));
            big.shape(body, radial(ox + 54, oy + 50, 70, rgb(170, 120, 230), rgb(70, 40, 130)), ox, oy, ox + 128, oy + 128);
            big.stroke(body, 3, solid(rgb(40, 20, 70)));
            float look = row == 1 ? 6.0f : (row == 2 ? -6.0f : 0.0f);
            for (int e = -1; e <= 1; e += 2) {
                big.shape(sd_ellipse(ox + 64 + e * 13 + look, oy + 66 + bob, 7, 9), solid(rgb(255, 255, 255)), ox, oy, ox + 128, oy + 128);
                big.shape(sd_circle(ox + 64 + e * 13 + look * 1.3f, oy + 68 + bob, 4), solid(rgb(200, 30, 60)), ox, oy, ox + 128, oy + 128);
            }
            big.shape(sd_polygon({{ox + 54 + look, oy + 86 + bob}, {ox + 74 + look, oy + 86 + bob}, {ox + 64 + look, oy + 94 + bob}}),
                      solid(rgb(40, 20, 70)), ox, oy, ox + 128, oy + 128);
        }
    save(downsample(big, 4), "img/chara/monster.png");
}

// ---------------------------------------------------------------- faces

void draw_heroine_face(Canvas& c, float ox, float oy, float S) {
    // S = size of the square
    auto k = [&](float v) { return v * S / 96.0f; };
    // k maps the 96-unit design onto a square of side S, so with S = 180, k(48) = 90. The colours
    // come from kMio, so the portrait matches the sprite.
    const CharStyle& s = kMio;
    c.shape(sd_round_rect(ox + k(40) - k(36), oy + k(30), ox + k(40) + k(44), oy + k(96), k(18)), solid(s.hair_dark));
    auto head = sd_circle(ox + k(48), oy + k(52), k(34));
    c.shape(head, solid(s.skin));
    c.stroke(head, k(2), solid(rgb(60, 40, 50)));
    auto cap = sd_intersect(sd_circle(ox + k(48), oy + k(50), k(37)), sd_union(sd_round_rect(ox, oy, ox + S, oy + k(40), 0), sd_circle(ox + k(18), oy + k(50), k(10))));
    c.shape(cap, linear(0, oy + k(14), s.hair, 0, oy + k(50), s.hair_dark));
    c.shape(sd_circle(ox + k(78), oy + k(50), k(10)), solid(s.hair_dark));
    // The helmet is the part of a circle above oy + k(30), and a brim band from k(25) to k(32)
    // covers its lower edge.
    auto helm = sd_intersect(sd_circle(ox + k(48), oy + k(48), k(39)), sd_round_rect(ox, oy, ox + S, oy + k(30), 0));
    c.shape(helm, linear(0, oy + k(8), rgb(255, 230, 110), 0, oy + k(30), rgb(230, 170, 40)));
    c.stroke(helm, k(2), solid(rgb(60, 40, 50)));
    c.shape(sd_round_rect(ox + k(10), oy + k(25), ox + k(86), oy + k(32), k(3)), solid(rgb(230, 160, 30)));
    // The lamp star gets its own S × S canvas, drawn back at (ox, oy), so its glow touches only
    // the star; the cast truncates a fractional S.
    Canvas lamp(static_cast<int>(S), static_cast<int>(S));
    draw_star(lamp, k(48), k(16), k(10), rgb(255, 255, 230));
    lamp.glow(k(3), rgb(255, 250, 170));
    c.draw(lamp, ox, oy);
    for (int e = -1; e <= 1; e += 2) {
        float ex = ox + k(48) + e * k(13), ey = oy + k(56);
        c.shape(sd_ellipse(ex, ey, k(6), k(9)), solid(rgb(40, 30, 50)));
        c.shape(sd_ellipse(ex, ey + k(2), k(4), k(5)), solid(s.eyes));
        c.shape(sd_circle(ex - k(2), ey - k(4), k(2.2f)), solid(rgb(255, 255, 255)));
        c.shape(sd_ellipse(ox + k(48) + e * k(24), oy + k(68), k(6), k(3)), solid(rgb(255, 130, 140, 120)));
    }
    // The mouth is the lower half of a small circle, cut by a rectangle that starts at the
    // circle's centre.
    c.shape(sd_intersect(sd_circle(ox + k(48), oy + k(70), k(6)), sd_round_rect(ox, oy + k(70), ox + S, oy + S, 0)), solid(rgb(200, 80, 90)));
}

struct FaceStyle {
    int body;   // 0 slime 1 round beast 2 bat 3 ghost 4 golem 5 mushroom 6 bird 7 dragon 8 flower 9 crystal 10 star 11 jelly 12 cactus
    // A hue in degrees, passed to hsv for the body, the background and the details.
    float hue;
    int eyes;   // 0 round 1 angry 2 sleepy 3 one eye
    int mouth;  // 0 smile 1 fangs 2 o 3 grin
    int extra;  // 0 none 1 horns 2 crown 3 antenna 4 flame 5 horns and wings
};

// Looks the name up in the table first. Unknown names get a style built from a hash of their row
// index, with each field taken from a different group of bits: body h % 13 (0..12), hue (h >> 4) %
// 360, eyes and mouth from bits 12 and 16 (0..3 each), and extra from bit 20 (0..5). The unsigned
// multiplication wraps, and a given index always yields the same style, so an unlisted name keeps
// its look across runs as long as its row does not move.
FaceStyle face_style(const std::string& name, int index) {
    static const struct { const char* name; FaceStyle s; } table[] = {
        {"slime", {0, 200, 0, 0, 0}},      {"slime_r", {0, 350, 1, 3, 0}},    {"puff", {1, 40, 0, 2, 0}},
        {"bat", {2, 280, 1, 1, 0}},        {"mole", {1, 25, 2, 0, 0}},       {"mush", {5, 0, 0, 0, 0}},
        {"sprout", {8, 100, 0, 0, 3}},     {"ghost", {3, 230, 2, 2, 0}},     {"rockie", {4, 30, 1, 3, 0}},
        {"chick", {6, 50, 0, 2, 0}},       {"slime_b", {0, 240, 2, 0, 2}},   {"crys", {9, 180, 0, 0, 0}},
        {"scorp", {1, 15, 1, 1, 1}},       {"sandfish", {11, 35, 0, 2, 0}},  {"mirage", {3, 30, 3, 0, 0}},
        {"cactus", {12, 120, 1, 3, 0}},     {"yeti", {1, 200, 1, 1, 1}},      {"icejelly", {11, 190, 2, 2, 0}},
        {"penguin", {6, 210, 0, 0, 0}},    {"snowgh", {3, 190, 1, 1, 2}},    {"frostcrys", {9, 200, 1, 1, 0}},
        {"salamander", {7, 10, 1, 1, 4}},  {"magma", {4, 15, 1, 1, 4}},      {"firebird", {6, 20, 1, 2, 4}},
        {"imp", {2, 0, 1, 3, 1}},          {"lavaslime", {0, 20, 1, 1, 4}},  {"starling", {10, 50, 0, 0, 0}},
        {"comet", {10, 190, 1, 3, 4}},     {"moonbat", {2, 240, 2, 1, 2}},   {"nebula", {11, 280, 3, 2, 3}},
        {"golemking", {4, 260, 1, 1, 2}},  {"dragon", {7, 270, 1, 1, 5}},    {"thief", {1, 300, 3, 3, 2}},
    };
    for (const auto& e : table)
        if (name == e.name) return e.s;
    unsigned h = hash_u(static_cast<unsigned>(index) * 2654435761U + 17);
    return FaceStyle{int(h % 13), float((h >> 4) % 360), int((h >> 12) % 4), int((h >> 16) % 4), int((h >> 20) % 6)};
}

void draw_monster_face(Canvas& c, const FaceStyle& f) {
    const float S = 192;  // drawn at 2x of 96
    // The whole portrait comes from one hue: base and dark fill the body, and line draws the
    // outlines, brows and small dark details.
    Rgba base = hsv(f.hue, 0.55f, 0.95f);
    Rgba dark = hsv(f.hue, 0.75f, 0.45f);
    Rgba line = hsv(f.hue, 0.8f, 0.25f);
    // portrait background
    c.shape(sd_round_rect(4, 4, S - 4, S - 4, 24), radial(96, 70, 150, hsv(f.hue + 180, 0.15f, 1.0f), hsv(f.hue + 180, 0.35f, 0.75f)));
    // Six sparkles scatter over x 20..171 and y 20..59, seeded by the hue, so faces of different
    // hues get different patterns.
    for (int i = 0; i < 6; ++i) draw_sparkle(c, 20 + (hash_u(i * 5 + int(f.hue)) % 152), 20 + (hash_u(i * 5 + 1 + int(f.hue)) % 40), 6, rgb(255, 255, 255, 160));
    Sdf body;
    // These defaults serve most bodies; cases that put the face elsewhere override eye_y and
    // eye_dx. face_cx is never changed, so the face features stay centred at x = 96.
    float eye_y = 100, eye_dx = 26, face_cx = 96;
    Paint fill = radial(76, 70, 140, shade(base, 1.35f), dark);
    // Body 11 has no case of its own and falls to the default dome with a flat base, like any
    // other unmatched value; its tentacles are added separately below.
    switch (f.body) {
    case 0: body = sd_union(sd_ellipse(96, 130, 72, 48), sd_circle(96, 98, 52)); eye_y = 112; break;
    case 1: body = sd_union(sd_circle(96, 106, 64), sd_union(sd_circle(46, 56, 20), sd_circle(146, 56, 20))); break;
    case 2: body = sd_union(sd_circle(96, 100, 46), sd_union(sd_polygon({{60, 90}, {6, 50}, {20, 96}, {4, 130}, {64, 118}}), sd_polygon({{132, 90}, {186, 50}, {172, 96}, {188, 130}, {128, 118}}))); eye_dx = 20; break;
    // A head circle joined to a skirt with a zigzag lower edge; the fill is white-to-base instead
    // of the default radial.
    case 3: body = sd_union(sd_circle(96, 84, 56), sd_polygon({{40, 84}, {152, 84}, {156, 170}, {134, 156}, {114, 172}, {96, 156}, {78, 172}, {58, 156}, {36, 170}})); eye_y = 88; fill = radial(76, 60, 150, rgb(255, 255, 255), shade(base, 1.2f)); break;
    case 4: body = sd_round_rect(30, 36, 162, 176, 26); fill = linear(30, 36, shade(base, 1.1f), 162, 176, dark); break;
    // The cap is the upper part of a wide ellipse cut at y = 96, and the stem is a rounded rect;
    // the stem is repainted pale further down.
    case 5: body = sd_union(sd_intersect(sd_ellipse(96, 84, 84, 62), sd_round_rect(0, 0, 192, 96, 0)), sd_round_rect(52, 90, 140, 172, 24)); eye_y = 124; eye_dx = 20; break;
    case 6: body = sd_union(sd_circle(96, 108, 62), sd_polygon({{80, 50}, {96, 16}, {104, 50}})); break;
    case 7: body = sd_union(sd_round_rect(36, 54, 156, 170, 40), sd_ellipse(96, 140, 58, 36)); eye_y = 94; break;
    case 8: body = sd_circle(96, 100, 44); break;
    case 9: body = sd_polygon({{96, 14}, {160, 80}, {132, 176}, {60, 176}, {32, 80}}); eye_y = 104; fill = linear(32, 14, shade(base, 1.5f), 160, 176, dark); break;
    case 10: body = sd_polygon(star_points(96, 104, 84, 40, 5)); eye_y = 100; eye_dx = 20; break;
    case 12:
        body = sd_union(sd_round_rect(56, 30, 136, 180, 40),
                        sd_union(sd_round_rect(22, 70, 46, 120, 12), sd_round_rect(146, 56, 170, 110, 12)));
        body = sd_union(body, sd_union(sd_round_rect(22, 106, 70, 128, 11), sd_round_rect(122, 96, 170, 118, 11)));
        eye_y = 92; eye_dx = 18;
        break;
    default: body = sd_union(sd_intersect(sd_circle(96, 96, 62), sd_round_rect(0, 0, 192, 112, 0)), sd_round_rect(34, 100, 158, 118, 8)); eye_y = 86; break;
    }
    // Petals are painted before the body so that it covers their inner halves. Eight petals sit 45
    // degrees apart, 58 px out, and the flower face gets a yellow fill in place of the hue fill.
    if (f.body == 8) {  // petals behind the face
        for (int p = 0; p < 8; ++p) {
            float a = p * kPi / 4;
            auto petal = sd_ellipse(96 + std::cos(a) * 58, 100 + std::sin(a) * 58, 24, 24);
            c.shape(petal, solid(hsv(f.hue + 300, 0.5f, 1.0f)));
            c.stroke(petal, 3, solid(line));
        }
        fill = radial(86, 86, 60, rgb(255, 250, 200), rgb(240, 200, 90));
    }
    // Five tentacles 24 px apart, slanting alternately left and right, are painted before the body
    // so that it covers their tops.
    if (f.body == 11) {  // tentacles
        for (int t = 0; t < 5; ++t) {
            float x = 48 + t * 24.0f;
            c.shape(sd_segment(x, 110, x + (t % 2 ? 8 : -8), 176, 7), solid(with_alpha(base, 0.85f)));
        }
    }
    // extras behind the head
    if (f.extra == 5) {
        // Wings for extra 5 come first; like the horns and flame that follow, they are painted
        // before the body fill and so sit behind it.
        for (int side = -1; side <= 1; side += 2) {
            auto wing = sd_polygon({{96 + side * 50.0f, 80}, {96 + side * 92.0f, 20}, {96 + side * 86.0f, 70},
                                    {96 + side * 94.0f, 110}, {96 + side * 56.0f, 120}});
            c.shape(wing, linear(96, 20, shade(base, 1.2f), 96 + side * 90.0f, 120, dark));
            c.stroke(wing, 3, solid(line));
        }
    }
    if (f.extra == 1 || f.extra == 5) {
        c.shape(sd_polygon({{50, 60}, {30, 6}, {72, 46}}), linear(30, 6, rgb(255, 250, 230), 60, 60, rgb(200, 180, 140)));
        c.shape(sd_polygon({{142, 60}, {162, 6}, {120, 46}}), linear(162, 6, rgb(255, 250, 230), 130, 60, rgb(200, 180, 140)));
    }
    // The flame is drawn on its own canvas so that only it glows.
    if (f.extra == 4) {
        Canvas fl(192, 192);
        fl.shape(sd_polygon({{56, 60}, {70, 8}, {86, 40}, {96, 0}, {110, 40}, {124, 10}, {136, 60}}),
                 linear(0, 0, rgb(255, 240, 120), 0, 60, rgb(255, 90, 30)));
        fl.glow(4, rgb(255, 160, 60));
        c.draw(fl, 0, 0);
    }
    c.shape(body, fill);
    c.stroke(body, 4, solid(line));
    // Details painted after the body sit on top of it: cracks, cap spots, a beak, spines and a
    // flower, and nostrils.
    if (f.body == 4) {  // cracks
        c.shape(sd_segment(50, 60, 70, 84, 2.5f), solid(line));
        c.shape(sd_segment(140, 150, 120, 130, 2.5f), solid(line));
    }
    if (f.body == 5) {  // spots on the cap
        for (int k = 0; k < 4; ++k) c.shape(sd_circle(40 + k * 38.0f, 60 + (k % 2) * 14.0f, 10), solid(rgb(255, 255, 255, 230)));
        // The stem is repainted pale so that only the cap keeps the hue colour.
        c.shape(sd_round_rect(52, 90, 140, 172, 24), solid(rgb(255, 240, 220)));
        c.stroke(sd_round_rect(52, 90, 140, 172, 24), 4, solid(line));
    }
    if (f.body == 6) c.shape(sd_polygon({{84, 126}, {108, 126}, {96, 144}}), solid(rgb(255, 180, 40)));
    if (f.body == 12) {  // spines and a flower on top
        for (int k = 0; k < 10; ++k) {
            // Ten spines in two rows of five: k / 5 picks the row (y 48 or 144), and odd k drop a
            // further 10 px.
            float x = 66 + (k % 5) * 15.0f, y = 48 + (k / 5) * 96.0f + (k % 2) * 10;
            c.shape(sd_segment(x, y, x - 4, y - 6, 1.2f), solid(rgb(255, 255, 220)));
        }
        for (int p = 0; p < 5; ++p) {
            float a = p * 2 * kPi / 5;
            c.shape(sd_circle(96 + std::cos(a) * 9, 26 + std::sin(a) * 9, 7), solid(rgb(255, 120, 170)));
        }
        c.shape(sd_circle(96, 26, 5), solid(rgb(255, 230, 100)));
    }
    if (f.body == 7) {
        c.shape(sd_circle(78, 140, 4), solid(line));
        c.shape(sd_circle(114, 140, 4), solid(line));
    }
    // The gloss highlight is skipped for the ghost and crystal bodies.
    if (f.body != 3 && f.body != 9) highlight(c, 70, 64, 16, 9, 0.35f);
    // eyes
    auto eye = [&](float x, float y, float r) {
        // Draws one eye of radius r at (x, y) by f.eyes: 1 gives white with a pupil and a brow, 2
        // gives a dark lower half under a lid line, and anything else gives a dark ellipse with a
        // catch-light.
        switch (f.eyes) {
        case 1:
            c.shape(sd_circle(x, y, r), solid(rgb(255, 255, 255)));
            c.shape(sd_circle(x, y + 2, r * 0.55f), solid(rgb(30, 20, 30)));
            // The brow's lower-right corner sits at y - r + 6 for an eye left of face_cx and at y
            // - r - 6 for an eye right of it.
            c.shape(sd_polygon({{x - r - 4, y - r - 6}, {x + r + 4, y - r + 2 * (x < face_cx ? 1 : -1) * 3}, {x + r + 4, y - r - 12}, {x - r - 4, y - r - 14}}),
                    solid(line));
            break;
        case 2:
            c.shape(sd_intersect(sd_circle(x, y, r), sd_round_rect(x - r, y, x + r, y + r, 0)), solid(rgb(30, 20, 30)));
            c.shape(sd_segment(x - r, y, x + r, y, 2.5f), solid(line));
            break;
        default:
            c.shape(sd_ellipse(x, y, r * 0.8f, r), solid(rgb(30, 20, 30)));
            c.shape(sd_circle(x - r * 0.3f, y - r * 0.4f, r * 0.3f), solid(rgb(255, 255, 255)));
            break;
        }
    };
    // Style 3 replaces both eyes with one large eye at (face_cx, eye_y): white and outlined, with
    // an iris at hue + 120, a pupil and a catch-light.
    if (f.eyes == 3) {
        c.shape(sd_circle(face_cx, eye_y, 20), solid(rgb(255, 255, 255)));
        c.stroke(sd_circle(face_cx, eye_y, 20), 3, solid(line));
        c.shape(sd_circle(face_cx + 3, eye_y + 2, 10), solid(hsv(f.hue + 120, 0.8f, 0.6f)));
        c.shape(sd_circle(face_cx + 3, eye_y + 2, 5), solid(rgb(20, 10, 20)));
        c.shape(sd_circle(face_cx - 4, eye_y - 6, 4), solid(rgb(255, 255, 255)));
    } else {
        eye(face_cx - eye_dx, eye_y, 11);
        eye(face_cx + eye_dx, eye_y, 11);
    }
    // The mouth sits 30 px below the eyes, so bodies that move eye_y move the mouth with it.
    float my = eye_y + 30;
    switch (f.mouth) {
    case 1:
        c.shape(sd_round_rect(76, my - 4, 116, my + 6, 4), solid(rgb(90, 20, 40)));
        c.shape(sd_polygon({{80, my - 4}, {88, my - 4}, {84, my + 8}}), solid(rgb(255, 255, 255)));
        c.shape(sd_polygon({{104, my - 4}, {112, my - 4}, {108, my + 8}}), solid(rgb(255, 255, 255)));
        break;
    case 2: c.shape(sd_ellipse(96, my, 8, 10), solid(rgb(90, 20, 40))); break;
    // The grin is the part of a circle below my - 2, with a white tooth bar along its top; the
    // default mouth strokes the outline of a circle segment below my - 4 instead of filling it.
    case 3: c.shape(sd_intersect(sd_circle(96, my - 8, 22), sd_round_rect(60, my - 2, 132, my + 40, 0)), solid(rgb(90, 20, 40)));
            c.shape(sd_round_rect(80, my - 2, 112, my + 4, 2), solid(rgb(255, 255, 255))); break;
    default: c.stroke(sd_intersect(sd_circle(96, my - 10, 16), sd_round_rect(60, my - 4, 132, my + 40, 0)), 3, solid(line)); break;
    }
    // The crown and antenna come after the face, so they sit over the head's top edge.
    if (f.extra == 2) {
        auto crown = sd_polygon({{66, 40}, {66, 14}, {80, 28}, {96, 8}, {112, 28}, {126, 14}, {126, 40}});
        c.shape(crown, linear(66, 8, rgb(255, 245, 160), 126, 40, rgb(220, 160, 20)));
        c.stroke(crown, 3, solid(rgb(120, 80, 10)));
        c.shape(sd_circle(96, 30, 5), solid(rgb(230, 40, 80)));
    }
    if (f.extra == 3) {
        c.shape(sd_segment(96, 50, 96, 18, 2.5f), solid(line));
        draw_star(c, 96, 16, 12, rgb(255, 240, 120));
    }
    c.stroke(sd_round_rect(4, 4, S - 4, S - 4, 24), 4, solid(rgb(255, 255, 255, 200)));
}

// The heroine portrait is built first from fixed art. Every name then gets a 192 x 192 portrait,
// reduced by 2 to 96 x 96 and saved as img/face/<name>.png.
void faces(const std::vector<std::string>& names) {
    {
        Canvas big(192, 192);
        big.shape(sd_round_rect(4, 4, 188, 188, 24), radial(96, 60, 160, rgb(255, 250, 230), rgb(250, 200, 170)));
        draw_heroine_face(big, 0, 12, 192);
        big.stroke(sd_round_rect(4, 4, 188, 188, 24), 4, solid(rgb(255, 255, 255, 200)));
        save(downsample(big, 2), "img/face/mio.png");
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        // Names that are empty, longer than 13 bytes (a UTF-8 character counts as several), or
        // that contain '/', '\\' or ".." are rejected, which keeps each file directly inside
        // img/face. Each rejection counts a failure, and the loop goes on. Two rows with the same
        // name write the same path.
        if (n.empty() || n.size() > 13 || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
            n.find("..") != std::string::npos) {
            std::fprintf(stderr, "datagen: face name '%s' of monster %zu is not usable\n", n.c_str(), i);
            ++g_failures;
            continue;
        }
        Canvas big(192, 192);
        // The row index goes to face_style, so a name missing from its table is styled by its
        // position.
        draw_monster_face(big, face_style(n, static_cast<int>(i)));
        save(downsample(big, 2), "img/face/" + n + ".png");
    }
}

// ---------------------------------------------------------------- logo

void logo() {
    // Draws a 720 x 300 title in this order: an arc of stars, a pickaxe at the right, the measured
    // and centred title with shadow, outline and glow, sparkles over it, and a centred subtitle.
    const int W = 720, H = 300;
    Canvas c(W, H);
    // an arc of stars over the title
    for (int i = 0; i < 11; ++i) {
        // Angles run from 1.1π to 1.9π in steps of 0.08π around (360, 250) on an ellipse with
        // radii 330 and 220. The sine is negative there, so the arc lies above the centre; i = 5
        // gives a = 1.5π, the top point at (360, 30). Sizes cycle through 8, 12 and 16.
        float a = kPi * (1.1f + i * 0.08f);
        float x = 360 + std::cos(a) * 330, y = 250 + std::sin(a) * 220;
        draw_star(c, x, y, 8 + (i % 3) * 4.0f, hsv(40 + i * 6.0f, 0.45f, 1.0f));
    }
    // a pickaxe behind the right end
    {
        Canvas p(W, H);
        p.shape(sd_segment(560, 230, 640, 60, 8), linear(560, 230, rgb(170, 110, 60), 640, 60, rgb(120, 70, 40)));
        p.shape(sd_polygon({{590, 60}, {640, 40}, {700, 70}, {690, 80}, {640, 62}, {600, 76}}), linear(590, 40, rgb(240, 245, 255), 700, 80, rgb(140, 150, 170)));
        p.stroke(sd_polygon({{590, 60}, {640, 40}, {700, 70}, {690, 80}, {640, 62}, {600, 76}}), 3, solid(rgb(50, 50, 70)));
        c.draw(p, 0, 0);
    }
    std::string title = "ほしくずディガー";
    int tw = 0, th = 0;
    // text_size measures the title at size 88 so it can be centred: tx = (720 - tw) / 2.
    Canvas::text_size(title, 88, false, &tw, &th);
    float tx = (W - tw) / 2.0f, ty = 96;
    Canvas t(W, H);
    // A dark translucent copy offset by (5, 7) is drawn first as a drop shadow, then the gradient
    // title over it. Both go on canvas t so that glow() haloes the letters only.
    t.text(title, tx + 5, ty + 7, 88, solid(rgb(60, 20, 60, 200)), 8, rgb(60, 20, 60, 200));
    t.text(title, tx, ty, 88, linear(0, ty + 10, rgb(255, 255, 210), 0, ty + th, rgb(255, 150, 40)), 8, rgb(120, 40, 90));
    t.glow(6, rgb(255, 230, 160, 160));
    // The sparkles are drawn on c after the title layer, so they sit over the letters without
    // glowing. Seven are spread evenly from tx + 40 to tx + tw - 40, alternating between y = ty +
    // 6 and ty + 76.
    c.draw(t, 0, 0);
    // sparkles on the letters
    for (int i = 0; i < 7; ++i) draw_sparkle(c, tx + 40 + i * (tw - 80) / 6.0f, ty + 6 + (i % 2) * 70.0f, 10, rgb(255, 255, 255, 230));
    std::string sub = "〜 星のかけらを掘りあてろ！ 〜";
    int sw = 0, sh = 0;
    Canvas::text_size(sub, 28, false, &sw, &sh);
    // The subtitle is centred the same way, at y = 222, in white with a 3 px outline.
    c.text(sub, (W - sw) / 2.0f, 222, 28, solid(rgb(255, 255, 255)), 3, rgb(90, 30, 80));
    save(c, "img/top_logo.png");
}

// ---------------------------------------------------------------- effects

void effect_attack() {  // 7 frames of 120 x 120: a crescent slash through the middle
    // Seven 120-px frames side by side. grow reaches 1 at frame 3 (f + 1 = 4), and from frame 4
    // on, frames are drawn with alpha 0.76, 0.52 and then 0.28.
    Canvas c(840, 120);
    for (int f = 0; f < 7; ++f) {
        float ox = f * 120.0f;
        float grow = std::min(1.0f, (f + 1) / 4.0f);
        float fade = f < 4 ? 1.0f : 1.0f - (f - 3) * 0.24f;
        Canvas s(120, 120);
        // the arc of a circle centred below-left, passing through (60, 60)
        const float cx = 20, cy = 100, r = 56.6f;
        // The arc is centred on -0.785 rad, the direction from (20, 100) to (60, 60), and spans
        // 0.95 rad on either side once fully grown. a1 advances with grow, so frame 0 covers only
        // a quarter of the span, 0.475 rad.
        float a_mid = -0.785f, half = 0.95f;
        float a0 = a_mid - half, a1 = a_mid - half + 2 * half * grow;
        for (int k = 0; k < 48; ++k) {
            float t = k / 47.0f;
            float a = a0 + (a1 - a0) * t;
            // 48 discs along the arc thicken from radius 1.5 at the ends to 9.5 in the middle
            // following sin(πt), and shade from orange to white toward the middle.
            float wgt = std::sin(kPi * t);
            s.shape(sd_circle(cx + std::cos(a) * r, cy + std::sin(a) * r, 1.5f + wgt * 8),
                    solid(mix(rgb(255, 190, 70), rgb(255, 255, 255), wgt)), 0, 0, 120, 120);
        }
        s.glow(4, rgb(255, 220, 120, 220));
        // From frame 2 on, six sparkles fly outward 6 px per frame, spread 0.35 rad apart around
        // the arc's middle, with every other one placed 6 px further out.
        if (f >= 2) {
            for (int k = 0; k < 6; ++k) {
                float a = a_mid + (k - 2.5f) * 0.35f;
                float d = r + 6 + (f - 2) * 6.0f + (k % 2) * 6;
                draw_sparkle(s, cx + std::cos(a) * d, cy + std::sin(a) * d, 6 - (k % 3), rgb(255, 255, 220));
            }
        }
        // The frame is placed in the strip at x = ox, with its fade as the alpha multiplier.
        c.draw(s, ox, 0, 1.0f, fade);
    }
    save(c, "img/effect/001.png");
}

void effect_appear() {  // 10 frames of 120 x 240: a pillar of light
    // Ten 120 x 240 frames. grow reaches 1 at frame 3. From frame 6 on, alpha falls to 0.8, 0.6,
    // 0.4 and 0.2, and the pillar's half width, 10 + 34 × grow = 44 px at full size, also loses
    // 15% of its 34 px part per frame.
    Canvas c(1200, 240);
    for (int f = 0; f < 10; ++f) {
        float ox = f * 120.0f;
        float grow = std::min(1.0f, (f + 1) / 4.0f);
        float fade = f < 6 ? 1.0f : 1.0f - (f - 5) * 0.2f;
        float half = 10 + 34 * grow * (f < 6 ? 1.0f : 1.0f - (f - 5) * 0.15f);
        Canvas s(120, 240);
        s.each([&](int x, int y, const Rgba&) {
            // d is the distance of the pixel centre (x + 0.5) from the column's centre line,
            // measured in half widths. 1 - d² gives a parabolic profile that reaches zero at the
            // edge, and the second factor raises brightness from 0.4 at the top to nearly 1.0 at
            // the bottom.
            float d = std::fabs(x + 0.5f - 60) / half;
            float k = std::max(0.0f, 1 - d * d) * (0.4f + 0.6f * (y / 240.0f));
            float top = grow * 240;
            // Rows above 240 - grow × 240 are cleared, so the pillar rises from the bottom: frame
            // 0 shows only the lowest 60 rows.
            if (y < 240 - top) k *= 0.0f;
            return Rgba{0.75f + 0.25f * k, 0.7f + 0.3f * k, 1.0f, k * 0.9f};
        });
        s.shape(sd_ellipse(60, 226, 50 * grow, 10 * grow), solid(rgb(200, 220, 255, 200)));
        for (int k = 0; k < 8; ++k) {
            float x = 20 + (hash_u(k * 3 + 1) % 80);
            // Each sparkle rises 22 px per frame and wraps within a 220 px span, so y stays
            // between just above 10 and 230.
            float y = 230 - std::fmod((hash_u(k * 3 + 2) % 240) + f * 22.0f, 220.0f);
            draw_sparkle(s, x, y, 4 + (k % 3) * 2.0f, rgb(255, 255, 255));
        }
        c.draw(s, ox, 0, 1.0f, fade);
    }
    save(c, "img/effect/002.png");
}

void effect_burst() {  // 10 frames of 180 x 180: defeat burst
    // Ten 180-px frames with t running from 0.1 to 1.0. From frame 5 on, alpha falls by 0.17 per
    // frame, reaching 0.15 at frame 9.
    Canvas c(1800, 180);
    for (int f = 0; f < 10; ++f) {
        float ox = f * 180.0f;
        float t = (f + 1) / 10.0f;
        float fade = f < 5 ? 1.0f : 1.0f - (f - 4) * 0.17f;
        Canvas s(180, 180);
        // In the first four frames, a white core of radius 20, 34, 48 and then 62 fades to
        // transparent at its rim.
        if (f < 4) {
            Canvas core(180, 180);
            core.shape(sd_circle(90, 90, 20 + f * 14.0f), radial(90, 90, 20 + f * 14.0f, rgb(255, 255, 255), rgb(255, 200, 80, 0)));
            s.draw(core, 0, 0);
        }
        // The shock ring grows from radius 26.4 to 84 while its width shrinks from 6.4 to 1.
        s.stroke(sd_circle(90, 90, 20 + t * 64), 6 * (1 - t) + 1, solid(rgb(255, 240, 170)));
        for (int k = 0; k < 10; ++k) {
            float a = k * 2 * kPi / 10 + 0.3f;
            float r = 16 + t * 70;
            // Ten stars fly out at radius 16 + 70t, shrinking from 9.36 to 4.5 px, with hues 30
            // degrees apart starting from 40.
            draw_star(s, 90 + std::cos(a) * r, 90 + std::sin(a) * r, 9 * (1.1f - t * 0.6f), hsv(40 + k * 30.0f, 0.5f, 1.0f));
        }
        s.glow(3, rgb(255, 230, 150, 200));
        c.draw(s, ox, 0, 1.0f, fade);
    }
    save(c, "img/effect/003.png");
}

// ---------------------------------------------------------------- stage end pictures

void cutin() {
    // An 800 x 200 JPEG banner: a diagonal gradient, forty translucent horizontal speed lines at
    // hashed positions, white bars at top and bottom, the heroine's face on the left and the
    // caption to its right.
    const int W = 800, H = 200;
    Canvas c(W, H);
    c.fill(linear(0, 0, rgb(255, 190, 80), W, H, rgb(230, 80, 120)));
    for (int i = 0; i < 40; ++i) {  // speed lines
        float y = (hash_u(i + 11) % 200);
        float x = (hash_u(i + 51) % 800);
        c.shape(sd_segment(x, y, x + 160 + (i % 5) * 40.0f, y, 1.5f + (i % 3)), solid(rgb(255, 255, 230, 120)));
    }
    // The bars extend 10 px past both sides, so their ends never show a soft edge.
    c.shape(sd_round_rect(-10, 0, 810, 8, 0), solid(rgb(255, 255, 255)));
    c.shape(sd_round_rect(-10, 192, 810, 200, 0), solid(rgb(255, 255, 255)));
    // The face canvas is 200 x 200, with a 180-px portrait at (10, 14), and is drawn into the
    // banner at x = 60.
    Canvas face(200, 200);
    draw_heroine_face(face, 10, 14, 180);
    c.draw(face, 60, 0);
    Canvas t(W, H);
    const std::string caption = "ステージクリア！";
    int cw = 0, ch = 0;
    Canvas::text_size(caption, 62, false, &cw, &ch);
    // A caption 400 px wide starts at 360; the 280 floor stops a caption wider than 560 px from
    // starting over the face, which spans x 60..260.
    float cx = std::max(280.0f, 560.0f - cw / 2.0f);  // centred in the space right of the face
    t.text(caption, cx, (H - ch) / 2.0f, 62, linear(0, 60, rgb(255, 255, 255), 0, 130, rgb(255, 240, 160)), 6,
           rgb(150, 40, 80));
    t.glow(4, rgb(255, 255, 255, 120));
    c.draw(t, 0, 0);
    for (int i = 0; i < 8; ++i) draw_sparkle(c, 300 + i * 60.0f, 40 + (i % 2) * 110.0f, 9, rgb(255, 255, 255));
    save(c, "img/cutin.jpg");
}

void clear_picture() {
    const int W = 560, H = 160;
    Canvas c(W, H);
    Canvas t(W, H);
    int tw = 0, th = 0;
    // The text is measured in the Latin bold face (true) at size 76 and centred both ways on its
    // own canvas, which then glows; stars and sparkles mark opposite corners.
    Canvas::text_size("STAGE CLEAR", 76, true, &tw, &th);
    float x = (W - tw) / 2.0f, y = (H - th) / 2.0f;
    t.text("STAGE CLEAR", x, y, 76, linear(0, y + 8, rgb(255, 255, 220), 0, y + th - 8, rgb(255, 170, 30)), 6,
           rgb(120, 50, 20), true);
    t.glow(6, rgb(255, 230, 130, 200));
    c.draw(t, 0, 0);
    draw_star(c, 30, 40, 18, rgb(255, 230, 120));
    draw_star(c, W - 30.0f, H - 40.0f, 18, rgb(255, 230, 120));
    draw_sparkle(c, W - 50.0f, 30, 12, rgb(255, 255, 255));
    draw_sparkle(c, 50, H - 30.0f, 12, rgb(255, 255, 255));
    save(c, "img/clear.png");
}

void miss_picture() {
    const int W = 420, H = 160;
    Canvas c(W, H);
    Canvas t(W, H);
    int tw = 0, th = 0;
    // Uses the same measured, centred layout without a glow; three segments then run a zigzag
    // crack from (40, 60) to (380, 100) over the letters.
    Canvas::text_size("MISS...", 84, true, &tw, &th);
    float x = (W - tw) / 2.0f, y = (H - th) / 2.0f;
    t.text("MISS...", x, y, 84, linear(0, y, rgb(220, 230, 255), 0, y + th, rgb(90, 110, 190)), 6, rgb(20, 20, 60), true);
    c.draw(t, 0, 0);
    // a crack across the letters
    c.shape(sd_segment(40, 60, 160, 90, 2), solid(rgb(20, 20, 60, 200)));
    c.shape(sd_segment(160, 90, 250, 70, 2), solid(rgb(20, 20, 60, 200)));
    c.shape(sd_segment(250, 70, 380, 100, 2), solid(rgb(20, 20, 60, 200)));
    save(c, "img/miss.png");
}

// ---------------------------------------------------------------- buttons and small UI

void round_button(Canvas& c, const Rgba& col) {
    // A 29-px disc lit from the upper left, a 3 px white rim on its edge, and a thin dark line
    // just outside at radius 31 that sets it off from what lies behind.
    auto b = sd_circle(32, 32, 29);
    c.shape(b, radial(24, 20, 40, shade(col, 1.5f), shade(col, 0.7f)));
    c.stroke(b, 3, solid(rgb(255, 255, 255)));
    c.stroke(sd_circle(32, 32, 31), 1.2f, solid(rgb(0, 0, 0, 120)));
}

void buttons() {
    {  // retry: a circular arrow
        Canvas c(64, 64);
        round_button(c, rgb(80, 170, 90));
        // The ring with radii 11..19 loses the wedge between (32, 33), (64, 10) and (64, 33),
        // which leaves a gap at the upper right; the triangle beside the gap is the arrowhead.
        auto arc = sd_subtract(sd_ring(32, 33, 15, 4), sd_polygon({{32, 33}, {64, 10}, {64, 33}}));
        c.shape(arc, solid(rgb(255, 255, 255)));
        c.shape(sd_polygon({{40, 10}, {56, 18}, {42, 28}}), solid(rgb(255, 255, 255)));
        save(c, "img/retry.png");
    }
    {  // return: an arrow to the left into a door
        Canvas c(64, 64);
        round_button(c, rgb(80, 120, 210));
        c.shape(sd_round_rect(34, 16, 48, 48, 2), solid(rgb(255, 255, 255, 200)));
        c.shape(sd_segment(18, 32, 40, 32, 4), solid(rgb(255, 255, 255)));
        c.shape(sd_polygon({{12, 32}, {26, 20}, {26, 44}}), solid(rgb(255, 255, 255)));
        save(c, "img/return.png");
    }
    for (int k = 0; k < 2; ++k) {  // scroll arrows, pointing left, on the scroll bar's gray
        Canvas big(80, 80);
        // The canvas is cleared to the scroll bar's gray because these are saved as JPEG, which
        // stores no alpha. k = 0 draws a light arrow on dark gray and k = 1 an orange one on
        // brown; each is drawn at 80 x 80 and reduced to 20 x 20.
        big.clear(rgb(128, 128, 128));
        Rgba col = k == 0 ? rgb(235, 235, 235) : rgb(255, 165, 0);
        big.shape(sd_round_rect(4, 4, 76, 76, 10), solid(k == 0 ? rgb(100, 100, 110) : rgb(90, 60, 20)));
        auto tri = sd_polygon({{16, 40}, {58, 14}, {58, 66}});
        big.shape(tri, solid(col));
        save(downsample(big, 4), k == 0 ? "img/cursour_a.jpg" : "img/cursour_b.jpg");
    }
}

void numbers() {
    const Rgba cols[8] = {rgb(90, 170, 255), rgb(90, 220, 100), rgb(255, 90, 90), rgb(190, 120, 255),
                          rgb(255, 160, 50), rgb(60, 220, 220), rgb(255, 235, 80), rgb(240, 240, 250)};
    // Digits 1 to 8, each in its colour cols[n - 1]. '0' + n gives the character, text_size
    // centres it in the 64 px square, and glow runs on a separate canvas so it haloes only the
    // digit. Files run from img/num/001.png to 008.png.
    for (int n = 1; n <= 8; ++n) {
        Canvas c(64, 64);
        std::string s(1, char('0' + n));
        int tw = 0, th = 0;
        Canvas::text_size(s, 56, true, &tw, &th);
        Canvas t(64, 64);
        t.text(s, (64 - tw) / 2.0f, (64 - th) / 2.0f, 56,
               linear(0, 8, shade(cols[n - 1], 1.3f), 0, 56, shade(cols[n - 1], 0.85f)), 3, rgb(20, 20, 30), true);
        t.glow(2, with_alpha(cols[n - 1], 0.6f));
        c.draw(t, 0, 0);
        save(c, "img/num/" + num3(n) + ".png");
    }
}

void menu_tile(Canvas& c, const Rgba& col, float S) {
    // The corner radius is 20% of S and the outline width 4%, so the same tile scales to the 192
    // and 240 px canvases; the top 45% gets a faint white sheen clipped to the tile.
    auto tile = sd_round_rect(3, 3, S - 3, S - 3, S * 0.2f);
    c.shape(tile, linear(0, 0, shade(col, 1.45f), S, S, shade(col, 0.75f)));
    c.stroke(tile, S * 0.04f, solid(rgb(255, 255, 255)));
    c.shape(sd_intersect(tile, sd_round_rect(0, 0, S, S * 0.45f, 0)), solid(Rgba{1, 1, 1, 0.15f}));
}

void menu_icons() {
    const float S = 192;  // drawn at 2x of 96
    // Six 192 x 192 tiles, each reduced by 2 to 96 x 96 and saved as img/menu/001.png to 006.png.
    for (int m = 1; m <= 6; ++m) {
        Canvas c(192, 192);
        switch (m) {
        case 1: {  // stage select: a flag on a hill
            menu_tile(c, rgb(90, 170, 90), S);
            c.shape(sd_ellipse(96, 170, 80, 40), solid(rgb(60, 130, 60)));
            c.shape(sd_round_rect(84, 40, 92, 140, 3), solid(rgb(120, 80, 50)));
            c.shape(sd_polygon({{92, 42}, {150, 64}, {92, 88}}), linear(92, 42, rgb(255, 90, 90), 150, 88, rgb(200, 20, 40)));
            draw_star(c, 110, 65, 10, rgb(255, 240, 140));
            break;
        }
        case 2: {  // equipment: the glove icon enlarged
            menu_tile(c, rgb(210, 140, 70), S);
            Canvas g(64, 64);
            icon_glove(g);
            // The 64 px glove icon is drawn at 2× scale at (32, 32), filling 32..160 and so
            // centred in the tile.
            c.draw(g, 32, 32, 2.0f);
            break;
        }
        case 3: {  // shop: a bag of coins
            menu_tile(c, rgb(230, 190, 60), S);
            auto sack = sd_union(sd_ellipse(96, 120, 56, 46), sd_polygon({{72, 80}, {120, 80}, {130, 60}, {62, 60}}));
            c.shape(sack, linear(40, 60, rgb(230, 190, 130), 150, 170, rgb(160, 110, 60)));
            c.stroke(sack, 4, solid(rgb(90, 60, 30)));
            // The "G" is set in Latin bold at a fixed position, with coins stacked to its right.
            c.text("G", 78, 90, 52, solid(rgb(255, 230, 80)), 3, rgb(120, 80, 10), true);
            for (int k = 0; k < 3; ++k) c.shape(sd_ellipse(140 + k * 6.0f, 160 - k * 10.0f, 16, 6), solid(rgb(255, 210, 60)));
            break;
        }
        case 4: {  // ranking: a crown
            menu_tile(c, rgb(200, 80, 140), S);
            auto crown = sd_polygon({{40, 140}, {36, 60}, {70, 96}, {96, 46}, {122, 96}, {156, 60}, {152, 140}});
            c.shape(crown, linear(40, 46, rgb(255, 245, 160), 152, 140, rgb(220, 150, 20)));
            c.stroke(crown, 4, solid(rgb(120, 70, 10)));
            for (int k = 0; k < 3; ++k) c.shape(sd_circle(66 + k * 30.0f, 120, 8), solid(k == 1 ? rgb(80, 160, 255) : rgb(230, 50, 90)));
            break;
        }
        case 5: {  // data: an open book
            menu_tile(c, rgb(90, 120, 220), S);
            auto left = sd_polygon({{24, 56}, {94, 66}, {94, 156}, {24, 146}});
            auto right = sd_polygon({{98, 66}, {168, 56}, {168, 146}, {98, 156}});
            c.shape(left, solid(rgb(255, 250, 235)));
            c.shape(right, solid(rgb(245, 240, 225)));
            c.stroke(left, 3, solid(rgb(60, 60, 100)));
            c.stroke(right, 3, solid(rgb(60, 60, 100)));
            for (int k = 0; k < 4; ++k) {
                c.shape(sd_segment(36, 84 + k * 16.0f, 84, 90 + k * 16.0f, 2), solid(rgb(150, 150, 180)));
                c.shape(sd_segment(108, 90 + k * 16.0f, 156, 84 + k * 16.0f, 2), solid(rgb(150, 150, 180)));
            }
            draw_star(c, 132, 40, 14, rgb(255, 230, 120));
            break;
        }
        default: {  // system: a gear
            menu_tile(c, rgb(130, 130, 150), S);
            Sdf gear = sd_circle(96, 96, 44);
            // Eight teeth are thick segments from radius 40 to 58, one every 45 degrees; the 18-px
            // hole is cut afterwards, through both the disc and the teeth.
            for (int k = 0; k < 8; ++k) {
                float a = k * kPi / 4;
                gear = sd_union(gear, sd_segment(96 + std::cos(a) * 40, 96 + std::sin(a) * 40, 96 + std::cos(a) * 58, 96 + std::sin(a) * 58, 10));
            }
            gear = sd_subtract(gear, sd_circle(96, 96, 18));
            c.shape(gear, linear(40, 40, rgb(240, 240, 250), 150, 150, rgb(150, 150, 170)));
            c.stroke(gear, 3, solid(rgb(60, 60, 80)));
            break;
        }
        }
        save(downsample(c, 2), "img/menu/" + num3(m) + ".png");
    }
}

void ranking_icons() {
    const float S = 240;  // 2x of 120
    {  // handle name: a name tag and a pen
        // Three 240 x 240 tiles, each reduced by 2 to 120 x 120 and saved under its own name.
        Canvas c(240, 240);
        menu_tile(c, rgb(80, 170, 200), S);
        auto tag = sd_round_rect(36, 70, 204, 170, 16);
        c.shape(tag, solid(rgb(255, 255, 255)));
        c.stroke(tag, 4, solid(rgb(40, 80, 110)));
        c.shape(sd_round_rect(36, 70, 204, 100, 12), solid(rgb(230, 80, 80)));
        c.text("NAME", 84, 72, 24, solid(rgb(255, 255, 255)), 0, rgb(0, 0, 0), true);
        c.shape(sd_segment(64, 140, 150, 140, 3), solid(rgb(120, 120, 140)));
        c.shape(sd_segment(150, 190, 210, 120, 9), linear(150, 190, rgb(255, 210, 80), 210, 120, rgb(230, 140, 40)));
        c.shape(sd_polygon({{143, 200}, {146, 184}, {156, 194}}), solid(rgb(60, 60, 60)));
        save(downsample(c, 2), "img/hnd.png");
    }
    {  // submit: an arrow rising out of a tray
        Canvas c(240, 240);
        menu_tile(c, rgb(240, 150, 60), S);
        c.shape(sd_round_rect(50, 160, 190, 190, 8), solid(rgb(255, 255, 255)));
        c.shape(sd_round_rect(102, 80, 138, 160, 6), solid(rgb(255, 255, 255)));
        c.shape(sd_polygon({{70, 96}, {120, 40}, {170, 96}}), solid(rgb(255, 255, 255)));
        draw_star(c, 184, 56, 20, rgb(255, 240, 140));
        save(downsample(c, 2), "img/submit.png");
    }
    {  // net ranking: a globe with a crown
        Canvas c(240, 240);
        menu_tile(c, rgb(90, 90, 200), S);
        auto globe = sd_circle(120, 136, 64);
        c.shape(globe, radial(100, 110, 80, rgb(140, 220, 255), rgb(40, 110, 200)));
        // Intersecting with the globe clips the two land patches to its disc.
        c.shape(sd_intersect(globe, sd_ellipse(100, 120, 30, 22)), solid(rgb(110, 200, 110)));
        c.shape(sd_intersect(globe, sd_ellipse(150, 160, 26, 30)), solid(rgb(110, 200, 110)));
        // The meridian is an ellipse outline and the equator is a stroke around a segment of half
        // width 0.1, both in translucent white.
        c.stroke(sd_ellipse(120, 136, 28, 64), 2, solid(rgb(255, 255, 255, 160)));
        c.stroke(sd_segment(56, 136, 184, 136, 0.1f), 2, solid(rgb(255, 255, 255, 160)));
        c.stroke(globe, 4, solid(rgb(20, 50, 110)));
        auto crown = sd_polygon({{80, 70}, {76, 24}, {100, 46}, {120, 16}, {140, 46}, {164, 24}, {160, 70}});
        c.shape(crown, linear(80, 16, rgb(255, 245, 160), 160, 70, rgb(220, 150, 20)));
        c.stroke(crown, 4, solid(rgb(120, 70, 10)));
        save(downsample(c, 2), "img/net_rank.png");
    }
}

}  // namespace

int generate_pictures(const std::string& data_dir, const std::vector<std::string>& face_names) {
    // Sets the output root and clears the failure count before drawing, so a second call starts
    // from zero. Each step below writes its own files and only adds to g_failures, so one failed
    // picture does not stop the rest.
    g_root = data_dir;
    g_failures = 0;
    window_skin("img/window.png", rgb(20, 30, 70), rgb(70, 110, 200), rgb(255, 220, 120));
    window_skin("img/window2.png", rgb(60, 20, 50), rgb(200, 110, 170), rgb(255, 240, 200));
    for (int w = 0; w < 6; ++w) {
        world_picture(w);
        cell_panel(w);
    }
    item_icons();
    ui_icons();
    tile_strips();
    logo();
    char_sheet(kMio, "img/chara/mio.png");
    char_sheet(kSora, "img/chara/sora.png");
    monster_sheet();
    faces(face_names);
    effect_attack();
    effect_appear();
    effect_burst();
    cutin();
    clear_picture();
    miss_picture();
    buttons();
    numbers();
    menu_icons();
    ranking_icons();
    return g_failures;
}
