// How the back buffer reaches the window.
//
// Every picture is drawn on the CPU into the 800×600 back buffer. A flip
// shows it in one of two ways, chosen once when the kit starts:
//
//  - The window surface: memory that the window system shows directly
//    (shared-memory images on X11). Only video drivers with such a surface of
//    their own offer it: x11, and the dummy and offscreen drivers of tests.
//    The picture is copied into it, or stretched on the CPU between black
//    bars when the window is not 800×600; only the rows and columns that
//    changed since the last flip are copied and sent, and the bars are
//    painted only when the window is new, resized or exposed.
//  - A texture: one streaming texture of an SDL renderer on the window,
//    which the graphics driver scales into the window between black bars.
//    Taken where OpenGL runs on graphics hardware, and on every driver
//    without a surface of its own (Wayland), even when its OpenGL is a
//    rasteriser on the CPU: a picture at full speed beats none at all.
//
// On x11 the choice depends on the OpenGL driver: hardware gets the texture,
// a rasteriser on the CPU (llvmpipe in a virtual machine or under Xvfb) the
// window surface, which costs far less than drawing a texture on the CPU.
// A machine without any graphics device node has only rasterisers, so it
// gets the window surface at once. Elsewhere the driver is asked in a
// short-lived child process (driver_probe.cpp), started before the video
// driver and answered by the first flip (the game loads its data
// meanwhile), with a time limit: a driver that hangs or crashes while
// making its first context stops only that child, and the game's own
// process never loads a GL driver it does not use. The window is made
// hidden without OpenGL; a hardware answer replaces it, still hidden, by one
// made for OpenGL, so the window that is shown has the flags of its path,
// and every property is set on it.
//
// HOSHI_SOFTWARE_RENDER=1 asks for the window surface and no graphics
// driver. A driver without a surface of its own cannot give one: the game
// says so on stderr and shows the picture through the texture.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdl_internal.h"

PresentForce g_present_force = PresentForce::kNone;

namespace {

constexpr int kMinWindowW = kPictureW / 4;
constexpr int kMinWindowH = kPictureH / 4;

bool is_driver(const char* driver, const char* name) { return driver && std::strcmp(driver, name) == 0; }

// Video drivers whose windows have a surface of their own.
bool driver_has_own_surface(const char* driver) {
    return is_driver(driver, "x11") || is_driver(driver, "dummy") || is_driver(driver, "offscreen");
}

bool software_render_asked() {
    const char* sw = std::getenv("HOSHI_SOFTWARE_RENDER");
    return sw && std::strcmp(sw, "1") == 0;
}

// ---- State ----------------------------------------------------------------------

enum class Way { kNone, kSurface, kTexture };

struct Band {
    int y0, y1;  // rows of the picture, both included
    int x0, x1;  // columns, both included
};

// Linear stretching of the picture to the window's picture rectangle:
// for each window column and row, the picture's column (row) to its left
// (above) and the weight 0-255 of the next one.
struct Stretch {
    int w = 0, h = 0;
    std::vector<int> xi, yi;
    std::vector<uint32_t> xw, yw;
    std::vector<uint32_t> rows;  // each picture row stretched to width w
    SDL_Surface* staging = nullptr;  // w × h in the picture's format, for windows of another format
};

struct Present {
    Way way = Way::kNone;
    bool decision_pending = false;  // x11: the child's answer is awaited at the first flip
    std::string not_asked;          // x11: why the graphics driver was not asked
    bool window_visible = false;
    std::string why;
    std::string gl_name;
    std::string title;
    unsigned window_flags = 0;
    bool repaint_all = true;
    SDL_Surface* last_surface = nullptr;  // the window surface painted last
    int last_w = 0, last_h = 0;
    void* last_pixels = nullptr;
    std::vector<uint32_t> last_picture;  // the picture as last shown
    // What changed, and the window rectangles sent: kept from flip to flip
    // so that a flip allocates nothing.
    std::vector<Band> bands;
    std::vector<SDL_Rect> sent;
    Stretch stretch;
    PresentStats stats;
};

Present g_present;

void apply_window_properties(SDL_Window* w) {
    SDL_SetWindowMinimumSize(w, kMinWindowW, kMinWindowH);
}

SDL_Window* make_window(unsigned extra_flags) {
    SDL_Window* w = SDL_CreateWindow(g_present.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureW,
                                     kPictureH, g_present.window_flags | SDL_WINDOW_HIDDEN | extra_flags);
    if (w) apply_window_properties(w);
    return w;
}

void drop_texture() {
    if (g_sdl.window_texture) SDL_DestroyTexture(g_sdl.window_texture);
    if (g_sdl.window_renderer) SDL_DestroyRenderer(g_sdl.window_renderer);
    g_sdl.window_texture = nullptr;
    g_sdl.window_renderer = nullptr;
}

// A renderer and its streaming texture on the window.
bool setup_texture(SDL_Window* w) {
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
    if (!r) r = SDL_CreateRenderer(w, -1, 0);
    if (!r) return false;
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPictureW, kPictureH);
    if (!t) {
        SDL_DestroyRenderer(r);
        return false;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    g_sdl.window_renderer = r;
    g_sdl.window_texture = t;
    g_present.gl_name = current_gl_renderer_name();
    return true;
}

void show_window() {
    if (g_present.window_visible || !g_sdl.window) return;
    SDL_ShowWindow(g_sdl.window);
    g_present.window_visible = true;
    g_present.repaint_all = true;
}

// The x11 decision, once the child has answered: a hardware renderer gets
// a window made for OpenGL and the texture; anything else keeps the window
// surface.
void settle_decision() {
    g_present.decision_pending = false;
    std::string name, why;
    if (!driver_probe_answer(&name, &why)) {
        g_present.why = why;
        return;
    }
    if (is_software_gl_renderer(name)) {
        g_present.why = "OpenGL is " + name + ", a rasteriser on the CPU";
        return;
    }
    DisplayCall remaking_window;
    SDL_Window* gl_window = make_window(SDL_WINDOW_OPENGL);
    if (gl_window && setup_texture(gl_window)) {
        SDL_DestroyWindow(g_sdl.window);
        g_sdl.window = gl_window;
        g_present.way = Way::kTexture;
        g_present.why = "OpenGL is " + name;
        return;
    }
    drop_texture();
    if (gl_window) SDL_DestroyWindow(gl_window);
    g_present.why = "OpenGL is " + name + ", but no renderer could be made on it";
}

// ---- Finding what changed ----------------------------------------------------------

constexpr int kBandGap = 4;    // rows apart that still join one band
constexpr size_t kMaxBands = 16;

// The picture's changes since it was last shown, as bands of rows with the
// columns that changed in them; the copy of the last picture is brought up
// to date. All of it when the window must be painted whole.
void changed_bands(bool all, std::vector<Band>* bands) {
    bands->clear();
    SDL_Surface* c = g_sdl.canvas;
    std::vector<uint32_t>& last = g_present.last_picture;
    if (last.size() != static_cast<size_t>(kPictureW) * kPictureH) {
        last.assign(static_cast<size_t>(kPictureW) * kPictureH, 0);
        all = true;
    }
    for (int y = 0; y < kPictureH; ++y) {
        const uint32_t* now = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(c->pixels) + y * c->pitch);
        uint32_t* before = &last[static_cast<size_t>(y) * kPictureW];
        int x0 = 0, x1 = kPictureW - 1;
        if (!all) {
            if (std::memcmp(now, before, kPictureW * 4) == 0) continue;
            while (now[x0] == before[x0]) ++x0;
            while (now[x1] == before[x1]) --x1;
        }
        std::memcpy(before + x0, now + x0, static_cast<size_t>(x1 - x0 + 1) * 4);
        if (!bands->empty() && y - bands->back().y1 <= kBandGap) {
            Band& b = bands->back();
            b.y1 = y;
            b.x0 = std::min(b.x0, x0);
            b.x1 = std::max(b.x1, x1);
        } else {
            bands->push_back(Band{y, y, x0, x1});
        }
    }
    // Few rectangles for the window system: join the closest bands.
    while (bands->size() > kMaxBands) {
        size_t best = 0;
        for (size_t i = 1; i + 1 < bands->size(); ++i) {
            if ((*bands)[i + 1].y0 - (*bands)[i].y1 < (*bands)[best + 1].y0 - (*bands)[best].y1) best = i;
        }
        Band& a = (*bands)[best];
        const Band& b = (*bands)[best + 1];
        a.y1 = b.y1;
        a.x0 = std::min(a.x0, b.x0);
        a.x1 = std::max(a.x1, b.x1);
        bands->erase(bands->begin() + static_cast<long>(best) + 1);
    }
}

// ---- The window surface -----------------------------------------------------------

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// Source position (16.16) of the centre of output pixel i, when n source
// pixels are stretched to m.
void stretch_map(int n, int m, std::vector<int>* index, std::vector<uint32_t>* weight) {
    index->resize(static_cast<size_t>(m));
    weight->resize(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        long long f = ((2LL * i + 1) * n * 65536) / (2LL * m) - 32768;
        if (f < 0) f = 0;
        if (f > (n - 1) * 65536LL) f = (n - 1) * 65536LL;
        (*index)[static_cast<size_t>(i)] = static_cast<int>(f >> 16);
        (*weight)[static_cast<size_t>(i)] = static_cast<uint32_t>((f >> 8) & 0xFF);
    }
}

void prepare_stretch(int w, int h) {
    Stretch& s = g_present.stretch;
    if (s.w == w && s.h == h) return;
    s.w = w;
    s.h = h;
    stretch_map(kPictureW, w, &s.xi, &s.xw);
    stretch_map(kPictureH, h, &s.yi, &s.yw);
    s.rows.assign(static_cast<size_t>(kPictureH) * w, 0);
    if (s.staging) SDL_FreeSurface(s.staging);
    s.staging = nullptr;
}

// Window columns [*o0, *o1] whose value depends on picture columns [i0, i1].
bool dependent_span(const std::vector<int>& index, int i0, int i1, int* o0, int* o1) {
    auto first = std::lower_bound(index.begin(), index.end(), i0 - 1);
    auto last = std::upper_bound(index.begin(), index.end(), i1);
    if (first >= last) return false;
    *o0 = static_cast<int>(first - index.begin());
    *o1 = static_cast<int>(last - index.begin()) - 1;
    return true;
}

// Stretches one band of the picture into out (rows of out_pitch bytes, the
// picture rectangle's top left at out); gives the window rectangle written,
// relative to the picture rectangle.
bool stretch_band(const Band& b, uint8_t* out, int out_pitch, SDL_Rect* written) {
    Stretch& s = g_present.stretch;
    int dx0, dx1, dy0, dy1;
    if (!dependent_span(s.xi, b.x0, b.x1, &dx0, &dx1) || !dependent_span(s.yi, b.y0, b.y1, &dy0, &dy1)) return false;
    const SDL_Surface* c = g_sdl.canvas;
    for (int y = b.y0; y <= b.y1; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(c->pixels) + y * c->pitch);
        uint32_t* row = &s.rows[static_cast<size_t>(y) * s.w];
        for (int x = dx0; x <= dx1; ++x) {
            int i = s.xi[static_cast<size_t>(x)];
            row[x] = mix(src[i], src[std::min(i + 1, kPictureW - 1)], s.xw[static_cast<size_t>(x)]);
        }
    }
    for (int y = dy0; y <= dy1; ++y) {
        int i = s.yi[static_cast<size_t>(y)];
        const uint32_t* a = &s.rows[static_cast<size_t>(i) * s.w];
        const uint32_t* n = &s.rows[static_cast<size_t>(std::min(i + 1, kPictureH - 1)) * s.w];
        uint32_t w = s.yw[static_cast<size_t>(y)];
        uint32_t* o = reinterpret_cast<uint32_t*>(out + static_cast<long>(y) * out_pitch);
        if (w == 0) {
            std::memcpy(o + dx0, a + dx0, static_cast<size_t>(dx1 - dx0 + 1) * 4);
        } else {
            for (int x = dx0; x <= dx1; ++x) o[x] = mix(a[x], n[x], w);
        }
    }
    *written = SDL_Rect{dx0, dy0, dx1 - dx0 + 1, dy1 - dy0 + 1};
    return true;
}

// Whether the window surface holds pixels laid out as the picture's
// (a 32-bit 0x??RRGGBB word each), so that rows can be written directly.
bool same_layout(const SDL_Surface* win) {
    Uint32 f = win->format->format;
    return (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888) && !SDL_MUSTLOCK(win);
}

bool present_surface() {
    SDL_Surface* win = SDL_GetWindowSurface(g_sdl.window);
    if (!win) return false;  // none this time (the window is changing); the picture waits
    if (win != g_present.last_surface || win->w != g_present.last_w || win->h != g_present.last_h ||
        win->pixels != g_present.last_pixels) {
        g_present.last_surface = win;
        g_present.last_w = win->w;
        g_present.last_h = win->h;
        g_present.last_pixels = win->pixels;
        g_present.repaint_all = true;
    }
    g_sdl.out_w = win->w > 0 ? win->w : kPictureW;
    g_sdl.out_h = win->h > 0 ? win->h : kPictureH;
    PictureViewport vp = picture_viewport(g_sdl.out_w, g_sdl.out_h, kPictureW, kPictureH);
    const bool all = g_present.repaint_all;
    std::vector<Band>& bands = g_present.bands;
    changed_bands(all, &bands);
    if (all) SDL_FillRect(win, nullptr, SDL_MapRGB(win->format, 0, 0, 0));
    std::vector<SDL_Rect>& sent = g_present.sent;
    sent.clear();
    const bool unscaled = vp.w == kPictureW && vp.h == kPictureH;
    if (vp.w > 0 && vp.h > 0) {
        if (!unscaled) prepare_stretch(vp.w, vp.h);
        for (const Band& b : bands) {
            SDL_Rect rect{b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1};
            if (unscaled && same_layout(win)) {
                const SDL_Surface* c = g_sdl.canvas;
                for (int y = b.y0; y <= b.y1; ++y) {
                    std::memcpy(static_cast<uint8_t*>(win->pixels) + (vp.y + y) * win->pitch + (vp.x + b.x0) * 4,
                                static_cast<const uint8_t*>(c->pixels) + y * c->pitch + b.x0 * 4,
                                static_cast<size_t>(rect.w) * 4);
                }
            } else if (unscaled) {
                SDL_Rect to{vp.x + rect.x, vp.y + rect.y, rect.w, rect.h};
                if (SDL_BlitSurface(g_sdl.canvas, &rect, win, &to) != 0) return false;
            } else if (same_layout(win)) {
                uint8_t* origin = static_cast<uint8_t*>(win->pixels) + vp.y * win->pitch + vp.x * 4;
                if (!stretch_band(b, origin, win->pitch, &rect)) continue;
            } else {
                Stretch& s = g_present.stretch;
                if (!s.staging) {
                    s.staging = SDL_CreateRGBSurfaceWithFormat(0, vp.w, vp.h, 32, SDL_PIXELFORMAT_ARGB8888);
                    if (!s.staging) return false;
                    SDL_SetSurfaceBlendMode(s.staging, SDL_BLENDMODE_NONE);
                }
                if (!stretch_band(b, static_cast<uint8_t*>(s.staging->pixels), s.staging->pitch, &rect)) continue;
                SDL_Rect to{vp.x + rect.x, vp.y + rect.y, rect.w, rect.h};
                if (SDL_BlitSurface(s.staging, &rect, win, &to) != 0) return false;
            }
            sent.push_back(SDL_Rect{vp.x + rect.x, vp.y + rect.y, rect.w, rect.h});
        }
    }
    int rc = 0;
    if (all) {
        rc = SDL_UpdateWindowSurface(g_sdl.window);
        if (rc == 0) g_present.stats.pixels_sent += static_cast<long long>(win->w) * win->h;
    } else if (!sent.empty()) {
        rc = SDL_UpdateWindowSurfaceRects(g_sdl.window, sent.data(), static_cast<int>(sent.size()));
        if (rc == 0)
            for (const SDL_Rect& r : sent) g_present.stats.pixels_sent += static_cast<long long>(r.w) * r.h;
    }
    if (rc != 0) return false;
    g_present.repaint_all = false;
    return true;
}

// ---- The texture ---------------------------------------------------------------

bool present_texture() {
    SDL_Renderer* r = g_sdl.window_renderer;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(r, &ow, &oh) == 0 && ow > 0 && oh > 0 &&
        (ow != g_sdl.out_w || oh != g_sdl.out_h)) {
        g_sdl.out_w = ow;
        g_sdl.out_h = oh;
        g_present.repaint_all = true;
    }
    const bool all = g_present.repaint_all;
    std::vector<Band>& bands = g_present.bands;
    changed_bands(all, &bands);
    if (bands.empty() && !all) return true;  // the window still shows this picture
    const SDL_Surface* c = g_sdl.canvas;
    for (const Band& b : bands) {
        SDL_Rect rect{b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1};
        const uint8_t* from = static_cast<const uint8_t*>(c->pixels) + b.y0 * c->pitch + b.x0 * 4;
        if (SDL_UpdateTexture(g_sdl.window_texture, &rect, from, c->pitch) != 0) return false;
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    if (SDL_RenderClear(r) != 0) return false;
    PictureViewport vp = picture_viewport(g_sdl.out_w, g_sdl.out_h, kPictureW, kPictureH);
    SDL_Rect dst{vp.x, vp.y, vp.w, vp.h};
    if (SDL_RenderCopy(r, g_sdl.window_texture, nullptr, &dst) != 0) return false;
    SDL_RenderPresent(r);
    g_present.stats.pixels_sent += static_cast<long long>(g_sdl.out_w) * g_sdl.out_h;
    g_present.repaint_all = false;
    return true;
}

}  // namespace

std::string current_gl_renderer_name() {
    if (!SDL_GL_GetCurrentContext()) return "";
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

bool is_software_gl_renderer(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The known rasterisers on the CPU (also behind a layer such as zink),
    // Mesa's classic software renderer, and the one WSL falls back to
    // without a GPU ("D3D12 (Microsoft Basic Render Driver)").
    for (const char* cpu : {"llvmpipe", "softpipe", "lavapipe", "swiftshader", "software rasterizer", "swrast",
                            "microsoft basic render driver"}) {
        if (lower.find(cpu) != std::string::npos) return true;
    }
    return lower.rfind("swr ", 0) == 0 || lower == "swr";
}

void present_begin() {
    g_present = Present{};
    if (g_present_force != PresentForce::kNone || software_render_asked()) return;
    // Only x11 chooses by the OpenGL driver, and x11 is the driver started
    // when DISPLAY is set and no driver is named.
    const char* named = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    bool x11 = named && *named ? std::strcmp(named, "x11") == 0 : display && *display;
    if (!x11) return;
    if (!g_present_probe_always && !graphics_device_present()) {
        g_present.not_asked = "no graphics device found";
    } else {
        driver_probe_start(&g_present.not_asked);
    }
}

bool present_make_window(const char* title_utf8, unsigned window_flags) {
    g_present.title = title_utf8 ? title_utf8 : "";
    g_present.window_flags = window_flags & ~static_cast<unsigned>(SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool own_surface = driver_has_own_surface(driver);
    if (driver_probe_waiting() && !is_driver(driver, "x11")) {
        // Asked for x11, which did not start: the answer is of no use.
        driver_probe_stop();
    }
    Way want = Way::kSurface;
    if (g_present_force == PresentForce::kTexture) {
        want = Way::kTexture;
        g_present.why = "taken for a test";
    } else if (g_present_force == PresentForce::kWindowSurface) {
        g_present.why = "taken for a test";
    } else if (!own_surface) {
        want = Way::kTexture;
        g_present.why = "its windows have no surface of their own";
        if (software_render_asked()) {
            std::fprintf(stderr,
                         "hoshikuzu-digger: HOSHI_SOFTWARE_RENDER=1 cannot be followed on the %s video driver, whose "
                         "windows have no surface of their own; the picture goes through SDL's renderer\n",
                         driver ? driver : "current");
        }
    } else if (software_render_asked()) {
        g_present.why = "HOSHI_SOFTWARE_RENDER=1";
    } else if (driver_probe_waiting()) {
        g_present.decision_pending = true;
    } else if (is_driver(driver, "x11")) {
        g_present.why = g_present.not_asked.empty() ? "no graphics device found" : g_present.not_asked;
    }
    if (want == Way::kSurface) {
        // Plain memory that the window system shows, never a texture drawn
        // by a GL driver behind SDL's back.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        g_sdl.window = make_window(0);
        g_present.way = Way::kSurface;
        if (!g_sdl.window) return false;
    } else {
        g_sdl.window = make_window(SDL_WINDOW_OPENGL);
        if (!g_sdl.window) g_sdl.window = make_window(0);
        if (!g_sdl.window) return false;
        if (setup_texture(g_sdl.window)) {
            g_present.way = Way::kTexture;
        } else if (own_surface) {
            g_present.way = Way::kSurface;
            g_present.why = "no renderer could be made";
        }
    }
    if (!g_present.decision_pending) show_window();
    return true;
}

bool present_ready() {
    if (g_present.decision_pending) return true;  // x11's window surface stands behind any answer
    if (g_present.way == Way::kSurface && SDL_GetWindowSurface(g_sdl.window)) return true;
    if (g_present.way == Way::kTexture && g_sdl.window_texture) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    std::fprintf(stderr, "hoshikuzu-digger: the picture cannot be shown in a window of the %s video driver: %s\n",
                 driver ? driver : "current", SDL_GetError());
    return false;
}

void present_settle() {
    if (g_present.decision_pending) settle_decision();
    driver_probe_reap();
    if (!g_present.window_visible) {
        DisplayCall showing;
        show_window();
    }
}

void present_end() {
    if (end_watch_display_lost()) {
        // The renderer's OpenGL would talk to the dead connection: left as it
        // is, for the process to end.
        g_sdl.window_texture = nullptr;
        g_sdl.window_renderer = nullptr;
    } else {
        drop_texture();
    }
    driver_probe_stop();
    if (g_present.stretch.staging) SDL_FreeSurface(g_present.stretch.staging);
    g_present = Present{};
}

bool present_frame() {
    bool ok = false;
    if (g_present.way == Way::kTexture && g_sdl.window_texture) {
        ok = present_texture();
    } else if (g_present.way == Way::kSurface) {
        ok = present_surface();
    }
    if (ok) {
        ++g_present.stats.frames_shown;
    } else {
        ++g_present.stats.frames_not_shown;
        g_present.repaint_all = true;
    }
    return ok;
}

void present_repaint_all() { g_present.repaint_all = true; }

void present_refresh_output_size() {
    if (g_present.way == Way::kTexture && g_sdl.window_renderer) {
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(g_sdl.window_renderer, &ow, &oh) == 0 && ow > 0 && oh > 0) {
            g_sdl.out_w = ow;
            g_sdl.out_h = oh;
        }
    } else if (g_sdl.window) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(g_sdl.window, &w, &h);
        if (w > 0 && h > 0) {
            g_sdl.out_w = w;
            g_sdl.out_h = h;
        }
    }
}

PresentStats present_stats() { return g_present.stats; }

bool present_uses_texture() { return g_present.way == Way::kTexture && g_sdl.window_texture; }

std::string present_path_description() {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string s = driver ? driver : "no video driver";
    if (g_present.decision_pending) return s + ", waiting for the graphics driver's answer";
    if (present_uses_texture()) {
        SDL_RendererInfo info{};
        s += ", texture scaled by the ";
        s += SDL_GetRendererInfo(g_sdl.window_renderer, &info) == 0 && info.name ? info.name : "?";
        s += " renderer";
        if (!g_present.gl_name.empty()) s += " (OpenGL: " + g_present.gl_name + ")";
    } else if (g_present.way == Way::kSurface) {
        s += ", window surface";
    } else {
        s += ", no way of showing the picture";
    }
    if (!g_present.why.empty()) s += ": " + g_present.why;
    return s;
}
