// What the game asks of a Wayland compositor beyond what SDL asks.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <cstring>

#include "sdl_internal.h"

// A Wayland compositor may keep the window fullscreen but size it for less
// than the output and fill the rest with its own colour: weston's desktop
// shell, when a fullscreen window is maximised, gives it its work area (the
// output less the panel). Asked for fullscreen again, it gives the whole
// output, and the window stays maximised for when it leaves fullscreen. SDL
// asks only when the window is not fullscreen yet, and leaving fullscreen to
// ask again trips weston's check of the maximised size (the connection
// ends), so the request goes straight to the window's toplevel. Once for
// each such size: a compositor that means it is not asked again.
void wayland_fill_fullscreen() {
    static int asked_w = 0, asked_h = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!g_sdl.window || !driver || std::strcmp(driver, "wayland") != 0) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_sdl.window, &w, &h);
    SDL_Rect whole{};
    if (!(SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_FULLSCREEN) || w <= 0 || h <= 0 ||
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(g_sdl.window), &whole) != 0)
        return;
    if (w >= whole.w && h >= whole.h) {
        asked_w = asked_h = 0;
        return;
    }
    if (w == asked_w && h == asked_h) return;
    asked_w = w;
    asked_h = h;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_sdl.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.xdg_toplevel)
        return;
    // Request 11 of xdg_toplevel is set_fullscreen(output), with no output
    // here: the compositor's choice (weston keeps the window's).
    using Marshal = void (*)(void*, uint32_t, ...);
    const uint32_t kSetFullscreen = 11;
    if (void* marshal = wayland_client_symbol("wl_proxy_marshal"))
        reinterpret_cast<Marshal>(marshal)(info.info.wl.xdg_toplevel, kSetFullscreen, static_cast<void*>(nullptr));
}
