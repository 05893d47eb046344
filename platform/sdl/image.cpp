// Images, drawing and blending of the SDL2 backend. Pictures are decoded from
// memory (the bytes come through the kit's file layer, so an archive can serve
// them) into one texture per file, or per tile for a file cut into tiles.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/common/handle_table.h"
#include "platform/kit.h"
#include "sdl_internal.h"

namespace {

// A picture stretched to a size it is drawn at again and again (software
// drawing). The renderer stretches into a temporary picture and blends that;
// keeping the stretched picture and blending it unscaled gives the same
// pixels without stretching each frame.
struct StretchKey {
    int x, y, sw, sh, w, h;
    bool operator==(const StretchKey& o) const {
        return x == o.x && y == o.y && sw == o.sw && sh == o.sh && w == o.w && h == o.h;
    }
};
struct StretchKeyHash {
    size_t operator()(const StretchKey& k) const {
        size_t v = 1469598103934665603ull;
        for (int part : {k.x, k.y, k.sw, k.sh, k.w, k.h}) v = (v ^ static_cast<unsigned>(part)) * 1099511628211ull;
        return v;
    }
};
struct Stretched {
    SDL_Surface* pixels = nullptr;  // null while seen only once
};

constexpr size_t kStretchedPerSheet = 256;
constexpr size_t kStretchedMaxBytes = 4u << 20;  // one picture
constexpr size_t kStretchedBudget = 48u << 20;   // all of them
size_t g_stretched_bytes = 0;

struct Sheet {
    SDL_Texture* tex = nullptr;     // with the picture's own alpha
    SDL_Texture* opaque = nullptr;  // alpha forced to 255, made when first needed
    // The decoded pixels, kept for the whole life of the sheet: the opaque copy
    // and the stretched copies are made from them.
    SDL_Surface* source = nullptr;
    bool has_alpha = false;
    int refs = 0;
    std::unordered_map<StretchKey, Stretched, StretchKeyHash> stretched;
};

struct Image {
    std::shared_ptr<Sheet> sheet;
    SDL_Rect src{0, 0, 0, 0};
};

// A deleted image's slot is given to a later load: a handle must not be
// used once deleted.
HandleTable<Image> g_images;

void drop_stretched(Sheet& s) {
    for (auto& kv : s.stretched) {
        if (kv.second.pixels) {
            g_stretched_bytes -= static_cast<size_t>(kv.second.pixels->w) * kv.second.pixels->h * 4;
            SDL_FreeSurface(kv.second.pixels);
        }
    }
    s.stretched.clear();
}

void free_sheet(Sheet& s) {
    drop_stretched(s);
    if (s.tex) SDL_DestroyTexture(s.tex);
    if (s.opaque) SDL_DestroyTexture(s.opaque);
    if (s.source) SDL_FreeSurface(s.source);
    s.tex = s.opaque = nullptr;
    s.source = nullptr;
}

struct SheetDeleter {
    void operator()(Sheet* s) const {
        // Textures die with the renderer at kit_end; only free them while it lives.
        if (g_sdl.renderer) free_sheet(*s);
        delete s;
    }
};

Image* image_at(int handle) {
    return g_images.find(handle);
}

// Decodes a picture file into a 32-bit surface; null on failure.
SDL_Surface* decode_file(const char* path, bool* has_alpha) {
    std::vector<unsigned char> bytes;
    if (!path || !kit_load_file(path, bytes) || bytes.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* raw = IMG_Load_RW(rw, 1);
    if (!raw) return nullptr;
    *has_alpha = raw->format->Amask != 0 || SDL_HasColorKey(raw);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return s;
}

std::shared_ptr<Sheet> make_sheet(SDL_Surface* s, bool has_alpha) {
    std::shared_ptr<Sheet> sheet(new Sheet, SheetDeleter());
    sheet->tex = SDL_CreateTextureFromSurface(g_sdl.renderer, s);
    if (!sheet->tex) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    sheet->has_alpha = has_alpha;
    sheet->source = s;  // the drawing shortcuts read the picture itself
    return sheet;
}

int add_image(const std::shared_ptr<Sheet>& sheet, SDL_Rect src) { return g_images.add(Image{sheet, src}); }

// Empties the table and gives back its memory; handles start again at 1.
void clear_images() { g_images.clear(); }

SDL_Texture* opaque_texture(Sheet& s) {
    if (!s.has_alpha) return s.tex;
    if (!s.opaque && s.source) {
        SDL_Surface* c = SDL_DuplicateSurface(s.source);
        if (c) {
            SDL_LockSurface(c);
            for (int y = 0; y < c->h; ++y) {
                Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(c->pixels) + y * c->pitch);
                for (int x = 0; x < c->w; ++x) row[x] |= 0xFF000000u;
            }
            SDL_UnlockSurface(c);
            s.opaque = SDL_CreateTextureFromSurface(g_sdl.renderer, c);
            SDL_FreeSurface(c);
        }
    }
    return s.opaque ? s.opaque : s.tex;
}

// Chooses the texture for a draw and sets its blending.
SDL_Texture* prepare(Image& im, int transparent) {
    Sheet& s = *im.sheet;
    bool use_alpha = transparent != 0;
    SDL_Texture* tex;
    if (g_sdl.blend_mode == 0) {
        // No blending: an opaque draw copies the pixels as they are.
        tex = s.tex;
        SDL_SetTextureBlendMode(tex, use_alpha && s.has_alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureAlphaMod(tex, 255);
        return tex;
    }
    tex = use_alpha ? s.tex : opaque_texture(s);
    apply_texture_blend(tex, true);
    return tex;
}

// With software drawing, a sheet's own texture is copied from the sheet's
// decoded pixels (the same pixels the texture holds) straight into the back
// buffer, in the blend state the texture was given: the renderer would make
// the same blit, only with more steps per call.
bool soft_copy_allowed(const Sheet& s, SDL_Texture* tex) {
    return g_sdl.canvas && tex == s.tex && s.source && !SDL_HasColorKey(s.source) &&
           s.source->format->format == g_sdl.canvas->format->format;
}

// Copies with the blend state of texture state; a blended copy sets that
// state on from (so from must be a picture of our own, not a sheet's source,
// whose state other copies are made from). -1 when it is not done.
int soft_copy(SDL_Surface* from, const SDL_Rect& src, const SDL_Rect& dst, SDL_Texture* state, bool may_blend) {
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 alpha = 255, r = 255, g = 255, b = 255;
    SDL_GetTextureBlendMode(state, &blend);
    SDL_GetTextureAlphaMod(state, &alpha);
    SDL_GetTextureColorMod(state, &r, &g, &b);
    SDL_Surface* to = g_sdl.canvas;
    bool plain = blend == SDL_BLENDMODE_NONE && alpha == 255 && r == 255 && g == 255 && b == 255;
    if (!plain && !may_blend) return -1;
    if (plain) {
        // A plain copy of the pixels, clipped to the picture.
        int x1 = std::max(dst.x, 0), y1 = std::max(dst.y, 0);
        int x2 = std::min(dst.x + dst.w, to->w), y2 = std::min(dst.y + dst.h, to->h);
        for (int y = y1; y < y2; ++y) {
            const Uint8* in = static_cast<const Uint8*>(from->pixels) + (src.y + y - dst.y) * from->pitch +
                              (src.x + x1 - dst.x) * 4;
            std::memcpy(static_cast<Uint8*>(to->pixels) + y * to->pitch + x1 * 4, in,
                        static_cast<size_t>(x2 - x1) * 4);
        }
        return 0;
    }
    SDL_SetSurfaceColorMod(from, r, g, b);
    SDL_SetSurfaceAlphaMod(from, alpha);
    SDL_SetSurfaceBlendMode(from, blend);
    SDL_Rect s2 = src, d2 = dst;
    return SDL_BlitSurface(from, &s2, to, &d2);
}

// The sheet's src part stretched to w × h, kept from the second time that
// size is drawn; null when the renderer should stretch it itself.
SDL_Surface* stretched_pixels(Sheet& s, SDL_Texture* tex, const SDL_Rect& src, int w, int h) {
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return nullptr;
    size_t bytes = static_cast<size_t>(w) * h * 4;
    if (bytes > kStretchedMaxBytes) return nullptr;
    SDL_ScaleMode mode;
    if (SDL_GetTextureScaleMode(tex, &mode) != 0 || mode != SDL_ScaleModeLinear) return nullptr;
    StretchKey key{src.x, src.y, src.w, src.h, w, h};
    auto it = s.stretched.find(key);
    if (it == s.stretched.end()) {
        // First sight: only noted; a size drawn once (an animation step) is not kept.
        if (s.stretched.size() >= kStretchedPerSheet) drop_stretched(s);
        s.stretched.emplace(key, Stretched());
        return nullptr;
    }
    if (it->second.pixels) return it->second.pixels;
    if (g_stretched_bytes + bytes > kStretchedBudget) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, s.source->format->format);
    if (!out) return nullptr;
    SDL_Rect from = src;
    if (SDL_SoftStretchLinear(s.source, &from, out, nullptr) != 0) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    it->second.pixels = out;
    g_stretched_bytes += bytes;
    return out;
}

// Draws tex's src part into dst (unflipped), through the software shortcuts
// where they apply.
int copy_image(Sheet& s, SDL_Texture* tex, const SDL_Rect& src, const SDL_Rect& dst) {
    if (soft_copy_allowed(s, tex)) {
        if (dst.w == src.w && dst.h == src.h) {
            if (soft_copy(s.source, src, dst, tex, false) == 0) return 0;
        } else if (SDL_Surface* st = stretched_pixels(s, tex, src, dst.w, dst.h)) {
            return soft_copy(st, SDL_Rect{0, 0, dst.w, dst.h}, dst, tex, true);
        }
    }
    return SDL_RenderCopy(g_sdl.renderer, tex, &src, &dst);
}

}  // namespace

void apply_texture_blend(SDL_Texture* tex, bool transparent) {
    int p = g_sdl.blend_param;
    if (p < 0) p = 0;
    if (p > 255) p = 255;
    switch (g_sdl.blend_mode) {
        case 0:
            SDL_SetTextureBlendMode(tex, transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetTextureAlphaMod(tex, 255);
            break;
        case 2:
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_ADD);
            SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(p));
            break;
        default:
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(p));
            break;
    }
}

void set_draw_color_blended(int color) {
    Uint8 r = static_cast<Uint8>((color >> 16) & 0xFF);
    Uint8 g = static_cast<Uint8>((color >> 8) & 0xFF);
    Uint8 b = static_cast<Uint8>(color & 0xFF);
    int p = g_sdl.blend_param;
    if (p < 0) p = 0;
    if (p > 255) p = 255;
    switch (g_sdl.blend_mode) {
        case 0:
            SDL_SetRenderDrawBlendMode(g_sdl.renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(g_sdl.renderer, r, g, b, 255);
            break;
        case 2:
            SDL_SetRenderDrawBlendMode(g_sdl.renderer, SDL_BLENDMODE_ADD);
            SDL_SetRenderDrawColor(g_sdl.renderer, r, g, b, static_cast<Uint8>(p));
            break;
        default:
            SDL_SetRenderDrawBlendMode(g_sdl.renderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(g_sdl.renderer, r, g, b, static_cast<Uint8>(p));
            break;
    }
}

void images_release_all() { clear_images(); }

int make_color(int r, int g, int b) {
    return static_cast<int>(0xFF000000u | (static_cast<unsigned>(r & 0xFF) << 16) |
                            (static_cast<unsigned>(g & 0xFF) << 8) | static_cast<unsigned>(b & 0xFF));
}

int load_image(const char* path, int) {
    if (!g_sdl.up) return -1;
    bool has_alpha = false;
    SDL_Surface* s = decode_file(path, &has_alpha);
    if (!s) return -1;
    SDL_Rect src{0, 0, s->w, s->h};
    std::shared_ptr<Sheet> sheet = make_sheet(s, has_alpha);
    if (!sheet) return -1;
    return add_image(sheet, src);
}

int load_image_tiles(const char* path, int count, int nx, int ny, int w, int h, int* handles) {
    if (!handles || count <= 0) return -1;
    for (int i = 0; i < count; ++i) handles[i] = -1;
    if (!g_sdl.up || nx <= 0 || ny <= 0 || w <= 0 || h <= 0) return -1;
    if (static_cast<long long>(nx) * ny < count) return -1;
    bool has_alpha = false;
    SDL_Surface* s = decode_file(path, &has_alpha);
    if (!s) return -1;
    if (static_cast<long long>(nx) * w > s->w || static_cast<long long>(ny) * h > s->h) {
        SDL_FreeSurface(s);
        return -1;
    }
    // Each tile gets a texture of its own: a filtered stretch of a tile then
    // never samples its neighbours' pixels at its edges.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    std::vector<std::shared_ptr<Sheet>> sheets;
    for (int i = 0; i < count; ++i) {
        SDL_Rect src{(i % nx) * w, (i / nx) * h, w, h};
        SDL_Surface* t = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        std::shared_ptr<Sheet> sheet;
        if (t && SDL_BlitSurface(s, &src, t, nullptr) == 0) {
            sheet = make_sheet(t, has_alpha);
        } else if (t) {
            SDL_FreeSurface(t);
        }
        if (!sheet) {
            SDL_FreeSurface(s);
            return -1;  // the sheets made so far go with the vector
        }
        sheets.push_back(sheet);
    }
    SDL_FreeSurface(s);
    for (int i = 0; i < count; ++i) handles[i] = add_image(sheets[static_cast<size_t>(i)], SDL_Rect{0, 0, w, h});
    return 0;
}

int delete_image(int image, int) {
    // The sheet goes when its last tile does.
    return g_images.remove(image) ? 0 : -1;
}

int delete_all_images(int) {
    clear_images();
    return 0;
}

int image_size(int image, int* width, int* height) {
    Image* im = image_at(image);
    if (!im) return -1;
    if (width) *width = im->src.w;
    if (height) *height = im->src.h;
    return 0;
}

int draw_image(int x, int y, int image, int transparent) {
    Image* im = image_at(image);
    if (!im || !g_sdl.up) return -1;
    lines_settle();
    SDL_Texture* tex = prepare(*im, transparent);
    SDL_Rect dst{x, y, im->src.w, im->src.h};
    return copy_image(*im->sheet, tex, im->src, dst) == 0 ? 0 : -1;
}

int draw_image_stretched(int x1, int y1, int x2, int y2, int image, int transparent) {
    Image* im = image_at(image);
    if (!im || !g_sdl.up) return -1;
    lines_settle();
    int flip = SDL_FLIP_NONE;
    if (x2 < x1) {
        std::swap(x1, x2);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (y2 < y1) {
        std::swap(y1, y2);
        flip |= SDL_FLIP_VERTICAL;
    }
    if (x2 == x1 || y2 == y1) return 0;
    SDL_Texture* tex = prepare(*im, transparent);
    SDL_Rect dst{x1, y1, x2 - x1, y2 - y1};
    if (flip == SDL_FLIP_NONE) return copy_image(*im->sheet, tex, im->src, dst) == 0 ? 0 : -1;
    return SDL_RenderCopyEx(g_sdl.renderer, tex, &im->src, &dst, 0.0, nullptr,
                            static_cast<SDL_RendererFlip>(flip)) == 0
               ? 0
               : -1;
}

int draw_image_rotated(int x, int y, double scale, double radians, int image, int transparent, int flip) {
    Image* im = image_at(image);
    if (!im || !g_sdl.up) return -1;
    lines_settle();
    if (!std::isfinite(scale) || !std::isfinite(radians)) return -1;
    float w = static_cast<float>(im->src.w * scale);
    float h = static_cast<float>(im->src.h * scale);
    if (w <= 0.0f || h <= 0.0f) return 0;
    SDL_Texture* tex = prepare(*im, transparent);
    SDL_FRect dst{static_cast<float>(x) - w / 2.0f, static_cast<float>(y) - h / 2.0f, w, h};
    double degrees = radians * 180.0 / M_PI;
    return SDL_RenderCopyExF(g_sdl.renderer, tex, &im->src, &dst, degrees, nullptr,
                             flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) == 0
               ? 0
               : -1;
}

int draw_rect(int x1, int y1, int x2, int y2, int color, int filled) {
    if (!g_sdl.up) return -1;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 == x1 || y2 == y1) return 0;
    if (!filled) return lines_draw_outline(x1, y1, x2 - x1, y2 - y1, color);
    if (g_sdl.canvas && g_sdl.blend_mode == 0) {
        canvas_fill_opaque(x1, y1, x2 - x1, y2 - y1, color);
        return 0;
    }
    lines_settle();
    set_draw_color_blended(color);
    SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
    return SDL_RenderFillRect(g_sdl.renderer, &r) == 0 ? 0 : -1;
}

int draw_line(int x1, int y1, int x2, int y2, int color, int thickness) {
    if (!g_sdl.up) return -1;
    if (thickness <= 1) return lines_draw(x1, y1, x2, y2, color);
    lines_settle();
    set_draw_color_blended(color);
    // A thick line is a quad around the centre line.
    float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
    float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.0f) {
        SDL_Rect r{x1 - thickness / 2, y1 - thickness / 2, thickness, thickness};
        return SDL_RenderFillRect(g_sdl.renderer, &r) == 0 ? 0 : -1;
    }
    float nx = -dy / len * thickness / 2.0f, ny = dx / len * thickness / 2.0f;
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(g_sdl.renderer, &r, &g, &b, &a);
    SDL_Color c{r, g, b, a};
    SDL_Vertex v[4] = {
        {{x1 + nx, y1 + ny}, c, {0, 0}},
        {{x2 + nx, y2 + ny}, c, {0, 0}},
        {{x2 - nx, y2 - ny}, c, {0, 0}},
        {{x1 - nx, y1 - ny}, c, {0, 0}},
    };
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    return SDL_RenderGeometry(g_sdl.renderer, nullptr, v, 4, idx, 6) == 0 ? 0 : -1;
}

int set_blend_mode(int mode, int param) {
    if (mode < 0) return -1;
    g_sdl.blend_mode = mode;
    g_sdl.blend_param = param < 0 ? 0 : (param > 255 ? 255 : param);
    return 0;
}

void image_table_sizes(SdlTableSizes* sizes) {
    sizes->image_slots = g_images.slot_count();
    sizes->images_live = g_images.live_count();
}
