// Pure helpers of the SDL2 backend: key codes, picture scaling, volumes,
// character conversion, the font file and the text-entry editing rules.
#include "sdl_internal.h"

#include <SDL_scancode.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../kit.h"

namespace {

// Pairs an SDL scancode with the set-1 code the game expects; kKeyPairs lists one per mapped key.
struct KeyPair {
    SDL_Scancode sdl;
    int code;
};

// PC set-1 scan codes; extended keys carry 0x80.
const KeyPair kKeyPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro / underscore
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_LANG5, 0x94},
    {SDL_SCANCODE_STOP, 0x95},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// A lookup array indexed by SDL scancode, filled from kKeyPairs. Any scancode not in the list
// stays 0, which callers get back as "no key".
struct KeyTable {
    unsigned char codes[SDL_NUM_SCANCODES] = {};
    KeyTable() {
        for (const KeyPair& p : kKeyPairs) codes[p.sdl] = static_cast<unsigned char>(p.code);
    }
};

// The table is a function-local static, so it is built once, on the first call, rather than at
// load time.
const KeyTable& key_table() {
    static const KeyTable table;
    return table;
}

// Length of a UTF-8 sequence from its first byte (1 for a stray byte).
size_t utf8_len(unsigned char c) {
    // Lead bytes 0xC2–0xDF give 2 and 0xF0–0xF4 give 4. Continuation bytes 0x80–0xBF, and 0xC0 and
    // 0xC1, give 1, so a bad byte is skipped alone.
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    return 1;
}

// from_utf8: an unconvertible character is dropped whole (input text);
// otherwise each bad byte shows as '?' (text to draw).
std::string convert(const char* to, const char* from, const std::string& in, bool from_utf8) {
    // Empty input returns at once, with no converter opened.
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    // If iconv cannot open this pair of encodings, the text comes back unconverted rather than
    // empty.
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[256];
    while (src_left > 0) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        // The output goes through a 256-byte buffer, and whatever iconv wrote is kept before its
        // result is checked. E2BIG only means the buffer filled, so the loop goes round again with
        // a fresh buffer.
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid or incomplete sequence is stepped over: one byte, or a whole UTF-8
            // character when reading UTF-8, clamped to what is left. The converter is then reset
            // so its state does not carry over the skipped bytes.
            size_t skip = 1;
            if (from_utf8) {
                skip = utf8_len(static_cast<unsigned char>(*src));
                if (skip > src_left) skip = src_left;
            } else {
                out.push_back('?');
            }
            src += skip;
            src_left -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // A final call with no input flushes any closing shift sequence the target encoding needs.
    char* dst = buf;
    size_t dst_left = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    iconv_close(cd);
    return out;
}

// Only an existing regular file counts: a directory, or an empty path, gives false.
bool file_exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Length of the character that starts at byte i of a CP932 string.
size_t char_len_at(const std::string& s, size_t i) {
    // A byte that is_lead_byte accepts starts a two-byte character only if another byte follows
    // it. A lead byte at the very end counts as a single byte.
    if (i + 1 < s.size() && is_lead_byte(static_cast<unsigned char>(s[i]))) return 2;
    return 1;
}

// CP932 trail bytes can look like lead or ASCII bytes, so the scan walks forward from the start
// instead of backward. For "a" followed by the two-byte 0x82 0x60, with cursor 3: i goes 0, then
// 1, then 3, and the last start before the cursor is 1.
size_t prev_char_start(const std::string& s, size_t cursor) {
    size_t i = 0, last = 0;
    while (i < cursor && i < s.size()) {
        last = i;
        i += char_len_at(s, i);
    }
    return last;
}

}  // namespace

// Out-of-range scancodes, and 0 itself, give 0, as do scancodes with no entry in the table.
int sdl_key_code_for_scancode(int sdl_scancode) {
    if (sdl_scancode <= 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
    return key_table().codes[sdl_scancode];
}

// Returns the largest rectangle with the picture's aspect ratio, centred in the window. Any
// non-positive size gives the picture's own size at 0,0. For a 1000x600 window and a 640x400
// picture: 1000*400 > 600*640, so the height fills: h=600, w=600*640/400=960, x=20, y=0.
PictureViewport picture_viewport(int window_w, int window_h, int picture_w, int picture_h) {
    PictureViewport vp{0, 0, picture_w, picture_h};
    if (window_w <= 0 || window_h <= 0 || picture_w <= 0 || picture_h <= 0) return vp;
    // Compare window_w / picture_w with window_h / picture_h without rounding.
    if (static_cast<long long>(window_w) * picture_h <= static_cast<long long>(window_h) * picture_w) {
        vp.w = window_w;
        vp.h = static_cast<int>(static_cast<long long>(window_w) * picture_h / picture_w);
    } else {
        vp.h = window_h;
        vp.w = static_cast<int>(static_cast<long long>(window_h) * picture_w / picture_h);
    }
    // Integer halving; an odd leftover pixel goes to the right or bottom edge.
    vp.x = (window_w - vp.w) / 2;
    vp.y = (window_h - vp.h) / 2;
    return vp;
}

// Maps a window position to picture pixels through the viewport, writing only the outputs that are
// non-null.
void window_to_picture(const PictureViewport& vp, int picture_w, int picture_h, int wx, int wy,
                       int* px, int* py) {
    auto map = [](int v, int origin, int size, int picture) {
        // A zero-width or zero-height viewport would divide by zero, so the coordinate passes
        // through unchanged.
        if (size <= 0) return v;
        long long num = static_cast<long long>(v - origin) * picture;
        // Floor division so positions left of or above the picture stay negative.
        long long q = num / size;
        // Corrects truncation toward zero into a floor. With x=20, w=960 and a picture 640 wide,
        // wx=10 gives num=-6400; -6400/960 truncates to -6, and the floor makes it -7. wx=500
        // gives 480*640/960=320.
        if (num % size != 0 && num < 0) --q;
        return static_cast<int>(q);
    };
    if (px) *px = map(wx, vp.x, vp.w, picture_w);
    if (py) *py = map(wy, vp.y, vp.h, picture_h);
}

// Scales 0–255 to 0–128, clamping at both ends and rounding to the nearest value. For example, 128
// gives (16384+127)/255=64, and 1 gives 1.
int mixer_volume(int kit_volume) {
    if (kit_volume <= 0) return 0;
    if (kit_volume >= 255) return 128;
    return (kit_volume * 128 + 127) / 255;
}

// Text to draw: a byte that cannot be converted becomes '?', so nothing vanishes silently.
std::string cp932_to_utf8(const std::string& cp932) { return convert("UTF-8", "CP932", cp932, false); }
// Typed input: a character CP932 cannot hold is dropped whole, so no stray '?' is entered.
std::string utf8_to_cp932(const std::string& utf8) { return convert("CP932", "UTF-8", utf8, true); }

// Returns the first fixed path that exists. Otherwise it returns what fc-match names, or an empty
// string when neither finds the font.
std::string find_game_font_path() {
    static const char* const kCandidates[] = {
        "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
        "/usr/share/fonts/truetype/ipafont-gothic/ipag.ttf",
        "/usr/share/fonts/opentype/ipafont/ipag.ttf",
        "/usr/share/fonts/truetype/ipafont/ipag.ttf",
        "/usr/share/fonts/ipa-gothic/ipag.ttf",
        "/usr/share/fonts/ipafont-gothic/ipag.ttf",
        "/usr/local/share/fonts/ipag.ttf",
    };
    for (const char* c : kCandidates) {
        if (file_exists(c)) return c;
    }
    // Ask fontconfig; fixed arguments only, no shell.
    static const char* const kQueries[] = {"IPAGothic:style=Regular", "IPAGothic"};
    for (const char* q : kQueries) {
        std::string cmd = "fc-match -f '%{file}' '";
        cmd += q;
        cmd += "' 2>/dev/null";
        // The queries are fixed strings, so nothing from outside reaches the shell command. A
        // failed popen just tries the next query.
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) continue;
        char buf[1024];
        // At most 1023 bytes are read, leaving room for the terminating zero.
        size_t n = fread(buf, 1, sizeof buf - 1, p);
        pclose(p);
        buf[n] = 0;
        std::string path(buf);
        // fc-match always answers with some font. The "ipag" check rejects a substitute that is
        // not the wanted face.
        if (file_exists(path) && path.find("ipag") != std::string::npos) return path;
    }
    return std::string();
}

// Each character is checked on its own. A rejected one is skipped and the rest are still inserted
// at the cursor, while a NUL byte ends the input.
void text_field_insert(TextField& f, const std::string& cp932) {
    size_t i = 0;
    while (i < cp932.size()) {
        unsigned char c = static_cast<unsigned char>(cp932[i]);
        size_t len = char_len_at(cp932, i);
        if (c == 0) break;
        bool ok = true;
        if (len == 1 && (c < 0x20 || c == 0x7F)) ok = false;  // control bytes
        // A lead byte counted as one byte is the last byte of the input, cut off from its pair.
        if (len == 1 && is_lead_byte(c)) ok = false;          // a cut-off lead byte
        if (f.single_byte_only && len != 1) ok = false;
        if (f.double_byte_only && len != 2) ok = false;
        if (f.digits_only && !(len == 1 && c >= '0' && c <= '9')) ok = false;
        // A max_bytes of 0 or less means no limit. Otherwise a character that would pass the limit
        // is rejected, though a shorter one after it may still fit.
        if (f.max_bytes > 0 && f.text.size() + len > static_cast<size_t>(f.max_bytes)) ok = false;
        if (ok) {
            f.text.insert(f.cursor, cp932, i, len);
            f.cursor += len;
        }
        i += len;
    }
}

// Removes the whole character before the cursor, so a two-byte character never loses just one
// half.
void text_field_backspace(TextField& f) {
    if (f.cursor == 0) return;
    size_t start = prev_char_start(f.text, f.cursor);
    f.text.erase(start, f.cursor - start);
    f.cursor = start;
}

// Removes the character at the cursor; the cursor stays where it is.
void text_field_delete(TextField& f) {
    if (f.cursor >= f.text.size()) return;
    f.text.erase(f.cursor, char_len_at(f.text, f.cursor));
}

void text_field_left(TextField& f) {
    if (f.cursor > 0) f.cursor = prev_char_start(f.text, f.cursor);
}

// Steps over one whole character, one or two bytes.
void text_field_right(TextField& f) {
    if (f.cursor < f.text.size()) f.cursor += char_len_at(f.text, f.cursor);
}
