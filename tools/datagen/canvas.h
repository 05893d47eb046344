// Small software canvas for the data generator: premultiplied float RGBA,
// antialiased shapes by signed distance, gradients, noise, text through SDL_ttf,
// and PNG/JPEG output through SDL_image.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Rgba {
    float r, g, b, a;
};

Rgba rgb(int r, int g, int b, int a = 255);
Rgba hsv(float h, float s, float v, float a = 1.0f);  // h in degrees
Rgba mix(const Rgba& x, const Rgba& y, float t);
Rgba shade(const Rgba& c, float k);  // k > 1 lighter, k < 1 darker
Rgba with_alpha(const Rgba& c, float a);

struct Vec2 {
    float x, y;
};

// A paint gives the colour of a point.
using Paint = std::function<Rgba(float x, float y)>;
Paint solid(const Rgba& c);
Paint linear(float x0, float y0, const Rgba& c0, float x1, float y1, const Rgba& c1);
Paint radial(float cx, float cy, float r, const Rgba& inner, const Rgba& outer);

// Signed distance: negative inside.
using Sdf = std::function<float(float x, float y)>;
Sdf sd_circle(float cx, float cy, float r);
Sdf sd_ellipse(float cx, float cy, float rx, float ry);
Sdf sd_round_rect(float x0, float y0, float x1, float y1, float radius);
Sdf sd_polygon(const std::vector<Vec2>& pts);
Sdf sd_segment(float x0, float y0, float x1, float y1, float half_width);
Sdf sd_ring(float cx, float cy, float r, float half_width);
Sdf sd_union(Sdf a, Sdf b);
Sdf sd_subtract(Sdf a, Sdf b);
Sdf sd_intersect(Sdf a, Sdf b);
std::vector<Vec2> star_points(float cx, float cy, float outer, float inner, int points, float rot_deg = -90.0f);

float noise2(float x, float y, int seed);                     // value noise 0..1
float fbm(float x, float y, int seed, int octaves = 4);        // fractal noise 0..1
unsigned hash_u(unsigned x);

class Canvas {
public:
    Canvas(int w, int h);
    int w() const { return w_; }
    int h() const { return h_; }

    void clear(const Rgba& c);
    void fill(const Paint& p);  // whole canvas, over
    // Fill a shape; the bounding box limits the work.
    void shape(const Sdf& sdf, const Paint& p, float bx0, float by0, float bx1, float by1);
    void shape(const Sdf& sdf, const Paint& p);  // whole canvas as box
    // Outline of a shape: band of |d| < width/2.
    void stroke(const Sdf& sdf, float width, const Paint& p);
    void blend_pixel(int x, int y, const Rgba& c, float cover);
    Rgba get(int x, int y) const;
    void set(int x, int y, const Rgba& c);

    // Per-pixel function over the whole canvas (replaces).
    void each(const std::function<Rgba(int x, int y, const Rgba& old)>& f);
    // Draw another canvas with its top-left at (x, y), scaled by s (bilinear), alpha multiplier.
    void draw(const Canvas& src, float x, float y, float s = 1.0f, float alpha = 1.0f);
    // Draw a region of another canvas stretched into a destination rectangle.
    void draw_region(const Canvas& src, int sx, int sy, int sw, int sh, float dx, float dy, float dw, float dh,
                     float alpha = 1.0f);
    void rotate_draw(const Canvas& src, float cx, float cy, float angle_rad, float scale, float alpha = 1.0f);
    void glow(float radius, const Rgba& colour);  // adds a soft halo behind the existing alpha
    void blur(int radius);

    // Text (UTF-8). Returns the width drawn.
    int text(const std::string& utf8, float x, float y, int size, const Paint& p, int outline = 0,
             const Rgba& outline_colour = Rgba{0, 0, 0, 1}, bool latin_bold = false);
    static void text_size(const std::string& utf8, int size, bool latin_bold, int* w, int* h);

    bool save_png(const std::string& path) const;
    bool save_jpg(const std::string& path, int quality = 90) const;

private:
    int w_, h_;
    std::vector<Rgba> px_;  // premultiplied
};

// Fonts are set once at start.
void canvas_set_fonts(const std::string& japanese_font, const std::string& latin_bold_font);
void canvas_close_fonts();
// Number of failed font opens (text that could not be drawn).
int canvas_font_errors();
