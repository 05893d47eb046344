// Where a window lies on its X screen, asked of the X server itself.
#pragma once

struct SDL_Window;

struct WindowPlace {
    int x = 0, y = 0, w = 0, h = 0;  // the window's inside, in screen pixels
    int screen_w = 0, screen_h = 0;
};

// False when the window is not an X window (or the bench has no Xlib).
bool x_window_place(SDL_Window* window, WindowPlace* place);
