/*
 * Holds stateless drawing helpers that the screens share. Hit tests read the mouse from g_input,
 * and every drawing call goes through the platform kit. The window frame uses a nine-piece skin,
 * the gradient fills the 800×600 screen with diagonal lines, and the tween places an image part of
 * the way along a path. The two text wrappers walk a string one character at a time. take_char
 * keeps a two-byte character whole, and each wrapper stops drawing once its box is full.
 */
#include "frame/widgets.h"

#include <cstring>

#include "frame/records.h"
#include "platform/kit.h"

// The rectangle is half-open, so two rectangles that share an edge never both match one point.
bool mouse_in_rect(int x1, int y1, int x2, int y2) {
    return x1 <= g_input->mouse_x && g_input->mouse_x < x2 && y1 <= g_input->mouse_y && g_input->mouse_y < y2;
}

void draw_window_frame(int alpha, int fill, const WindowFrame& f, int x1, int y1, int x2, int y2) {
    // The fill is inset 2 pixels and drawn with blend mode 1 at the given alpha. The mode is then
    // reset to 0 so later drawing stays opaque.
    if (fill != 0) {
        set_blend_mode(1, alpha);
        draw_rect(x1 + 2, y1 + 2, x2 - 2, y2 - 2, fill, 1);
        set_blend_mode(0, 0);
    }
    // The corners stay 16×16 and the edges stretch between them. Piece 4 is not drawn; the
    // optional fill stands in for it.
    draw_image_stretched(x1, y1, x1 + 16, y1 + 16, f.piece[0], 1);
    draw_image_stretched(x1 + 16, y1, x2 - 16, y1 + 16, f.piece[1], 1);
    draw_image_stretched(x2 - 16, y1, x2, y1 + 16, f.piece[2], 1);
    draw_image_stretched(x1, y1 + 16, x1 + 16, y2 - 16, f.piece[3], 1);
    draw_image_stretched(x2 - 16, y1 + 16, x2, y2 - 16, f.piece[5], 1);
    draw_image_stretched(x1, y2 - 16, x1 + 16, y2, f.piece[6], 1);
    draw_image_stretched(x1 + 16, y2 - 16, x2 - 16, y2, f.piece[7], 1);
    draw_image_stretched(x2 - 16, y2 - 16, x2, y2, f.piece[8], 1);
}

void draw_gradient_background(int first, int second) {
    // Each colour is split into three bytes, taken from bits 16 to 23, 8 to 15 and 0 to 7.
    int a[3] = {(first >> 16) & 255, (first >> 8) & 255, first & 255};
    int b[3] = {(second >> 16) & 255, (second >> 8) & 255, second & 255};
    int d[3], mid[3];
    for (int c = 0; c < 3; ++c) {
        d[c] = b[c] - a[c];
        // mid is the colour halfway between the two. For example, (128,0,0) to black gives a first
        // channel of 64.
        mid[c] = a[c] + d[c] / 2;
    }
    for (int i = 0; i < 800; ++i) {
        double t[3];
        // t runs from 0 to half of d across the 800 steps. At i = 400, going from red 128 to 0,
        // t[0] is -32, so the first line is drawn with 96 and the second with 32.
        for (int c = 0; c < 3; ++c) t[c] = (d[c] / 800.0) * i * 0.5;
        // Scaling by 0.75 maps the 800 steps onto the 600-pixel height. Each first line closes the
        // top-left triangle, and each second line closes the bottom-right triangle.
        int y = static_cast<int>(i * 0.75);
        draw_line(0, y, i, 0,
                  make_color(static_cast<int>(a[0] + t[0]), static_cast<int>(a[1] + t[1]), static_cast<int>(a[2] + t[2])),
                  1);
        draw_line(i, 600, 800, y,
                  make_color(static_cast<int>(mid[0] + t[0]), static_cast<int>(mid[1] + t[1]),
                             static_cast<int>(mid[2] + t[2])),
                  1);
    }
}

void draw_tweened_image(int x0, int y0, int x1, int y1, int width, int height, int step, int steps, int image) {
    // Clamping steps to at least 1 avoids a division by zero. step 0 gives (x0, y0) and step ==
    // steps gives (x1, y1).
    if (steps < 1) steps = 1;
    // For example, x0 = 0, x1 = 100, steps = 4 and step = 1 give x = 25. The cast to int truncates
    // toward zero.
    double x = (static_cast<double>(x1 - x0) / steps) * step + x0;
    double y = (static_cast<double>(y1 - y0) / steps) * step + y0;
    draw_image_stretched(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                         static_cast<int>(y + height), image, 1);
}

namespace {
// Copies the character at text[i] (one byte, or two for a lead byte that has
// a second byte) into ch and gives its length.
int take_char(const char* text, size_t i, char ch[3]) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte that ends the string is copied alone, so the terminator is never taken as a
    // second byte.
    if (is_lead_byte(c) && text[i + 1] != 0) {
        ch[0] = text[i];
        ch[1] = text[i + 1];
        ch[2] = 0;
        return 2;
    }
    ch[0] = text[i];
    ch[1] = 0;
    return 1;
}
}  // namespace

void draw_wrapped_text(int y_top, int y_bottom, const char* text, int color) {
    if (!text || !*text) return;
    // h counts 18 pixels for each line already opened, while the drawn line pitch is the default
    // font size plus 2.
    int line = 0, x = 0, h = 18;
    for (size_t i = 0; text[i];) {
        // A newline opens a new line without drawing. The height check runs only before a
        // character is drawn, so trailing newlines end nothing.
        if (text[i] == 0x0A) {
            ++line;
            h += 18;
            x = 0;
            ++i;
            continue;
        }
        char ch[3];
        i += take_char(text, i, ch);
        int w = text_width_fmt("%s", ch);
        // The wrap is decided before drawing, so a character is never split across lines.
        if (x + w >= 360) {
            ++line;
            h += 18;
            x = 0;
        }
        if (h >= y_bottom - y_top) return;
        draw_text_fmt(420 + x, y_top + (default_font_size() + 2) * line, color, "%s", ch);
        x += w;
    }
}

void draw_wrapped_text_font(const char* text, int color, int font) {
    if (!text || !*text) return;
    int s = 0;
    font_query(font, &s);
    int line = 0, x = 0;
    for (size_t i = 0; text[i];) {
        if (text[i] == 0x0A) {
            ++line;
            x = 0;
            ++i;
            continue;
        }
        char ch[3];
        i += take_char(text, i, ch);
        int w = text_width_fmt_font(font, "%s", ch);
        if (x + w >= 370) {
            ++line;
            x = 0;
        }
        if ((line + 1) * s >= 160) return;
        draw_text_font(420 + x, 430 + (s + 1) * line, ch, color, font, 0, 0);
        x += w;
    }
}
