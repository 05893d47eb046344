// One-line text-entry fields of the SDL2 backend. Typed text arrives as UTF-8
// from SDL's text input (input methods included) and is kept as CP932 bytes.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "sdl_internal.h"

namespace {

// Handle h lives at index h - 1; handles are not reused.
std::vector<TextField> g_fields;
// -1 means no field is active. field_at(-1) is null, so active_field returns null too.
int g_active = -1;  // handle of the field that takes the keyboard

// Null for 0, negative or out-of-range handles, and for deleted fields, whose used flag is false.
TextField* field_at(int handle) {
    if (handle <= 0 || static_cast<size_t>(handle) > g_fields.size()) return nullptr;
    TextField& f = g_fields[static_cast<size_t>(handle) - 1];
    return f.used ? &f : nullptr;
}

// A field takes events only while its state is 0 (editing). Once it is entered (1) or cancelled
// (2), input passes it by.
TextField* active_field() {
    TextField* f = field_at(g_active);
    return (f && f->state == 0) ? f : nullptr;
}

// Stops SDL text input so keys go back to the game, and drops any composition still under way.
void finish(TextField& f, int state) {
    f.state = state;
    f.composing.clear();
    if (g_sdl.up) SDL_StopTextInput();
    g_active = -1;
}

}  // namespace

// Committed text ends the composition and is inserted as CP932 bytes.
void text_input_on_text(const char* utf8) {
    TextField* f = active_field();
    if (!f || !utf8) return;
    f->composing.clear();
    text_field_insert(*f, utf8_to_cp932(utf8));
}

// A null string clears the composition.
void text_input_on_editing(const char* utf8) {
    TextField* f = active_field();
    if (!f) return;
    f->composing = utf8 ? utf8 : "";
}

// True when the key is used up: process_messages then leaves it out of the game's latched keys.
// False with no active field or for keys the field does not handle.
bool text_input_on_key(int key) {
    TextField* f = active_field();
    if (!f) return false;
    // While the input method is composing, its keys are its own.
    if (!f->composing.empty()) return true;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            finish(*f, 1);
            return true;
        case SDLK_ESCAPE:
            // Escape is used up even when it does not cancel, so the game never sees it while a
            // field is active.
            if (f->esc_cancels) finish(*f, 2);
            return true;
        case SDLK_BACKSPACE:
            text_field_backspace(*f);
            return true;
        case SDLK_DELETE:
            text_field_delete(*f);
            return true;
        case SDLK_LEFT:
            text_field_left(*f);
            return true;
        case SDLK_RIGHT:
            text_field_right(*f);
            return true;
        case SDLK_HOME:
            // The cursor is a byte offset into the CP932 text.
            f->cursor = 0;
            return true;
        case SDLK_END:
            f->cursor = f->text.size();
            return true;
        default:
            return false;
    }
}

// Handles restart at 1 after this, because g_fields is emptied.
void text_input_end() {
    if (g_active > 0 && g_sdl.up) SDL_StopTextInput();
    g_fields.clear();
    g_active = -1;
}

// The new handle is the new count, so the first field gets 1. The field takes no keys until
// text_input_activate.
int text_input_create(int max_bytes, int esc_cancels, int single_byte_only, int digits_only,
                      int double_byte_only) {
    if (max_bytes <= 0) return -1;
    TextField f;
    f.used = true;
    f.max_bytes = max_bytes;
    f.esc_cancels = esc_cancels != 0;
    f.single_byte_only = single_byte_only != 0;
    f.digits_only = digits_only != 0;
    f.double_byte_only = double_byte_only != 0;
    g_fields.push_back(f);
    return static_cast<int>(g_fields.size());
}

// Restarts editing (state 0) and makes this the only active field. A field activated earlier keeps
// its state but gets no more events.
int text_input_activate(int input) {
    TextField* f = field_at(input);
    if (!f) return -1;
    f->state = 0;
    f->composing.clear();
    g_active = input;
    if (g_sdl.up) SDL_StartTextInput();
    return 0;
}

// -1 for an unknown handle, 0 while editing, 1 once entered, 2 once cancelled.
int text_input_state(int input) {
    TextField* f = field_at(input);
    return f ? f->state : -1;
}

// With size 4, room is 3. For "a", then a two-byte character, then "b", n goes 1, then 3, then
// stops before 4, so three bytes are copied. A lead byte at the very end counts as one byte.
int text_input_get(char* buf, int size, int input) {
    TextField* f = field_at(input);
    if (!f || !buf || size <= 0) return -1;
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    while (n < f->text.size()) {
        size_t len = (n + 1 < f->text.size() && is_lead_byte(static_cast<unsigned char>(f->text[n]))) ? 2 : 1;
        if (n + len > room) break;  // never cut a double-byte character
        n += len;
    }
    std::memcpy(buf, f->text.data(), n);
    buf[n] = 0;
    return 0;
}

// Draws the text before the cursor, then any composition in yellow with an underline, then the
// rest. h starts at 16 and is replaced by the font's height.
int text_input_draw(int x, int y, int input) {
    TextField* f = field_at(input);
    if (!f || !g_sdl.up) return -1;
    const int white = make_color(255, 255, 255);
    int h = 16;
    std::string before = f->text.substr(0, f->cursor);
    std::string after = f->text.substr(f->cursor);
    int w_before = 0;
    sdl_draw_default_text(x, y, before.c_str(), white, &w_before, &h);
    int cx = x + w_before;
    int w_comp = 0;
    if (!f->composing.empty()) {
        std::string comp = utf8_to_cp932(f->composing);
        sdl_draw_default_text(cx, y, comp.c_str(), make_color(255, 255, 0), &w_comp, nullptr);
        draw_line(cx, y + h, cx + w_comp, y + h, make_color(255, 255, 0), 1);
    }
    sdl_draw_default_text(cx + w_comp, y, after.c_str(), white, nullptr, nullptr);
    // The caret and the input method's rectangle are only for the active field that is still
    // editing. The caret shows during even half-seconds, drawn with blend mode 0, and the saved
    // blend state is put back.
    if (g_active == input && f->state == 0) {
        if ((SDL_GetTicks64() / 500) % 2 == 0) {
            int save_mode = g_sdl.blend_mode, save_param = g_sdl.blend_param;
            g_sdl.blend_mode = 0;
            draw_rect(cx + w_comp, y, cx + w_comp + 2, y + h, white, 1);
            g_sdl.blend_mode = save_mode;
            g_sdl.blend_param = save_param;
        }
        // Tell the input method where its candidate window belongs.
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        picture_to_window(cx, y, &x1, &y1);
        picture_to_window(cx + 2, y + h, &x2, &y2);
        // Each side is at least one pixel, even when the mapping gives an empty rectangle.
        SDL_Rect r{x1, y1, x2 - x1 > 0 ? x2 - x1 : 1, y2 - y1 > 0 ? y2 - y1 : 1};
        SDL_SetTextInputRect(&r);
    }
    return 0;
}

int text_input_delete(int input) {
    TextField* f = field_at(input);
    if (!f) return -1;
    // finish gets the field's own state, so only text input stops and g_active clears. The slot is
    // then reset: the handle becomes invalid and is never given out again.
    if (g_active == input) finish(*f, f->state);
    *f = TextField();
    return 0;
}
