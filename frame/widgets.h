// Small drawing and hit-test routines shared by the screens.
#pragma once

struct WindowFrame;

// x1 <= mouse_x < x2 and y1 <= mouse_y < y2.
bool mouse_in_rect(int x1, int y1, int x2, int y2);
// A window skin around (x1, y1)-(x2, y2); fill 0 for none, alpha 0-255 its opacity.
void draw_window_frame(int alpha, int fill, const WindowFrame& frame, int x1, int y1, int x2, int y2);
// A diagonal blend over the whole screen, first colour top-left, second bottom-right.
void draw_gradient_background(int first, int second);
// An image stretched to width × height at step / steps of the way from (x0, y0) to (x1, y1).
void draw_tweened_image(int x0, int y0, int x1, int y1, int width, int height, int step, int steps, int image);
// Word-wrapped text in the default font from x 420, 360 pixels wide, between y_top and y_bottom.
void draw_wrapped_text(int y_top, int y_bottom, const char* text, int color);
// Word-wrapped text in a font from (420, 430), 370 pixels wide, 160 high.
void draw_wrapped_text_font(const char* text, int color, int font);
