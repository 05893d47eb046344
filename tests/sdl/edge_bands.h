// A picture for reading back where the back buffer lands in a window: a band
// of colour along each edge and a white square in the middle, so that a
// picture drawn shifted, shrunk or cut shows.
#pragma once

#include <SDL.h>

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
