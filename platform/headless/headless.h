// Scripting and record interface of the headless kit: a virtual clock,
// scripted input, text entry and random numbers, and a record of every draw,
// sound, URL fetched and page opened. Tests link kit_headless and use this
// header to drive whole scenes frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class DrawKind { Image, Stretched, Rotated, Rect, Line, Text, TextInput };

struct DrawRecord {
    DrawKind kind;
    int x1, y1, x2, y2;  // Image/Rotated: x1, y1 only (Rotated: centre)
    int image;           // image handle, or -1
    int color;           // colour for rects, lines and texts
    int flag;            // transparent (images) or filled (rects) or thickness (lines)
    double scale, angle; // Rotated only
    int font;            // Text: font handle (0 the default font), -1 for draw_text
    int blend_mode, blend_param;  // blend state when drawn
    std::string text;    // Text: the Shift-JIS bytes drawn
};

enum class SoundEventKind { Load, Play, Stop, Volume, Delete };

struct SoundEvent {
    SoundEventKind kind;
    int sound;
    int param;          // Play: play type; Volume: volume; Load: load mode
    std::string path;   // the sound's file
};

// Resets the whole headless kit to its start state: clock 0, no input,
// no images, fonts, sounds or text fields, empty records, random seed 5489,
// no hooks, window open, kit not started.
void headless_reset();

// ---- Clock ----
void headless_set_time(int64_t ms);
void headless_advance_time(int64_t ms);
// Milliseconds added to the clock by each screen_flip (default 0).
void headless_set_flip_advance(int ms);
// Every sleep_ms request, in order (sleep_ms also advances the clock).
const std::vector<int>& headless_sleeps();

// ---- Random numbers ----
void headless_seed_random(uint32_t seed);
// Values that random_int returns first, in order (a value above max is taken modulo max + 1).
void headless_script_random(const std::vector<int>& values);
// Every (max, result) pair of random_int calls, in order.
const std::vector<std::pair<int, int>>& headless_random_calls();

// ---- Input ----
void headless_set_mouse(int x, int y);
void headless_set_buttons(int bits);  // 1 left, 2 right, 4 middle
void headless_set_key(int code, bool down);
void headless_release_all_keys();
void headless_add_wheel(int turns);
void headless_set_mouse_fails(bool fails);  // mouse_position gives -1

// ---- Window and loop ----
// process_messages gives -1 from now on.
void headless_close_window();
void headless_set_flip_fails(bool fails);
void headless_set_clear_fails(bool fails);
void headless_set_init_fails(bool fails);
// Called at the start of every process_messages, before it answers (the
// start of each main-loop pass). The argument counts the calls from 0.
void headless_set_pass_hook(std::function<void(int pass)> hook);
int headless_flip_count();
bool headless_kit_started();
// The settings recorded before kit_init.
struct HeadlessWindowSettings {
    int windowed, width, height, depth, refresh, icon, keep_running, log_file;
    int clear_r, clear_g, clear_b;
    std::string title;
};
const HeadlessWindowSettings& headless_window_settings();

// ---- Draw record ----
// Draws made since the last clear_screen (the frame being built).
const std::vector<DrawRecord>& headless_draws();
// The frame that the last screen_flip presented.
const std::vector<DrawRecord>& headless_presented();
// Texts drawn in the frame being built (convenience).
std::vector<std::string> headless_texts();
// True when the frame being built drew this text (Shift-JIS bytes).
bool headless_drew_text(const std::string& text);

// ---- Images ----
// The path an image handle was loaded from ("" for none); tiles give their
// sheet's path.
std::string headless_image_path(int image);
bool headless_image_alive(int image);
int headless_live_image_count();
// For a tile: its rectangle inside the sheet.
bool headless_image_tile(int image, int* x, int* y, int* w, int* h);

// ---- Fonts ----
int headless_live_font_count();

// ---- Sound ----
const std::vector<SoundEvent>& headless_sound_events();
void headless_clear_sound_events();
std::string headless_sound_path(int sound);
int headless_sound_volume(int sound);
bool headless_sound_alive(int sound);
int headless_live_sound_count();

// ---- Text entry ----
// Types into the active field (Shift-JIS bytes), subject to its filters.
void headless_type_text(const std::string& text);
void headless_text_backspace();
void headless_text_enter();
void headless_text_escape();
int headless_active_text_input();
int headless_live_text_input_count();

// ---- Network and browser ----
const std::vector<std::string>& headless_urls_fetched();
// The connect and total time-outs (ms) given with each URL fetched.
struct HttpTimeouts {
    int connect_ms, total_ms;
    bool operator==(const HttpTimeouts& o) const { return connect_ms == o.connect_ms && total_ms == o.total_ms; }
};
const std::vector<HttpTimeouts>& headless_http_timeouts();
const std::vector<std::string>& headless_urls_opened();
// The result that net_http_get gives when no real request is made (default 0).
void headless_set_http_result(int result);
// When on, net_http_get also makes the real request through libcurl and
// gives its result.
void headless_set_real_http(bool on);

// ---- Text metric ----
// Width of a text in a font of this size: half the size for a single-byte
// character, the full size for a double-byte one.
int headless_text_metric(const char* text, int size);
