// Fonts and text of the SDL2 backend. Texts arrive as CP932 bytes and are
// converted to UTF-8 only when a text is rendered or measured for the first
// time; rendered texts and widths are kept in bounded caches, so drawing the
// same text every frame costs one copy of its picture into the back buffer.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/handle_table.h"
#include "platform/kit.h"
#include "sdl_internal.h"

namespace {

// Size of the default font (handle 0), the size font_create uses when asked for zero or less, and
// the height sdl_draw_default_text reports when no face opens.
constexpr int kDefaultSize = 16;
// Once the picture cache holds more entries than this, evict_texts frees the least recently used
// until it is back at the limit.
constexpr size_t kPictureCacheLimit = 512;
constexpr size_t kWidthCacheLimit = 4096;

struct Face {
    TTF_Font* font = nullptr;
};

// thickness stays -1 until font_create sets it, and font_query reports -1 as 6. face stays -1
// until ttf_of opens it on first use.
struct Font {
    int size = kDefaultSize;
    int thickness = -1;
    int style = TTF_STYLE_NORMAL;
    int face = -1;  // index into g_faces
};

// Empty when text_init found no font; open_face then fails for every size, so nothing is drawn or
// measured.
std::string g_font_path;
// One opened face per size and style, shared by every font handle that asks for it.
std::map<std::pair<int, int>, int> g_face_index;
// Faces are only appended until text_end, so an index kept in Font::face stays valid.
std::vector<Face> g_faces;
// Handle 0 is the default font, never created or deleted. A deleted font's
// slot is given to a later font_create.
HandleTable<Font> g_fonts;
// Reset by text_init. text_end forgets its face index, and ttf_of opens the face again on the next
// use.
Font g_default_font;

// w and h stay 0 when picture is null. lru points at this entry's key in g_text_lru, so a hit
// moves it to the front without a search.
struct CachedText {
    SDL_Surface* picture = nullptr;  // ARGB8888; null when the text renders to nothing
    int w = 0, h = 0;
    std::list<std::string>::iterator lru;
};
// Keyed by cache_key, so the same text in another face, colour or edge colour is a separate entry.
std::unordered_map<std::string, CachedText> g_text_cache;
std::list<std::string> g_text_lru;  // most recent first

struct CachedWidth {
    int w = 0;
    std::list<std::string>::iterator lru;
};
// Widths are keyed by face and text only; measure passes 0 for both colours.
std::unordered_map<std::string, CachedWidth> g_width_cache;
std::list<std::string> g_width_lru;

// Returns an index into g_faces, or -1. A failed open is not recorded in g_face_index, so the next
// call with the same size and style tries again.
int open_face(int size, int style) {
    auto key = std::make_pair(size, style);
    auto it = g_face_index.find(key);
    if (it != g_face_index.end()) return it->second;
    if (g_font_path.empty()) return -1;
    TTF_Font* f = TTF_OpenFont(g_font_path.c_str(), size);
    if (!f) return -1;
    // Style is part of the key, so each opened face keeps the one style it was opened with.
    TTF_SetFontStyle(f, style);
    TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
    g_faces.push_back(Face{f});
    int idx = static_cast<int>(g_faces.size()) - 1;
    g_face_index[key] = idx;
    return idx;
}

// Null for a handle the table does not hold.
Font* font_at(int handle) {
    if (handle == 0) return &g_default_font;
    return g_fonts.find(handle);
}

// Stores the opened face's index in the font, so later calls are a single lookup. Returns null
// while no face can be opened.
TTF_Font* ttf_of(Font* f) {
    if (!f) return nullptr;
    if (f->face < 0) f->face = open_face(f->size, f->style);
    if (f->face < 0) return nullptr;
    return g_faces[static_cast<size_t>(f->face)].font;
}

// text must not be null. The three ints take a fixed number of bytes ahead of the text, so two
// keys are equal only when face, both colours and text are all equal.
std::string cache_key(int face, int color, int edge, const char* text) {
    std::string key;
    key.reserve(16 + std::strlen(text));
    key.append(reinterpret_cast<const char*>(&face), sizeof face);
    key.append(reinterpret_cast<const char*>(&color), sizeof color);
    key.append(reinterpret_cast<const char*>(&edge), sizeof edge);
    key.append(text);
    return key;
}

// Colours are 0xRRGGBB: 0xFF8000 gives r 255, g 128, b 0. Higher bits are dropped and alpha is
// always opaque.
SDL_Color to_sdl_color(int c) {
    return SDL_Color{static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                     static_cast<Uint8>(c & 0xFF), 255};
}

// Renders one line of text. The font's low lines ('_' and its full-width
// form) lie below the lowest row the renderer keeps, so they are drawn as bars
// of their own under a text rendered with spaces of the same advance in their
// place.
SDL_Surface* render_line(TTF_Font* font, const std::string& utf8, int color) {
    static const char kWideLowLine[] = "\xEF\xBC\xBF";  // U+FF3F
    static const char kWideSpace[] = "\xE3\x80\x80";    // U+3000
    SDL_Color c = to_sdl_color(color);
    // Without a low line the text is rendered as it is, with no extra surface.
    if (utf8.find('_') == std::string::npos && utf8.find(kWideLowLine) == std::string::npos) {
        return TTF_RenderUTF8_Blended(font, utf8.c_str(), c);
    }
    struct Bar {
        size_t at;
        Uint32 glyph;
    };
    std::vector<Bar> bars;
    std::string spaced = utf8;
    // U+3000 is three bytes like U+FF3F, so replacing one keeps every byte position, and Bar::at
    // indexes the same place in spaced as in utf8. The i += 2 plus the loop's ++i steps past the
    // whole sequence.
    for (size_t i = 0; i < spaced.size(); ++i) {
        if (spaced[i] == '_') {
            spaced[i] = ' ';
            bars.push_back(Bar{i, 0x5F});
        } else if (spaced.compare(i, 3, kWideLowLine) == 0) {
            spaced.replace(i, 3, kWideSpace);
            bars.push_back(Bar{i, 0xFF3F});
            i += 2;
        }
    }
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, spaced.c_str(), c);
    if (!text) return nullptr;
    // Glyph metrics count up from the baseline, so a row measured from the surface top is ascent
    // minus y. With ascent 13, maxy -1 and miny -2, top is 14 and bottom is 15, giving a bar two
    // rows high.
    int ascent = TTF_FontAscent(font);
    std::vector<SDL_Rect> rects;
    int height = text->h;
    for (const Bar& b : bars) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics32(font, b.glyph, &minx, &maxx, &miny, &maxy, &advance) != 0) continue;
        int top = ascent - maxy;
        int bottom = ascent - miny;
        if (bottom < top) bottom = top;
        int x = 0, h = 0;
        // x is the width of the text before the bar, measured with spaces in place of the bars,
        // which have the same advance.
        TTF_SizeUTF8(font, spaced.substr(0, b.at).c_str(), &x, &h);
        // A glyph with no ink width falls back to its advance.
        int w = maxx - minx > 0 ? maxx - minx : advance;
        rects.push_back(SDL_Rect{x + minx, top, w, bottom - top + 1});
        // The surface grows downward so a bar below the rendered rows still fits.
        if (bottom + 1 > height) height = bottom + 1;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, text->w, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // If the taller surface cannot be made, the text comes back without its bars.
    if (!out) return text;
    SDL_FillRect(out, nullptr, 0);
    // BLENDMODE_NONE copies the text's alpha as it is, instead of blending it onto the transparent
    // fill.
    SDL_SetSurfaceBlendMode(text, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(text, nullptr, out, nullptr);
    SDL_FreeSurface(text);
    Uint32 ink = SDL_MapRGBA(out->format, c.r, c.g, c.b, 255);
    for (SDL_Rect& r : rects) SDL_FillRect(out, &r, ink);
    return out;
}

// Renders a text (with an optional one-pixel edge around it) into a surface.
SDL_Surface* render_surface(TTF_Font* font, const std::string& utf8, int color, int edge) {
    // An edge colour of 0 means no edge, so pure black cannot be an edge colour.
    SDL_Surface* main = render_line(font, utf8, color);
    if (!main || edge == 0) return main;
    SDL_Surface* rim = render_line(font, utf8, edge);
    // The output is two pixels wider and taller. The rim is blitted at the eight offsets around
    // (1,1) and the text on top at (1,1). draw_with shifts by one pixel to undo this.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, main->w + 2, main->h + 2, 32, SDL_PIXELFORMAT_ARGB8888);
    // If the rim or the output cannot be made, the plain text is returned without an edge.
    if (!rim || !out) {
        if (rim) SDL_FreeSurface(rim);
        if (out) SDL_FreeSurface(out);
        return main;
    }
    SDL_FillRect(out, nullptr, 0);
    SDL_SetSurfaceBlendMode(rim, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceBlendMode(main, SDL_BLENDMODE_BLEND);
    for (int dy = 0; dy <= 2; ++dy) {
        for (int dx = 0; dx <= 2; ++dx) {
            if (dx == 1 && dy == 1) continue;
            SDL_Rect at{dx, dy, 0, 0};
            SDL_BlitSurface(rim, nullptr, out, &at);
        }
    }
    SDL_Rect at{1, 1, 0, 0};
    SDL_BlitSurface(main, nullptr, out, &at);
    SDL_FreeSurface(rim);
    SDL_FreeSurface(main);
    return out;
}

// Pops keys from the back of the LRU list, the oldest first, and frees each picture.
void evict_texts() {
    while (g_text_cache.size() > kPictureCacheLimit && !g_text_lru.empty()) {
        auto it = g_text_cache.find(g_text_lru.back());
        if (it != g_text_cache.end()) {
            if (it->second.picture) SDL_FreeSurface(it->second.picture);
            g_text_cache.erase(it);
        }
        g_text_lru.pop_back();
    }
}

// Returns null only when no face opens. A cached entry's picture may itself be null. The pointer
// lasts until the entry is evicted or text_end clears the cache, because unordered_map keeps
// element addresses across rehashes.
CachedText* text_picture(Font* f, const char* text, int color, int edge) {
    TTF_Font* font = ttf_of(f);
    if (!font) return nullptr;
    std::string key = cache_key(f->face, color, edge, text);
    auto it = g_text_cache.find(key);
    if (it != g_text_cache.end()) {
        // A hit moves the key to the front of the list, marking it most recent.
        g_text_lru.splice(g_text_lru.begin(), g_text_lru, it->second.lru);
        return &it->second;
    }
    std::string utf8 = cp932_to_utf8(text);
    SDL_Surface* s = render_surface(font, utf8, color, edge);
    // Keeps every cached picture ARGB8888. If the conversion fails, s is null and the text is
    // cached as drawing nothing.
    if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        s = converted;
    }
    CachedText c;
    if (s) {
        c.picture = s;
        c.w = s->w;
        c.h = s->h;
    }
    g_text_lru.push_front(key);
    c.lru = g_text_lru.begin();
    // The entry is copied into the map, and result points at that copy, not at the local c.
    CachedText& slot = g_text_cache[key] = c;
    CachedText* result = &slot;
    evict_texts();
    // Eviction removes only the oldest entries, never the one just added.
    return result;
}

// Null or empty text measures 0 without opening a face. A failed size query is cached as width 0.
int measure(Font* f, const char* text) {
    if (!text || !*text) return 0;
    TTF_Font* font = ttf_of(f);
    if (!font) return 0;
    std::string key = cache_key(f->face, 0, 0, text);
    auto it = g_width_cache.find(key);
    if (it != g_width_cache.end()) {
        g_width_lru.splice(g_width_lru.begin(), g_width_lru, it->second.lru);
        return it->second.w;
    }
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, cp932_to_utf8(text).c_str(), &w, &h) != 0) w = 0;
    g_width_lru.push_front(key);
    g_width_cache[key] = CachedWidth{w, g_width_lru.begin()};
    // Removes the oldest keys from the back of the list until the count is within
    // kWidthCacheLimit.
    while (g_width_cache.size() > kWidthCacheLimit && !g_width_lru.empty()) {
        g_width_cache.erase(g_width_lru.back());
        g_width_lru.pop_back();
    }
    return w;
}

// Returns -1 for an unknown font, a backend that is not up, or no face. Returns 0 for empty text
// or text that renders to nothing.
int draw_with(Font* f, int x, int y, const char* text, int color, int edge) {
    if (!f || !g_sdl.up) return -1;
    if (!text || !*text) return 0;
    CachedText* c = text_picture(f, text, color, edge);
    if (!c) return -1;
    if (!c->picture) return 0;
    // Runs lines_settle before the picture goes onto the back buffer, as clear_screen and
    // screen_flip also do.
    lines_settle();
    // An edged picture has a one-pixel border, so it is placed one pixel up and left to keep the
    // text itself at (x, y).
    return canvas_draw_picture(c->picture, edge ? x - 1 : x, edge ? y - 1 : y) == 0 ? 0 : -1;
}

}  // namespace

// Returns -1 when no font path is found, even though TTF is left initialised. The default font is
// reset with no face.
int text_init() {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) return -1;
    g_font_path = find_game_font_path();
    g_default_font = Font{kDefaultSize, -1, TTF_STYLE_NORMAL, -1};
    return g_font_path.empty() ? -1 : 0;
}

// Pictures and faces are freed here. The default font forgets its face index because g_faces is
// emptied.
void text_end() {
    for (auto& kv : g_text_cache) {
        if (kv.second.picture) SDL_FreeSurface(kv.second.picture);
    }
    g_text_cache.clear();
    g_text_lru.clear();
    g_width_cache.clear();
    g_width_lru.clear();
    for (Face& f : g_faces) {
        if (f.font) TTF_CloseFont(f.font);
    }
    g_faces.clear();
    g_face_index.clear();
    g_fonts.clear();
    g_default_font.face = -1;
    if (TTF_WasInit()) TTF_Quit();
}

// ---- Fonts -----------------------------------------------------------------------

int font_create(const char* face, int size, int thickness, int, int italic) {
    if (!g_sdl.up) return -1;
    // Every face the game names is drawn with the one game font.
    (void)face;
    Font f;
    // Sizes of zero or less become 16, and anything above 512 becomes 512: a request for 1000
    // gives 512.
    f.size = size > 0 ? size : kDefaultSize;
    if (f.size > 512) f.size = 512;
    f.thickness = thickness;
    f.style = TTF_STYLE_NORMAL;
    // Thickness 7 or more is bold, so 6 draws normal.
    if (thickness >= 7) f.style |= TTF_STYLE_BOLD;
    if (italic) f.style |= TTF_STYLE_ITALIC;
    f.face = open_face(f.size, f.style);
    // No handle is taken when the face cannot be opened.
    if (f.face < 0) return -1;
    return g_fonts.add(f);
}

int font_delete(int font) {
    // Font 0 (the default) is no handle of the table, so it is never freed.
    // The opened face stays shared for other handles of the same size.
    return g_fonts.remove(font) ? 0 : -1;
}

// Returns -1 for an unknown handle. Line spacing falls back to the font size when no face opens.
int font_query(int font, int* size, int* thickness, int* line_spacing) {
    Font* f = font_at(font);
    if (!f) return -1;
    if (size) *size = f->size;
    if (thickness) *thickness = f->thickness < 0 ? 6 : f->thickness;
    if (line_spacing) {
        TTF_Font* t = ttf_of(f);
        *line_spacing = t ? TTF_FontLineSkip(t) : f->size;
    }
    return 0;
}

int default_font_size() { return kDefaultSize; }

// ---- Drawing and measuring -----------------------------------------------------------

int draw_text(int x, int y, const char* text, int color) { return draw_with(&g_default_font, x, y, text, color, 0); }

// vsnprintf cuts output longer than 2047 bytes and always ends it with a null.
int draw_text_fmt(int x, int y, int color, const char* fmt, ...) {
    if (!fmt) return -1;
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return draw_with(&g_default_font, x, y, buf, color, 0);
}

int text_width(const char* text) { return measure(&g_default_font, text); }

int text_width_fmt(const char* fmt, ...) {
    if (!fmt) return 0;
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return measure(&g_default_font, buf);
}

// The edge colour is passed through, and 0 means no edge. An unknown handle gives null from
// font_at, so draw_with returns -1.
int draw_text_font(int x, int y, const char* text, int color, int font, int edge_color, int) {
    return draw_with(font_at(font), x, y, text, color, edge_color);
}

int draw_text_fmt_font(int x, int y, int color, int font, const char* fmt, ...) {
    if (!fmt) return -1;
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return draw_with(font_at(font), x, y, buf, color, 0);
}

// An unknown handle measures 0.
int text_width_font(const char* text, int font) {
    Font* f = font_at(font);
    return f ? measure(f, text) : 0;
}

int text_width_fmt_font(int font, const char* fmt, ...) {
    Font* f = font_at(font);
    if (!f || !fmt) return 0;
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return measure(f, buf);
}

// Drawing hook for the text-entry fields: the default font.
int sdl_draw_default_text(int x, int y, const char* text, int color, int* width, int* height) {
    // width comes from the same width cache as text_width. height is the face's height, or 16 when
    // no face opens.
    if (width) *width = measure(&g_default_font, text);
    if (height) {
        TTF_Font* t = ttf_of(&g_default_font);
        *height = t ? TTF_FontHeight(t) : kDefaultSize;
    }
    return draw_with(&g_default_font, x, y, text, color, 0);
}

// sizes must not be null.
void font_table_sizes(SdlTableSizes* sizes) {
    sizes->font_slots = g_fonts.slot_count();
    sizes->fonts_live = g_fonts.live_count();
    sizes->cached_texts = g_text_cache.size();
}
