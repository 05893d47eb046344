// The headless kit: everything the game calls, with a virtual clock and a
// record of what was drawn and played instead of a window and a sound card.
#include "platform/headless/headless.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "archive/stream.h"
#include "platform/common/handle_table.h"
#include "platform/common/http.h"
#include "platform/kit.h"

namespace {

// A loaded picture or one tile cut from it, kept as its path and size only, with no pixels. For a
// whole picture w and h come from the file's header; for a tile they are the tile size and tx, ty
// its top-left corner in the source picture.
struct Image {
    std::string path;
    int w = 0, h = 0;
    bool tile = false;
    int tx = 0, ty = 0;
};

// Only the size is kept; it sets the width and height that text draw records get.
struct Font {
    int size;
};

// volume stays within 0..255 (sound_set_volume clamps it), and playing changes only through
// sound_play and sound_stop.
struct Sound {
    std::string path;
    int volume = 255;
    bool playing = false;
};

// The flags come from text_input_create. state is 0 while typing, 1 after enter, 2 after an escape
// that the input allows to cancel.
struct TextInput {
    int max_bytes, esc_cancels, single_only, digits_only, double_only;
    std::string text;
    int state = 0;
};

// The whole kit state in one object. headless_reset swaps in a fresh one, so clocks, scripts,
// records and handle tables all start over together.
struct State {
    // Virtual milliseconds. Only the scripting calls, each successful screen_flip (by
    // flip_advance) and each positive sleep_ms move it.
    int64_t clock = 0;
    int flip_advance = 0;
    std::vector<int> sleeps;
    // kit_init reseeds this from the virtual clock, so a run that sets the same clock gets the
    // same numbers.
    std::mt19937 rng{5489u};
    // Values handed out by random_int in order before it turns to rng; random_calls keeps (max,
    // result) for every call.
    std::vector<int> scripted;
    size_t scripted_pos = 0;
    std::vector<std::pair<int, int>> random_calls;

    // wheel adds up turns until mouse_wheel reads it with reset.
    int mouse_x = 0, mouse_y = 0, buttons = 0, wheel = 0;
    bool mouse_fails = false;
    unsigned char keys[256] = {};

    bool closed = false, flip_fails = false, clear_fails = false, init_fails = false;
    bool started = false;
    // The stream directory at kit_init; kit_end restores it when it is not empty.
    char start_dir[kPathCapacity] = {};  // as stream_get_dir fills it
    // The pass hook is called with this count before it goes up, so the first pass sees 0.
    int passes = 0;
    int flips = 0;
    std::function<void(int)> pass_hook;
    HeadlessWindowSettings window{};

    int blend_mode = 0, blend_param = 0;
    // draws holds what was recorded since the last clear_screen; presented is the copy taken at
    // the last screen_flip.
    std::vector<DrawRecord> draws, presented;

    // Freed handles are given to later loads, lowest first, as the real kit
    // does: a use after delete reaches whatever was loaded since.
    HandleTable<Image> images;
    HandleTable<Font> fonts;  // font 0 is the default font, outside the table
    HandleTable<Sound> sounds;
    // Stamped on each Load sound event.
    int load_mode = 0;
    std::vector<SoundEvent> sound_events;
    std::map<int, TextInput> inputs;
    // Only ever counts up within a run, so a deleted text input's handle is not given out again,
    // unlike the handle tables.
    int next_input = 1;
    int active_input = -1;

    std::vector<std::string> fetched, opened;
    std::vector<HttpTimeouts> http_timeouts;
    // Returned by net_http_get when real_http is off.
    int http_result = 0;
    bool real_http = false;
};

// Built on first use; every kit call reaches the state through this.
State& st() {
    static State s;
    return s;
}

// Used for font 0, for a font created with a size of 0 or less, and for every width measured
// without a font.
constexpr int kDefaultFontSize = 16;

// Width and height from the header of a PNG or JPEG file.
bool picture_size(const std::vector<unsigned char>& b, int* w, int* h) {
    // A PNG starts with its signature and then the IHDR chunk, whose width and height are
    // big-endian 32-bit values at bytes 16 to 23.
    static const unsigned char png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 24 && std::memcmp(b.data(), png_sig, 8) == 0 && std::memcmp(&b[12], "IHDR", 4) == 0) {
        *w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
        *h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        return *w > 0 && *h > 0;
    }
    // JPEG: walk the marker segments after the start marker until a frame header gives the size.
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        size_t i = 2;
        while (i + 4 <= b.size()) {
            // A byte other than 0xFF where a marker should begin ends the search.
            if (b[i] != 0xFF) return false;
            unsigned char m = b[i + 1];
            // Fill bytes before a marker are stepped over one at a time.
            if (m == 0xFF) {
                ++i;
                continue;
            }
            // Markers with no length field: step over just their two bytes.
            if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
                i += 2;
                continue;
            }
            // Big-endian segment length, which counts its own two bytes but not the marker.
            size_t len = (static_cast<size_t>(b[i + 2]) << 8) | b[i + 3];
            // Frame-header markers; C4, C8 and CC share the range but hold no frame size.
            bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (sof) {
                // Height is at i+5 and i+6, width at i+7 and i+8, after the length and one
                // precision byte.
                if (i + 9 > b.size()) return false;
                *h = (b[i + 5] << 8) | b[i + 6];
                *w = (b[i + 7] << 8) | b[i + 8];
                return *w > 0 && *h > 0;
            }
            // Skip marker and segment: a marker at 2 with length 16 leads to the next one at 20.
            i += 2 + len;
        }
    }
    // Neither format matched, or no frame header came before the data ran out.
    return false;
}

// Stamps the blend in effect at the time, so set_blend_mode only affects later records.
void record(DrawRecord r) {
    r.blend_mode = st().blend_mode;
    r.blend_param = st().blend_param;
    st().draws.push_back(std::move(r));
}

// -1 for image and font marks a record that uses neither.
DrawRecord base_record(DrawKind kind) {
    DrawRecord r{};
    r.kind = kind;
    r.image = -1;
    r.font = -1;
    return r;
}

// vsnprintf cuts the result to 2048 bytes plus its NUL.
std::string vformat(const char* fmt, va_list ap) {
    char buf[2049];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

// A font by handle: 0 is the default font; null for a bad or deleted handle.
const Font* font_at(int font) {
    // Not held in the table, so no delete can free it.
    static const Font kDefaultFont{kDefaultFontSize};
    return font == 0 ? &kDefaultFont : st().fonts.find(font);
}

// A bad handle falls back to the default size; callers that must refuse it check font_at first.
int font_size_of(int font) {
    const Font* f = font_at(font);
    return f ? f->size : kDefaultFontSize;
}

}  // namespace

// ---- Scripting interface --------------------------------------------------------

void headless_reset() { st() = State(); }
void headless_set_time(int64_t ms) { st().clock = ms; }
void headless_advance_time(int64_t ms) { st().clock += ms; }
// Added to the clock on each successful flip, giving frames a fixed length.
void headless_set_flip_advance(int ms) { st().flip_advance = ms; }
// Each sleep_ms argument in order, zeros and negatives included.
const std::vector<int>& headless_sleeps() { return st().sleeps; }

void headless_seed_random(uint32_t seed) { st().rng.seed(seed); }
// Replaces any queue left and starts from its first value.
void headless_script_random(const std::vector<int>& values) {
    st().scripted = values;
    st().scripted_pos = 0;
}
const std::vector<std::pair<int, int>>& headless_random_calls() { return st().random_calls; }

void headless_set_mouse(int x, int y) {
    st().mouse_x = x;
    st().mouse_y = y;
}
void headless_set_buttons(int bits) { st().buttons = bits; }
// Codes outside 0..255 are ignored.
void headless_set_key(int code, bool down) {
    if (code >= 0 && code < 256) st().keys[code] = down ? 1 : 0;
}
void headless_release_all_keys() { std::memset(st().keys, 0, sizeof st().keys); }
void headless_add_wheel(int turns) { st().wheel += turns; }
void headless_set_mouse_fails(bool fails) { st().mouse_fails = fails; }

void headless_close_window() { st().closed = true; }
void headless_set_flip_fails(bool fails) { st().flip_fails = fails; }
void headless_set_clear_fails(bool fails) { st().clear_fails = fails; }
void headless_set_init_fails(bool fails) { st().init_fails = fails; }
// Runs at the start of each process_messages, so a test can change input or close the window
// between passes.
void headless_set_pass_hook(std::function<void(int)> hook) { st().pass_hook = std::move(hook); }
int headless_flip_count() { return st().flips; }
bool headless_kit_started() { return st().started; }
const HeadlessWindowSettings& headless_window_settings() { return st().window; }

const std::vector<DrawRecord>& headless_draws() { return st().draws; }
const std::vector<DrawRecord>& headless_presented() { return st().presented; }
// Only Text records since the last clear_screen, in drawing order.
std::vector<std::string> headless_texts() {
    std::vector<std::string> out;
    for (const auto& d : st().draws)
        if (d.kind == DrawKind::Text) out.push_back(d.text);
    return out;
}
bool headless_drew_text(const std::string& text) {
    for (const auto& d : st().draws)
        if (d.kind == DrawKind::Text && d.text == text) return true;
    return false;
}

std::string headless_image_path(int image) {
    const Image* img = st().images.find(image);
    return img ? img->path : std::string();
}
bool headless_image_alive(int image) { return st().images.find(image) != nullptr; }
int headless_live_image_count() { return static_cast<int>(st().images.live_count()); }
// False for a whole picture as well as for a dead handle.
bool headless_image_tile(int image, int* x, int* y, int* w, int* h) {
    const Image* img = st().images.find(image);
    if (!img || !img->tile) return false;
    *x = img->tx;
    *y = img->ty;
    *w = img->w;
    *h = img->h;
    return true;
}

int headless_live_font_count() { return static_cast<int>(st().fonts.live_count()); }

const std::vector<SoundEvent>& headless_sound_events() { return st().sound_events; }
void headless_clear_sound_events() { st().sound_events.clear(); }
std::string headless_sound_path(int sound) {
    const Sound* s = st().sounds.find(sound);
    return s ? s->path : std::string();
}
int headless_sound_volume(int sound) {
    const Sound* s = st().sounds.find(sound);
    return s ? s->volume : -1;
}
bool headless_sound_alive(int sound) { return st().sounds.find(sound) != nullptr; }
int headless_live_sound_count() { return static_cast<int>(st().sounds.live_count()); }

// Types into the active input while it is still open. Each character is checked on its own and a
// refused one is dropped, so with max_bytes 3, "a" then two double-byte characters keeps "a" and
// the first one only.
void headless_type_text(const std::string& text) {
    auto it = st().inputs.find(st().active_input);
    if (it == st().inputs.end() || it->second.state != 0) return;
    TextInput& in = it->second;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte with nothing after it counts as a single-byte character.
        size_t n = is_lead_byte(c) && i + 1 < text.size() ? 2 : 1;
        bool ok = true;
        if (n == 2 && in.single_only) ok = false;
        if (n == 1 && in.double_only) ok = false;
        if (in.digits_only && !(n == 1 && c >= '0' && c <= '9')) ok = false;
        if (in.text.size() + n > static_cast<size_t>(in.max_bytes)) ok = false;
        if (ok) in.text.append(text, i, n);
        i += n;
    }
}
// The scan must start at the front, since a trail byte can look like a lead byte; only walking
// forward finds where the last character begins.
void headless_text_backspace() {
    auto it = st().inputs.find(st().active_input);
    if (it == st().inputs.end() || it->second.text.empty()) return;
    std::string& t = it->second.text;
    // Step back over a whole character.
    size_t i = 0, last = 0;
    while (i < t.size()) {
        last = i;
        i += is_lead_byte(static_cast<unsigned char>(t[i])) && i + 1 < t.size() ? 2 : 1;
    }
    t.erase(last);
}
// Ends the input whatever its state.
void headless_text_enter() {
    auto it = st().inputs.find(st().active_input);
    if (it != st().inputs.end()) it->second.state = 1;
}
void headless_text_escape() {
    auto it = st().inputs.find(st().active_input);
    if (it != st().inputs.end() && it->second.esc_cancels) it->second.state = 2;
}
int headless_active_text_input() { return st().active_input; }
int headless_live_text_input_count() { return static_cast<int>(st().inputs.size()); }

const std::vector<std::string>& headless_urls_fetched() { return st().fetched; }
const std::vector<HttpTimeouts>& headless_http_timeouts() { return st().http_timeouts; }
const std::vector<std::string>& headless_urls_opened() { return st().opened; }
void headless_set_http_result(int result) { st().http_result = result; }
void headless_set_real_http(bool on) { st().real_http = on; }

// A double-byte character measures the full size and any other byte half of it: at size 16, "AB"
// plus one double-byte character is 8 + 8 + 16 = 32. A null text measures 0.
int headless_text_metric(const char* text, int size) {
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p;) {
        if (is_lead_byte(*p) && p[1]) {
            w += size;
            p += 2;
        } else {
            w += size / 2;
            p += 1;
        }
    }
    return w;
}

// ---- Window and system ------------------------------------------------------------

int set_window_mode(int windowed) {
    // The window and system setters only note their values for headless_window_settings and always
    // succeed.
    st().window.windowed = windowed;
    return 0;
}
int set_window_title(const char* title) {
    st().window.title = title ? title : "";
    return 0;
}
int set_graphics_mode(int width, int height, int depth, int refresh) {
    st().window.width = width;
    st().window.height = height;
    st().window.depth = depth;
    st().window.refresh = refresh;
    return 0;
}
int set_clear_color(int r, int g, int b) {
    st().window.clear_r = r;
    st().window.clear_g = g;
    st().window.clear_b = b;
    return 0;
}
int set_window_icon(int resource_id) {
    st().window.icon = resource_id;
    return 0;
}
int set_keep_running_inactive(int keep) {
    st().window.keep_running = keep;
    return 0;
}
int set_log_file(int on) {
    st().window.log_file = on;
    return 0;
}

// Fails while already started, so it must be paired with kit_end before it runs again. The archive
// layer and stream functions are set up before the directory is read from them.
int kit_init() {
    if (st().init_fails || st().started) return -1;
    archive_layer_init();
    install_stream_functions(nullptr);
    st().start_dir[0] = 0;
    stream_get_dir(st().start_dir);
    st().started = true;
    st().rng.seed(static_cast<uint32_t>(time_now_ms()));
    return 0;
}

int set_draw_target(int) { return 0; }

// Returns -1 once headless_close_window was called, 0 before.
int process_messages() {
    if (st().pass_hook) st().pass_hook(st().passes);
    st().passes++;
    return st().closed ? -1 : 0;
}

// A failed flip changes nothing, not even the clock. draws is copied, not emptied: what the next
// frame records depends on clear_screen.
int screen_flip() {
    if (st().flip_fails) return -1;
    st().presented = st().draws;
    st().flips++;
    st().clock += st().flip_advance;
    return 0;
}

// Only empties draws; presented keeps the last flipped frame.
int clear_screen(const void*) {
    if (st().clear_fails) return -1;
    st().draws.clear();
    return 0;
}

int kit_exit_status() { return 0; }

// The headless kit never ends the game from inside a call.
void set_abrupt_end_writer(void (*)()) {}

// Frees every table, restores the start directory and shuts the archive layer, leaving the clock,
// the records and next_input as they are.
int kit_end() {
    st().images.clear();
    st().fonts.clear();
    st().sounds.clear();
    st().inputs.clear();
    st().active_input = -1;
    if (st().start_dir[0]) stream_set_dir(st().start_dir);
    archive_layer_terminate();
    st().started = false;
    return 0;
}

void sleep_ms(int ms) {
    // Every wait is recorded, but only a positive one moves the clock, so the zero-length polling
    // waits in the file code cost no time.
    st().sleeps.push_back(ms);
    if (ms > 0) st().clock += ms;
}

int kit_save_screenshot(const char*) { return -1; }

// ---- Time and random numbers ----------------------------------------------------

int time_now_ms() { return static_cast<int>(st().clock & 0x7FFFFFFF); }

// Returns 0..max, both ends included. max of 0 or less gives 0 without using a scripted value.
int random_int(int max) {
    int r;
    if (max <= 0) {
        r = 0;
    } else if (st().scripted_pos < st().scripted.size()) {
        int v = st().scripted[st().scripted_pos++];
        if (v < 0) v = -v;
        // A scripted value is made positive and wrapped when above max: with max 5, 13 gives 13 %
        // 6 = 1 while 5 stays 5.
        r = v > max ? v % (max + 1) : v;
    } else {
        r = static_cast<int>(st().rng() % (static_cast<uint32_t>(max) + 1u));
    }
    // Every call is logged, including those with max of 0 or less.
    st().random_calls.emplace_back(max, r);
    return r;
}

// ---- Images and drawing -----------------------------------------------------------

int make_color(int r, int g, int b) {
    // Opaque ARGB, each channel cut to its low eight bits: 300 for red becomes 44, giving
    // 0xFF2C0000.
    return static_cast<int>(0xFF000000u | (static_cast<uint32_t>(r & 255) << 16) |
                            (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(b & 255));
}

// The whole file must read and hold a PNG or JPEG header with a size; otherwise -1 and nothing is
// added.
int load_image(const char* path, int) {
    std::vector<unsigned char> bytes;
    if (!kit_load_file(path, bytes)) return -1;
    Image img;
    if (!picture_size(bytes, &img.w, &img.h)) return -1;
    img.path = path;
    return st().images.add(img);
}

// Handles are set to -1 first, so on any failure the caller sees -1 in each of them.
int load_image_tiles(const char* path, int count, int nx, int ny, int w, int h, int* handles) {
    if (!handles || count <= 0) return -1;
    for (int i = 0; i < count; ++i) handles[i] = -1;
    std::vector<unsigned char> bytes;
    int sw = 0, sh = 0;
    if (!kit_load_file(path, bytes) || !picture_size(bytes, &sw, &sh)) return -1;
    // The tile grid must fit in the picture and hold count tiles.
    if (nx <= 0 || ny <= 0 || w <= 0 || h <= 0 || count > nx * ny || nx * w > sw || ny * h > sh) return -1;
    for (int i = 0; i < count; ++i) {
        Image img;
        img.path = path;
        img.w = w;
        img.h = h;
        img.tile = true;
        // Tiles run row by row: with nx 4 and a 32 by 16 tile, tile 5 starts at (32, 16).
        img.tx = (i % nx) * w;
        img.ty = (i / nx) * h;
        handles[i] = st().images.add(img);  // each the lowest slot still free
    }
    return 0;
}

// -1 for an unknown or already deleted image.
int delete_image(int image, int) { return st().images.remove(image) ? 0 : -1; }

int delete_all_images(int) {
    // Handles start again at 1 after this.
    st().images.clear();
    return 0;
}

int image_size(int image, int* width, int* height) {
    const Image* img = st().images.find(image);
    if (!img) return -1;
    if (width) *width = img->w;
    if (height) *height = img->h;
    return 0;
}

int draw_image(int x, int y, int image, int transparent) {
    if (!headless_image_alive(image)) return -1;
    DrawRecord r = base_record(DrawKind::Image);
    r.x1 = x;
    r.y1 = y;
    // x2 and y2 become the picture's far corner, x plus width and y plus height.
    image_size(image, &r.x2, &r.y2);
    r.x2 += x;
    r.y2 += y;
    r.image = image;
    r.flag = transparent;
    record(r);
    return 0;
}

int draw_image_stretched(int x1, int y1, int x2, int y2, int image, int transparent) {
    if (!headless_image_alive(image)) return -1;
    DrawRecord r = base_record(DrawKind::Stretched);
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    r.image = image;
    r.flag = transparent;
    record(r);
    return 0;
}

int draw_image_rotated(int x, int y, double scale, double radians, int image, int transparent, int) {
    if (!headless_image_alive(image)) return -1;
    // Only position, scale and angle are kept; x2 and y2 stay 0.
    DrawRecord r = base_record(DrawKind::Rotated);
    r.x1 = x;
    r.y1 = y;
    r.image = image;
    r.flag = transparent;
    r.scale = scale;
    r.angle = radians;
    record(r);
    return 0;
}

int draw_rect(int x1, int y1, int x2, int y2, int color, int filled) {
    DrawRecord r = base_record(DrawKind::Rect);
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    r.color = color;
    r.flag = filled;
    record(r);
    return 0;
}

int draw_line(int x1, int y1, int x2, int y2, int color, int thickness) {
    DrawRecord r = base_record(DrawKind::Line);
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    r.color = color;
    r.flag = thickness;
    record(r);
    return 0;
}

int set_blend_mode(int mode, int param) {
    st().blend_mode = mode;
    st().blend_param = param;
    return 0;
}

// ---- Text -------------------------------------------------------------------------

int font_create(const char*, int size, int, int, int) {
    // Handles start at 1, as 0 is kept for the default font.
    return st().fonts.add(Font{size > 0 ? size : kDefaultFontSize});
}

// Font 0 is not in the table, so the default font is never deleted.
int font_delete(int font) { return st().fonts.remove(font) ? 0 : -1; }

int font_query(int font, int* size, int* thickness, int* line_spacing) {
    const Font* f = font_at(font);
    if (!f) return -1;
    if (size) *size = f->size;
    // Thickness is always 1 and line spacing equals the size.
    if (thickness) *thickness = 1;
    if (line_spacing) *line_spacing = f->size;
    return 0;
}

int default_font_size() { return kDefaultFontSize; }

static int record_text(int x, int y, const std::string& text, int color, int font) {
    DrawRecord r = base_record(DrawKind::Text);
    r.x1 = x;
    r.y1 = y;
    // The box runs from (x, y) across the measured width and down one font size. The -1 of the
    // plain calls is no table font, so it measures at the default size.
    r.x2 = x + headless_text_metric(text.c_str(), font_size_of(font));
    r.y2 = y + font_size_of(font);
    r.color = color;
    r.font = font;
    r.text = text;
    record(r);
    return 0;
}

int draw_text(int x, int y, const char* text, int color) { return record_text(x, y, text ? text : "", color, -1); }

int draw_text_fmt(int x, int y, int color, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return record_text(x, y, s, color, -1);
}

int text_width(const char* text) { return headless_text_metric(text, kDefaultFontSize); }

int text_width_fmt(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return headless_text_metric(s.c_str(), kDefaultFontSize);
}

// A bad or deleted font draws nothing and measures 0, as with the real kit.
int draw_text_font(int x, int y, const char* text, int color, int font, int, int) {
    if (!font_at(font)) return -1;
    return record_text(x, y, text ? text : "", color, font);
}

int draw_text_fmt_font(int x, int y, int color, int font, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    // The text is formatted before the font check, and nothing is recorded when the font is bad.
    if (!font_at(font)) return -1;
    return record_text(x, y, s, color, font);
}

int text_width_font(const char* text, int font) {
    return font_at(font) ? headless_text_metric(text, font_size_of(font)) : 0;
}

int text_width_fmt_font(int font, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    if (!font_at(font)) return 0;
    return headless_text_metric(s.c_str(), font_size_of(font));
}

// ---- Sound ------------------------------------------------------------------------

int sound_set_load_mode(int mode) {
    st().load_mode = mode;
    return 0;
}

int sound_load(const char* path, int, int) {
    std::vector<unsigned char> bytes;
    // The file must start with the Ogg page mark "OggS"; anything else, or a failed read, gives
    // -1.
    if (!kit_load_file(path, bytes) || bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) return -1;
    int h = st().sounds.add(Sound{path, 255, false});
    st().sound_events.push_back({SoundEventKind::Load, h, st().load_mode, path});
    return h;
}

int sound_play(int sound, int play_type, int) {
    Sound* s = st().sounds.find(sound);
    if (!s) return -1;
    s->playing = true;
    // play_type is recorded with the event; nothing ever clears playing on its own.
    st().sound_events.push_back({SoundEventKind::Play, sound, play_type, s->path});
    return 0;
}

int sound_stop(int sound) {
    Sound* s = st().sounds.find(sound);
    if (!s) return -1;
    s->playing = false;
    st().sound_events.push_back({SoundEventKind::Stop, sound, 0, s->path});
    return 0;
}

int sound_is_playing(int sound) {
    Sound* s = st().sounds.find(sound);
    if (!s) return -1;
    return s->playing ? 1 : 0;
}

int sound_set_volume(int volume, int sound) {
    Sound* s = st().sounds.find(sound);
    if (!s) return -1;
    // Clamped before it is stored and recorded: 300 becomes 255, -5 becomes 0.
    s->volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    st().sound_events.push_back({SoundEventKind::Volume, sound, s->volume, s->path});
    return 0;
}

int sound_delete(int sound, int) {
    Sound* s = st().sounds.find(sound);
    if (!s) return -1;
    // Recorded before the removal, while the path can still be read.
    st().sound_events.push_back({SoundEventKind::Delete, sound, 0, s->path});
    st().sounds.remove(sound);
    return 0;
}

int sound_delete_all() {
    // Frees every sound without recording any event.
    st().sounds.clear();
    return 0;
}

// ---- Input ------------------------------------------------------------------------

int key_state_all(unsigned char* keys) {
    if (!keys) return -1;
    std::memcpy(keys, st().keys, 256);
    return 0;
}

int mouse_buttons() { return st().buttons; }

int mouse_position(int* x, int* y) {
    if (st().mouse_fails) return -1;
    if (x) *x = st().mouse_x;
    if (y) *y = st().mouse_y;
    return 0;
}

int mouse_set_position(int x, int y) {
    st().mouse_x = x;
    st().mouse_y = y;
    return 0;
}

int mouse_wheel(int reset) {
    // Turns added up since the last reset; a call without reset leaves them for the next read.
    int w = st().wheel;
    if (reset) st().wheel = 0;
    return w;
}

// ---- Text entry -------------------------------------------------------------------

int text_input_create(int max_bytes, int esc_cancels, int single_byte_only, int digits_only, int double_byte_only) {
    // A new input is empty, open (state 0) and not active until text_input_activate.
    int h = st().next_input++;
    st().inputs[h] = TextInput{max_bytes, esc_cancels, single_byte_only, digits_only, double_byte_only, "", 0};
    return h;
}

int text_input_activate(int input) {
    if (!st().inputs.count(input)) return -1;
    st().active_input = input;
    return 0;
}

int text_input_state(int input) {
    auto it = st().inputs.find(input);
    return it == st().inputs.end() ? -1 : it->second.state;
}

int text_input_get(char* buf, int size, int input) {
    auto it = st().inputs.find(input);
    if (it == st().inputs.end() || !buf || size <= 0) return -1;
    // At most size - 1 bytes are copied, and the copy always ends with a NUL.
    size_t n = std::min(it->second.text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, it->second.text.data(), n);
    buf[n] = 0;
    return 0;
}

int text_input_draw(int x, int y, int input) {
    auto it = st().inputs.find(input);
    if (it == st().inputs.end()) return -1;
    DrawRecord r = base_record(DrawKind::TextInput);
    r.x1 = x;
    r.y1 = y;
    r.text = it->second.text;
    record(r);
    return 0;
}

int text_input_delete(int input) {
    if (!st().inputs.erase(input)) return -1;
    // Deleting the active input leaves none active, so later typing goes nowhere.
    if (st().active_input == input) st().active_input = -1;
    return 0;
}

// ---- Network and browser ----------------------------------------------------------

int net_http_get(const char* url, int connect_timeout_ms, int total_timeout_ms) {
    // Every call is logged, a null URL as an empty one, before the result is chosen.
    st().fetched.push_back(url ? url : "");
    st().http_timeouts.push_back({connect_timeout_ms, total_timeout_ms});
    // Only with real_http does a request go out through libcurl; otherwise the scripted result
    // comes back.
    if (st().real_http) return curl_http_get(url, connect_timeout_ms, total_timeout_ms);
    return st().http_result;
}

int shell_open_url(const char* url) {
    // Only records the URL; nothing is opened.
    st().opened.push_back(url ? url : "");
    return 0;
}
