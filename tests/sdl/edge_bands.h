// A picture for reading back where the back buffer lands in a window: a band
// of colour along each edge and a white square in the middle, so that a
// picture drawn shifted, shrunk or cut shows. And the reading back of what
// the game put in its window surface.
#pragma once

#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/kit.h"

constexpr Uint32 kBandLeft = 0xFF0000, kBandRight = 0x00FF00, kBandTop = 0x0000FF, kBandBottom = 0xFFFF00,
                 kMiddle = 0xFFFFFF;

inline void draw_edge_bands() {
    clear_screen(nullptr);
    draw_rect(0, 0, 800, 600, make_color(40, 40, 40), 1);
    draw_rect(0, 0, 10, 600, make_color(255, 0, 0), 1);
    draw_rect(790, 0, 800, 600, make_color(0, 255, 0), 1);
    draw_rect(10, 0, 790, 10, make_color(0, 0, 255), 1);
    draw_rect(10, 590, 790, 600, make_color(255, 255, 0), 1);
    draw_rect(390, 290, 410, 310, make_color(255, 255, 255), 1);
}

// The window surface's pixels as 0xRRGGBB, row by row, and its size
// (nothing without a surface).
inline std::vector<Uint32> window_surface_pixels(SDL_Window* window, int* w, int* h) {
    std::vector<Uint32> out;
    SDL_Surface* win = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!win) return out;
    *w = win->w;
    *h = win->h;
    const int bytes = win->format->BytesPerPixel;
    out.reserve(static_cast<size_t>(win->w) * win->h);
    SDL_LockSurface(win);
    for (int y = 0; y < win->h; ++y) {
        for (int x = 0; x < win->w; ++x) {
            Uint32 v = 0;
            std::memcpy(&v, static_cast<const Uint8*>(win->pixels) + y * win->pitch + x * bytes, bytes);
            Uint8 r, g, b;
            SDL_GetRGB(v, win->format, &r, &g, &b);
            out.push_back((static_cast<Uint32>(r) << 16) | (g << 8) | b);
        }
    }
    SDL_UnlockSurface(win);
    return out;
}
