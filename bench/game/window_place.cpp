// Where a window lies on its X screen, asked of the X server itself (kept
// apart from the bench's other code, whose names clash with Xlib's).
#include "bench/game/window_place.h"

#include <SDL.h>
#include <SDL_syswm.h>

bool x_window_place(SDL_Window* window, WindowPlace* place) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return false;
    Window child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, info.info.x11.window, a.root, 0, 0, &x, &y, &child)) return false;
    place->x = x;
    place->y = y;
    place->w = a.width;
    place->h = a.height;
    place->screen_w = WidthOfScreen(a.screen);
    place->screen_h = HeightOfScreen(a.screen);
    return true;
#else
    (void)window;
    (void)place;
    return false;
#endif
}
