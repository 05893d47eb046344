// The platform kit: every operation the game uses to draw, play sound, read
// input, keep time and read data files. Two implementations exist and one is
// chosen at link time: the real one on SDL2 (platform/sdl) and a headless one
// with a virtual clock and a record of what was drawn (platform/headless).
//
// Conventions: handles of images, fonts, sounds and text-entry fields are
// ints, -1 meaning failure or none; a valid image handle is never 0 (the
// title uses 0 for a free slot). Other operations give 0 for success and
// -1 for failure. Texts are Shift-JIS (code page 932) byte strings. Colour
// values come from make_color: 0xFFrrggbb, so no colour is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Window and system -------------------------------------------------------

// Settings recorded before kit_init.
int set_window_mode(int windowed);
int set_window_title(const char* title);
int set_graphics_mode(int width, int height, int depth, int refresh);
int set_clear_color(int r, int g, int b);
int set_window_icon(int resource_id);
int set_keep_running_inactive(int keep);
int set_log_file(int on);

// 0 on success, -1 on failure (also when a window of the game is already open).
int kit_init();
// -2 selects the back buffer that screen_flip presents.
int set_draw_target(int target);
// -1 once the window has closed, else 0.
int process_messages();
// Presents the back buffer. 0, or non-zero on failure.
int screen_flip();
// Fills the back buffer with the clear colour (rect may be null). 0 or non-zero.
int clear_screen(const void* rect);
// Releases everything the kit holds.
int kit_end();
// The exit status the run calls for once the kit has ended: 0, or 1 when it
// was ended from outside by a fault (its display went away).
int kit_exit_status();
// What the game writes when the kit has to end it at once from inside one of
// its calls (its display lost where the system allows no orderly end): the
// settings, say. Called on the game's own thread; null for nothing.
void set_abrupt_end_writer(void (*write)());
// Sleeps the calling thread (frame pacing).
void sleep_ms(int ms);
// Saves the back buffer as a PNG file (the real backend); 0 or -1.
int kit_save_screenshot(const char* path);

// ---- Time and random numbers -------------------------------------------------

// Monotonic milliseconds, masked to 31 bits.
int time_now_ms();
// Difference a - b of two time_now_ms readings, modulo 2^31 (never negative).
inline int time_span_ms(int later, int earlier) {
    return static_cast<int>((static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier)) & 0x7FFFFFFFu);
}
// Uniform in [0, max]: MT19937, seeded at kit_init (the SDL kit from the
// system's random source, the headless one from its clock; tests seed it).
int random_int(int max);

// ---- Images and drawing ------------------------------------------------------

int make_color(int r, int g, int b);
// flags: unused, pass 0.
int load_image(const char* path, int flags);
// Cuts an image into nx × ny tiles of w × h, row by row, into handles[0..count).
// 0 on success, -1 on failure (all handles -1).
int load_image_tiles(const char* path, int count, int nx, int ny, int w, int h, int* handles);
int delete_image(int image, int flags);
int delete_all_images(int flags);
int image_size(int image, int* width, int* height);
int draw_image(int x, int y, int image, int transparent);
int draw_image_stretched(int x1, int y1, int x2, int y2, int image, int transparent);
// (x, y) is the centre; angle in radians, clockwise on screen.
int draw_image_rotated(int x, int y, double scale, double radians, int image, int transparent, int flip);
int draw_rect(int x1, int y1, int x2, int y2, int color, int filled);
int draw_line(int x1, int y1, int x2, int y2, int color, int thickness);
// mode 1 alpha blend with param 0..255, 0 none.
int set_blend_mode(int mode, int param);

// ---- Text ------------------------------------------------------------------

// face: null for the default face; "MSゴシック" maps to the same face.
// size: pixel size (-1: default); thickness and the rest: -1 for default.
int font_create(const char* face, int size, int thickness = -1, int font_type = -1, int italic = 0);
int font_delete(int font);
// Gives the font's size (the other outputs may be null).
int font_query(int font, int* size, int* thickness = nullptr, int* line_spacing = nullptr);
int default_font_size();
// Default font.
int draw_text(int x, int y, const char* text, int color);
int draw_text_fmt(int x, int y, int color, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int text_width(const char* text);
int text_width_fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A created font. edge_color 0: none. vertical 0: horizontal.
int draw_text_font(int x, int y, const char* text, int color, int font, int edge_color = 0, int vertical = 0);
int draw_text_fmt_font(int x, int y, int color, int font, const char* fmt, ...) __attribute__((format(printf, 5, 6)));
int text_width_font(const char* text, int font);
int text_width_fmt_font(int font, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- Sound -------------------------------------------------------------------

// 0: decoded whole at load; 2: decoded while playing. Governs the next sound_load.
int sound_set_load_mode(int mode);
int sound_load(const char* path, int buffers, int flags);
// play_type 1 once, 3 looped; from_start 1.
int sound_play(int sound, int play_type, int from_start);
int sound_stop(int sound);
// 1 while playing, 0 otherwise (-1 for a bad handle).
int sound_is_playing(int sound);
// volume 0..255.
int sound_set_volume(int volume, int sound);
int sound_delete(int sound, int flags);
int sound_delete_all();

// ---- Input -------------------------------------------------------------------

// Fills 256 bytes by scan code, 1 = down.
int key_state_all(unsigned char* keys);
// Bits: 1 left, 2 right, 4 middle, further buttons above.
int mouse_buttons();
// Picture coordinates (800×600), unclamped. 0 or -1.
int mouse_position(int* x, int* y);
int mouse_set_position(int x, int y);
// Wheel turns since the last call (reset when reset != 0).
int mouse_wheel(int reset);

// ---- Files (through the stream-function table) -------------------------------

// Handle, or 0 when the file cannot be opened.
intptr_t file_open(const char* path, const char* mode);
// One line without its CR LF into buf (size bytes with the NUL); -1 at the end.
int file_read_line(char* buf, int size, intptr_t handle);
// 1 at the end of the file.
int file_at_end(intptr_t handle);
int file_close(intptr_t handle);
// Reads a whole data file through the same layer (images, sounds); false when
// it cannot be opened or read.
bool kit_load_file(const char* path, std::vector<unsigned char>& out);

// ---- Text entry ----------------------------------------------------------------

int text_input_create(int max_bytes, int esc_cancels, int single_byte_only, int digits_only, int double_byte_only);
int text_input_activate(int input);
// 0 editing, 1 Enter pressed, 2 cancelled, -1 bad handle.
int text_input_state(int input);
// Copies the text (NUL-terminated, at most size - 1 bytes) into buf.
int text_input_get(char* buf, int size, int input);
int text_input_draw(int x, int y, int input);
int text_input_delete(int input);

// ---- Network and the user's browser --------------------------------------------

// One HTTP GET; the response body is not read. 0 when the server answered,
// -1 when it could not be reached or timed out.
int net_http_get(const char* url, int connect_timeout_ms, int total_timeout_ms);
// Opens a URL in the user's browser (never through a shell). 0 or -1.
int shell_open_url(const char* url);

// ---- Shift-JIS helpers --------------------------------------------------------

// A byte that begins a two-byte character.
inline bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
