// Internal state and helpers of the SDL2 backend. Nothing here is part of the
// kit's interface; the pure helpers are declared here so tests can reach them.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <time.h>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

// ---- Pure helpers (no SDL state needed) ---------------------------------------

// Maps an SDL scancode to the game's key code (PC set-1 scan codes, extended
// keys with 0x80 added). 0 when the key has no code.
int sdl_key_code_for_scancode(int sdl_scancode);

// Where the 800×600 picture lies inside a window of the given size: the
// largest whole picture that fits, centred, with bars on the other axis.
struct PictureViewport {
    int x, y, w, h;
};
PictureViewport picture_viewport(int window_w, int window_h, int picture_w, int picture_h);
// Converts a window position to picture coordinates (unclamped).
void window_to_picture(const PictureViewport& vp, int picture_w, int picture_h, int wx, int wy,
                       int* px, int* py);

// Volume 0..255 of the kit onto the mixer's 0..128.
int mixer_volume(int kit_volume);

// CP932 bytes to UTF-8 (a bad byte shows as '?') and UTF-8 to CP932 (a
// character that has no CP932 form is left out), through iconv.
std::string cp932_to_utf8(const std::string& cp932);
std::string utf8_to_cp932(const std::string& utf8);

// The font file for the game's face: the IPA Gothic font, looked for in the
// usual places and through fontconfig. Empty when none is found.
std::string find_game_font_path();

// One-line text entry field: the editing rules without any drawing.
struct TextField {
    bool used = false;
    int max_bytes = 0;
    bool esc_cancels = false;
    bool single_byte_only = false;
    bool digits_only = false;
    bool double_byte_only = false;
    std::string text;      // CP932 bytes
    size_t cursor = 0;     // byte offset, always on a character boundary
    int state = 0;         // 0 editing, 1 Enter, 2 cancelled
    std::string composing; // input-method text not yet committed (UTF-8)
};
// Inserts CP932 text at the cursor, character by character, keeping only what
// the field accepts and what fits in max_bytes.
void text_field_insert(TextField& f, const std::string& cp932);
void text_field_backspace(TextField& f);
void text_field_delete(TextField& f);
void text_field_left(TextField& f);
void text_field_right(TextField& f);

// ---- Backend state ------------------------------------------------------------

constexpr int kPictureW = 800;
constexpr int kPictureH = 600;

struct SdlState {
    bool up = false;
    SDL_Window* window = nullptr;
    // Everything is drawn on the CPU into the back buffer, a plain 32-bit
    // picture (ARGB8888), by a software renderer of its own.
    SDL_Surface* canvas = nullptr;
    SDL_Renderer* canvas_renderer = nullptr;  // draws into the back buffer
    // How each flip shows the back buffer (present.cpp): through the window's
    // own surface, or through `window_texture`, a streaming texture of
    // `window_renderer`, the window's renderer, which scales it into the window.
    SDL_Renderer* window_renderer = nullptr;
    SDL_Texture* window_texture = nullptr;
    bool closed = false;
    int blend_mode = 0;
    int blend_param = 255;
    int wheel = 0;
    bool audio = false;
    // The window's size in output pixels, taken at each flip.
    int out_w = kPictureW;
    int out_h = kPictureH;
};
extern SdlState g_sdl;

// The single-copy lock on the game's folder and the random seed (instance.cpp).
bool take_instance_lock();  // false, with one line on stderr, when the game may not start
void release_instance_lock();
void seed_random(std::mt19937& random);

// ---- Ending from outside (end_watch.cpp) ---------------------------------------

// SIGTERM, SIGINT and SIGHUP end the frame loop as a closed window does; the
// display's server going away ends it with one line on stderr and status 1.
// Started by kit_init before SDL (after the graphics driver's child is
// forked), given the Wayland connection as it is opened, told of the
// display's connection once the window exists, told when the start is over,
// and stopped last by kit_end, once the lock is given up.
void end_watch_start();
// The signals that end the game: its handlers take them.
inline constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
void end_watch_display(SDL_Window* window);
// Before SDL starts its Wayland driver: opens the connection to the Wayland
// display and hands it to SDL (through WAYLAND_SOCKET, which libwayland
// takes and clears), so that it is watched from its first moment; after
// SDL's start, a connection SDL did not take is given up.
void end_watch_hand_wayland_connection();
void end_watch_wayland_connection_taken();
// Watches the display connection on this descriptor (a duplicate of it),
// named in the lines by words ("the X display :0"); a Wayland one's error
// is told.
void end_watch_connection(int fd, const std::string& words, bool wayland);
// The game is up: a display lost from now on ends its loop.
void end_watch_started();
// Whether the game must end now (process_messages asks before each pump).
bool end_watch_requested();
// Whether the display's connection is gone: then nothing may use it again.
bool end_watch_display_lost();
// The game closes the display's connection itself from here on (kit_end),
// which is no loss (Xlib hangs the connection up on its way out).
void end_watch_forget_display();
void end_watch_stop();
// The exit status the run calls for: 0, or 1 when the display went away.
int end_watch_exit_status();
// Writes the run's one line to stderr, unless one was written (or is being
// written, which is waited for) already.
void end_watch_say_once(const char* line);
// Marks a call of the game's thread that may block on the display (the event
// pump, showing a frame, making or freeing the window): a thread stuck in one
// after an end was asked is ended from outside.
class DisplayCall {
public:
    DisplayCall();
    ~DisplayCall();
    DisplayCall(const DisplayCall&) = delete;
    DisplayCall& operator=(const DisplayCall&) = delete;

private:
    bool outer_;
};
// For tests only: the watch thread leaves the display's connection to the
// check before each pump (true: it watches it too); the X display is handled
// as on a libX11 older than 1.7, which has no I/O-error exit handler.
extern bool g_end_watch_thread_sees_display;
extern bool g_end_watch_without_x_exit_handler;

// Milliseconds of the monotonic clock.
inline long long monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// ---- The display's client libraries (display_libraries.cpp) ----------------------

// A function of a display's client library that SDL runs on, linked or
// loaded (e.g. "libX11.so.6"); null if none.
void* display_library_symbol(const char* library, const char* name);
// The same of the Wayland client library, and of Xlib.
void* wayland_client_symbol(const char* name);
void* x11_symbol(const char* name);

// ---- Wayland (wayland_window.cpp) ------------------------------------------------

// At a change of the window's size: a fullscreen window that the compositor
// sized for less than its output asks for the whole output again.
void wayland_fill_fullscreen();

// ---- Showing the picture (present.cpp) ----------------------------------------

// The name of the OpenGL renderer behind the current context ("" when none),
// and whether such a name is a rasteriser that runs on the CPU.
std::string current_gl_renderer_name();
bool is_software_gl_renderer(const std::string& name);

// Called by kit_init around the making of the window: present_begin before
// the video driver starts (it may ask the graphics driver in a child
// process), present_make_window once it has started (the window, hidden,
// with the flags of the chosen way when that is known), present_ready at
// the end (false, with one line on stderr, when the picture cannot be shown
// in any way). present_end releases all of it.
void present_begin();
bool present_make_window(const char* title_utf8, unsigned window_flags);
bool present_ready();
void present_end();
// Settles the way at the first flip (the graphics driver's answer) and shows
// the window: screen_flip calls it before anything else, present_frame last.
void present_settle();
// Shows the back buffer; false when no picture reached the window this time.
bool present_frame();
// The window has to be painted whole at the next flip (exposed, resized).
void present_repaint_all();
// The window's size in output pixels, for mouse positions between flips.
void present_refresh_output_size();

// What the flips did, for benchmarks and tests.
struct PresentStats {
    long long frames_shown = 0;     // flips after which the window held the frame's picture
    long long frames_not_shown = 0; // flips that showed nothing (no surface, a failed upload)
    long long pixels_sent = 0;      // window pixels written and sent since kit_init
};
PresentStats present_stats();
// The way the picture reaches the window, in words: the video driver, the
// path and why it was chosen (e.g. "x11, window surface: no graphics device").
std::string present_path_description();
bool present_uses_texture();

// For tests only, set before kit_init: take a path whatever the machine
// offers.
enum class PresentForce { kNone, kWindowSurface, kTexture };
extern PresentForce g_present_force;

// ---- Asking the graphics driver (driver_probe.cpp) -----------------------------

// Whether a device node exists through which OpenGL could reach graphics
// hardware.
bool graphics_device_present();
// Starts the child process that makes a hidden OpenGL window on x11 and
// answers with the GL renderer's name: before the video driver starts.
// False, with what failed in *why, when no child could be started.
bool driver_probe_start(std::string* why);
// Whether an answer is awaited: the child was started, and its answer has
// been neither read nor dropped.
bool driver_probe_waiting();
// Reads the answer, waiting for it until the time limit counted from the
// start: true and the renderer's name, or false and why there is none (a
// child that gave no answer in time is killed).
bool driver_probe_answer(std::string* name, std::string* why);
// Reaps the child once it has ended, without waiting: called at each flip
// after the answer.
void driver_probe_reap();
// Drops the answer and kills the child, waiting a little for its end.
void driver_probe_stop();

// For tests only, set before kit_init: ask the graphics driver even where
// no graphics device is found; replace what the child process does to ask
// (it writes the renderer's name to the descriptor; a test makes it hang
// or crash); and the time limit of the answer, in milliseconds (3000).
extern bool g_present_probe_always;
extern void (*g_present_probe_body)(int fd);
extern int g_present_probe_limit_ms;

// Per-area start and end, called by kit_init / kit_end.
void images_release_all();
int text_init();
void text_end();
void sound_init();
void sound_end();
void text_input_end();
// Event hooks for the text-entry fields.
void text_input_on_text(const char* utf8);
void text_input_on_editing(const char* utf8);
bool text_input_on_key(int sdl_keycode);  // true when the field consumed it
// Draws with the default font and gives the text's size (text-entry fields).
int sdl_draw_default_text(int x, int y, const char* text, int color, int* width, int* height);
// A picture position in window coordinates (for the input method's window).
void picture_to_window(int x, int y, int* wx, int* wy);
// Draws a 32-bit picture (ARGB8888) with its alpha at x, y in the blend mode
// in force, as the renderer draws a texture of the same pixels.
int canvas_draw_picture(SDL_Surface* picture, int x, int y);
// Applies the current blend mode to a texture or to the draw colour.
void apply_texture_blend(SDL_Texture* tex, bool transparent);
void set_draw_color_blended(int color);

// One-pixel lines and rectangle outlines (lines.cpp), with the blend mode in
// force. Opaque lines may be held back for a moment: lines_settle() must run
// before anything else draws into, reads or presents the back buffer.
int lines_draw(int x1, int y1, int x2, int y2, int color);
int lines_draw_outline(int x, int y, int w, int h, int color);
void lines_settle();
// Fills a rectangle of the back buffer with an opaque colour, as the
// renderer fills one without blending.
void canvas_fill_opaque(int x, int y, int w, int h, int color);
// Fills a rectangle of the back buffer with a colour in the blend mode in
// force (not none), as the renderer blends a filled one.
void canvas_fill_blended(int x, int y, int w, int h, int color);
// Clears the whole back buffer (possibly later: see lines_settle).
void canvas_clear(int color);
void lines_reset();

// Sizes of the handle tables and of the rendered-text cache, for tests and
// benchmarks that check that loading and freeing leave nothing behind.
struct SdlTableSizes {
    size_t image_slots = 0;  // slots of the image table, live or free
    size_t images_live = 0;
    size_t font_slots = 0;
    size_t fonts_live = 0;
    size_t sound_slots = 0;
    size_t sounds_live = 0;
    size_t cached_texts = 0;
};
// Each area fills its own part.
void image_table_sizes(SdlTableSizes* sizes);
void font_table_sizes(SdlTableSizes* sizes);
void sound_table_sizes(SdlTableSizes* sizes);
inline SdlTableSizes sdl_table_sizes() {
    SdlTableSizes sizes;
    image_table_sizes(&sizes);
    font_table_sizes(&sizes);
    sound_table_sizes(&sizes);
    return sizes;
}
