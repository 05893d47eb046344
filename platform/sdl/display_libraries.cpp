// The display's client libraries (libX11, libwayland-client) as SDL loads
// them: the game calls a few of their functions itself, on the very same
// library and connection as SDL.
#include <dlfcn.h>

#include "sdl_internal.h"

void* display_library_symbol(const char* library, const char* name) {
    // SDL runs on the system's client library, linked or loaded: the game
    // calls the very same one.
    if (void* f = dlsym(RTLD_DEFAULT, name)) return f;
    void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    return lib ? dlsym(lib, name) : nullptr;
}

void* wayland_client_symbol(const char* name) { return display_library_symbol("libwayland-client.so.0", name); }

void* x11_symbol(const char* name) { return display_library_symbol("libX11.so.6", name); }
