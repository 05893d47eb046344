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
#include "sse2_pixels.h"

namespace {

// A picture stretched to a size it is drawn at again and again. The renderer
// stretches into a temporary picture and blends that; keeping the stretched
// picture and blending it unscaled gives the same pixels without stretching
// each frame.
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

// ---- Copies into the back buffer ----------------------------------------------------

// How a copy mixes with the back buffer: SDL's blend mode and modulation.
struct CopyState {
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 alpha = 255;
    Uint8 r = 255, g = 255, b = 255;
};

// SDL's blitter between two 32-bit pictures of one format, in the two blends
// that the kit's copies use, pixel for pixel:
//  - with the source's alpha A alone: A = 0 leaves the pixel, A = 255 puts the
//    source pixel, else each colour channel becomes (s·A >> 8) + (d·(255 − A) >> 8)
//    and the alpha (A·255 >> 8) + (D·(255 − A) >> 8);
//  - with an alpha modulation m below 255 too: with A' = A·m / 255, each colour
//    channel becomes s·A' / 255 + d·(255 − A') / 255 and the alpha
//    A' + D·(255 − A') / 255 (every division truncating).
inline Uint32 blend_picture_pixel(Uint32 s, Uint32 d) {
    Uint32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    Uint32 na = 255 - a;
    Uint32 out = (((a * 255) >> 8) + (((d >> 24) * na) >> 8)) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((s >> shift) & 0xFF) * a >> 8) + (((d >> shift) & 0xFF) * na >> 8)) << shift;
    return out;
}

inline Uint32 blend_picture_pixel_faded(Uint32 s, Uint32 d, Uint32 m) {
    Uint32 a = (s >> 24) * m / 255;
    Uint32 na = 255 - a;
    Uint32 out = (a + na * (d >> 24) / 255) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((s >> shift) & 0xFF) * a / 255 + na * ((d >> shift) & 0xFF) / 255) << shift;
    return out;
}

#if defined(__SSE2__)
// What both row blends below keep in registers, and their step: four pixels
// of the picture and four of the back buffer widened to 16-bit lanes two
// pixels at a time, mixed by half(s16, d16), and packed back to bytes.
struct PictureLanes {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_bits = _mm_set1_epi32(static_cast<int>(0xFF000000u));  // each pixel's alpha byte
    const __m128i alpha_lanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);    // 255 in each alpha lane
    const __m128i ff = _mm_set1_epi16(0xFF);

    template <typename Half>
    __m128i mix(__m128i sv, __m128i dv, Half half) const {
        return _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero)),
                                half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero)));
    }
};
#endif

void blend_picture_row(Uint32* d, const Uint32* s, int n) {
    int i = 0;
#if defined(__SSE2__)
    const PictureLanes lanes;
    auto half = [&](__m128i s16, __m128i d16) {
        __m128i a = spread_alpha(s16);
        __m128i from_s = _mm_srli_epi16(_mm_mullo_epi16(s16, _mm_or_si128(a, lanes.alpha_lanes)), 8);
        __m128i from_d = _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_xor_si128(a, lanes.ff)), 8);
        return _mm_add_epi16(from_s, from_d);
    };
    for (; i + 4 <= n; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i a = _mm_and_si128(sv, lanes.alpha_bits);
        __m128i clear = _mm_cmpeq_epi32(a, lanes.zero);
        __m128i solid = _mm_cmpeq_epi32(a, lanes.alpha_bits);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        if (_mm_movemask_epi8(solid) == 0xFFFF) {
            _mm_storeu_si128(at, sv);
            continue;
        }
        __m128i dv = _mm_loadu_si128(at);
        __m128i out = lanes.mix(sv, dv, half);
        out = _mm_or_si128(_mm_and_si128(clear, dv), _mm_andnot_si128(clear, out));
        out = _mm_or_si128(_mm_and_si128(solid, sv), _mm_andnot_si128(solid, out));
        _mm_storeu_si128(at, out);
    }
#endif
    for (; i < n; ++i) d[i] = blend_picture_pixel(s[i], d[i]);
}

void blend_picture_row_faded(Uint32* d, const Uint32* s, int n, Uint32 m) {
    int i = 0;
#if defined(__SSE2__)
    const PictureLanes lanes;
    const __m128i mod = _mm_set1_epi16(static_cast<short>(m));
    auto half = [&](__m128i s16, __m128i d16) {
        __m128i a = div_255(_mm_mullo_epi16(spread_alpha(s16), mod));
        // The source's colour premultiplied by A', and A' itself in the alpha lane.
        __m128i from_s = div_255(_mm_mullo_epi16(_mm_or_si128(s16, lanes.alpha_lanes), a));
        __m128i from_d = div_255(_mm_mullo_epi16(d16, _mm_xor_si128(a, lanes.ff)));
        return _mm_add_epi16(from_s, from_d);
    };
    for (; i + 4 <= n; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Pixels of alpha 0 leave the back buffer as it was.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, lanes.alpha_bits), lanes.zero)) == 0xFFFF) continue;
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        _mm_storeu_si128(at, lanes.mix(sv, _mm_loadu_si128(at), half));
    }
#endif
    for (; i < n; ++i) d[i] = blend_picture_pixel_faded(s[i], d[i], m);
}

// Copies from's src part, unscaled, to dst on the back buffer (from is a
// picture in the back buffer's format), mixed as st says: as the renderer
// copies a texture of the same pixels in that state. The blends above are
// done here; any other goes to SDL's blitter, as the renderer sends it.
int canvas_copy(SDL_Surface* from, const SDL_Rect& src, const SDL_Rect& dst, const CopyState& st) {
    SDL_Surface* to = g_sdl.canvas;
    bool unmodulated = st.r == 255 && st.g == 255 && st.b == 255;
    bool ours = unmodulated && (st.blend == SDL_BLENDMODE_BLEND || (st.blend == SDL_BLENDMODE_NONE && st.alpha == 255));
    bool inside = src.x >= 0 && src.y >= 0 && src.w == dst.w && src.h == dst.h && src.x + src.w <= from->w &&
                  src.y + src.h <= from->h;
    if (!ours || !inside) {
        SDL_BlendMode blend;
        Uint8 alpha, r, g, b;
        SDL_GetSurfaceBlendMode(from, &blend);
        SDL_GetSurfaceAlphaMod(from, &alpha);
        SDL_GetSurfaceColorMod(from, &r, &g, &b);
        SDL_SetSurfaceColorMod(from, st.r, st.g, st.b);
        SDL_SetSurfaceAlphaMod(from, st.alpha);
        SDL_SetSurfaceBlendMode(from, st.blend);
        SDL_Rect s2 = src, d2 = dst;
        int rc = SDL_BlitSurface(from, &s2, to, &d2);
        SDL_SetSurfaceColorMod(from, r, g, b);
        SDL_SetSurfaceAlphaMod(from, alpha);
        SDL_SetSurfaceBlendMode(from, blend);
        return rc;
    }
    int x1 = std::max(dst.x, 0), y1 = std::max(dst.y, 0);
    int x2 = static_cast<int>(std::min<long long>(static_cast<long long>(dst.x) + dst.w, to->w));
    int y2 = static_cast<int>(std::min<long long>(static_cast<long long>(dst.y) + dst.h, to->h));
    if (x2 <= x1 || y2 <= y1) return 0;
    size_t n = static_cast<size_t>(x2 - x1);
    for (int y = y1; y < y2; ++y) {
        const Uint32* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) +
                                                           (src.y + y - dst.y) * from->pitch) +
                           (src.x + x1 - dst.x);
        Uint32* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(to->pixels) + y * to->pitch) + x1;
        if (st.blend == SDL_BLENDMODE_NONE) {
            std::memcpy(out, in, n * 4);
        } else if (st.alpha == 255) {
            blend_picture_row(out, in, static_cast<int>(n));
        } else {
            blend_picture_row_faded(out, in, static_cast<int>(n), st.alpha);
        }
    }
    return 0;
}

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
        if (g_sdl.canvas_renderer) free_sheet(*s);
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
    sheet->tex = SDL_CreateTextureFromSurface(g_sdl.canvas_renderer, s);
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
            s.opaque = SDL_CreateTextureFromSurface(g_sdl.canvas_renderer, c);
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

// A sheet's own texture is copied from the sheet's decoded pixels (the same
// pixels the texture holds) straight into the back buffer, in the blend
// state the texture was given: the renderer would make the same copy, only
// with more steps per call.
bool soft_copy_allowed(const Sheet& s, SDL_Texture* tex) {
    return tex == s.tex && s.source && !SDL_HasColorKey(s.source) &&
           s.source->format->format == g_sdl.canvas->format->format;
}

CopyState texture_state(SDL_Texture* tex) {
    CopyState st;
    SDL_GetTextureBlendMode(tex, &st.blend);
    SDL_GetTextureAlphaMod(tex, &st.alpha);
    SDL_GetTextureColorMod(tex, &st.r, &st.g, &st.b);
    return st;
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

// Draws tex's src part into dst (unflipped), straight into the back buffer
// where the sheet's pixels serve, else through the renderer.
int copy_image(Sheet& s, SDL_Texture* tex, const SDL_Rect& src, const SDL_Rect& dst) {
    if (soft_copy_allowed(s, tex)) {
        if (dst.w == src.w && dst.h == src.h) return canvas_copy(s.source, src, dst, texture_state(tex));
        if (SDL_Surface* st = stretched_pixels(s, tex, src, dst.w, dst.h))
            return canvas_copy(st, SDL_Rect{0, 0, dst.w, dst.h}, dst, texture_state(tex));
    }
    return SDL_RenderCopy(g_sdl.canvas_renderer, tex, &src, &dst);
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
            SDL_SetRenderDrawBlendMode(g_sdl.canvas_renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(g_sdl.canvas_renderer, r, g, b, 255);
            break;
        case 2:
            SDL_SetRenderDrawBlendMode(g_sdl.canvas_renderer, SDL_BLENDMODE_ADD);
            SDL_SetRenderDrawColor(g_sdl.canvas_renderer, r, g, b, static_cast<Uint8>(p));
            break;
        default:
            SDL_SetRenderDrawBlendMode(g_sdl.canvas_renderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(g_sdl.canvas_renderer, r, g, b, static_cast<Uint8>(p));
            break;
    }
}

int canvas_draw_picture(SDL_Surface* picture, int x, int y) {
    // The state apply_texture_blend gives a texture drawn with its alpha.
    CopyState st;
    st.blend = SDL_BLENDMODE_BLEND;
    st.alpha = g_sdl.blend_mode == 0 ? 255 : static_cast<Uint8>(std::min(std::max(g_sdl.blend_param, 0), 255));
    if (g_sdl.blend_mode == 2) st.blend = SDL_BLENDMODE_ADD;
    return canvas_copy(picture, SDL_Rect{0, 0, picture->w, picture->h}, SDL_Rect{x, y, picture->w, picture->h}, st);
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
    return SDL_RenderCopyEx(g_sdl.canvas_renderer, tex, &im->src, &dst, 0.0, nullptr,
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
    return SDL_RenderCopyExF(g_sdl.canvas_renderer, tex, &im->src, &dst, degrees, nullptr,
                             flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) == 0
               ? 0
               : -1;
}

int draw_rect(int x1, int y1, int x2, int y2, int color, int filled) {
    if (!g_sdl.up) return -1;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 == x1 || y2 == y1) return 0;
    // Edges beyond the picture stay beyond it, one pixel out: the sizes below
    // then never overflow.
    x1 = std::clamp(x1, -1, kPictureW + 1);
    x2 = std::clamp(x2, -1, kPictureW + 1);
    y1 = std::clamp(y1, -1, kPictureH + 1);
    y2 = std::clamp(y2, -1, kPictureH + 1);
    if (x2 == x1 || y2 == y1) return 0;
    if (!filled) return lines_draw_outline(x1, y1, x2 - x1, y2 - y1, color);
    if (g_sdl.blend_mode == 0) {
        canvas_fill_opaque(x1, y1, x2 - x1, y2 - y1, color);
    } else {
        canvas_fill_blended(x1, y1, x2 - x1, y2 - y1, color);
    }
    return 0;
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
        return SDL_RenderFillRect(g_sdl.canvas_renderer, &r) == 0 ? 0 : -1;
    }
    float nx = -dy / len * thickness / 2.0f, ny = dx / len * thickness / 2.0f;
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(g_sdl.canvas_renderer, &r, &g, &b, &a);
    SDL_Color c{r, g, b, a};
    SDL_Vertex v[4] = {
        {{x1 + nx, y1 + ny}, c, {0, 0}},
        {{x2 + nx, y2 + ny}, c, {0, 0}},
        {{x2 - nx, y2 - ny}, c, {0, 0}},
        {{x1 - nx, y1 - ny}, c, {0, 0}},
    };
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    return SDL_RenderGeometry(g_sdl.canvas_renderer, nullptr, v, 4, idx, 6) == 0 ? 0 : -1;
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
