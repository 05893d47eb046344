// The X window and display behind the kit's window (apart from the tests, whose test
// framework does not mix with the X headers' macros).
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/sdl_internal.h"

unsigned long kit_x_window_id() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_sdl.window || !SDL_GetWindowWMInfo(g_sdl.window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

void* kit_x_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_sdl.window || !SDL_GetWindowWMInfo(g_sdl.window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}
