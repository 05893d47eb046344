/*
 * Keeps the records that live for the whole run and the calls that fill them. update_mouse and
 * update_key_counters turn raw device state into per-pass hold counters in *g_input, which
 * clicked_this_frame reads. sound_bank_init must size the bank before load_sounds fills it with
 * handles. play_effect and the volume setters use those handles, and sound_bank_free releases
 * them. init_color_table and load_shared_images fill the colour table and the image handle arrays.
 */
#include "frame/records.h"

#include <cstdio>

#include "platform/kit.h"

// Null until start-up points them at records. update_mouse, update_key_counters,
// clicked_this_frame, load_sounds, the volume setters and init_color_table dereference them
// without a check.
InputState* g_input = nullptr;
ColorTable* g_colors = nullptr;
SoundBank* g_sounds = nullptr;
// Every slot is -1 here until some code assigns a loaded handle.
WindowFrame g_window_frame = {{-1, -1, -1, -1, -1, -1, -1, -1, -1}};
WindowFrame g_window_frame2 = {{-1, -1, -1, -1, -1, -1, -1, -1, -1}};
int g_item_icons[kItemIconCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_world_images[kWorldCount] = {-1, -1, -1, -1, -1, -1};

namespace {
// Indexed by SoundEffect, so entry 6 (miss.ogg) is what kSeMiss plays; reordering this list
// changes which sound each enum value gives.
const char* const kEffectFiles[11] = {
    "data/sound/se/system001.ogg", "data/sound/se/system002.ogg", "data/sound/se/system003.ogg",
    "data/sound/se/system004.ogg", "data/sound/se/system005.ogg", "data/sound/se/system006.ogg",
    "data/sound/se/miss.ogg",      "data/sound/se/attack001.ogg", "data/sound/se/cutin.ogg",
    "data/sound/se/item.ogg",      "data/sound/se/attack002.ogg",
};

// One step of a hold counter; it stops growing at the largest int.
int grow(int counter) { return counter < 0x7FFFFFFF ? counter + 1 : counter; }
}  // namespace

int update_mouse() {
    int x = 0, y = 0;
    if (mouse_position(&x, &y) == -1) return -1;
    g_input->mouse_x = x;
    g_input->mouse_y = y;
    int b = mouse_buttons();
    for (int k = 0; k < 8; ++k) {
        int& c = g_input->buttons[k];
        // The -1 left by a release lasts exactly one pass. For a press, hold and release the
        // counter goes 0, 1, 2, -1, 0. A press in the pass right after a release takes -1 to 0 and
        // then to 1, so the click still shows as 1.
        if (c == -1) c = 0;
        if (b & (1 << k)) {
            c = grow(c);
        } else {
            c = c > 0 ? -1 : 0;
        }
    }
    g_input->wheel = mouse_wheel(1);
    return 0;
}

void update_key_counters(const unsigned char* key_state) {
    // Only a state byte equal to 1 counts as down; any other value resets the counter to 0. Keys
    // get no release marker, unlike the mouse buttons.
    for (int k = 0; k < 256; ++k) g_input->keys[k] = key_state[k] == 1 ? grow(g_input->keys[k]) : 0;
}

bool clicked_this_frame() { return g_input->buttons[kButtonLeft] == 1 || g_input->buttons[kButtonRight] == 1; }

SoundBank* sound_bank_init(SoundBank* bank) {
    bank->music_count = 1;
    bank->effect_count = 11;
    bank->music = new int[1];
    bank->effects = new int[11];
    // Handles start at -1 so that sound_bank_free and play_effect see a defined value even for a
    // sound that was never loaded.
    for (int i = 0; i < bank->music_count; ++i) bank->music[i] = -1;
    for (int i = 0; i < bank->effect_count; ++i) bank->effects[i] = -1;
    return bank;
}

void load_sounds() {
    // Mode 2 applies to the music load only; mode 0 is set again before each effect, so every
    // effect is loaded under it.
    sound_set_load_mode(2);
    g_sounds->music[0] = sound_load("data/sound/bgm/main.ogg", 3, -1);
    // The n < 11 bound keeps the index inside kEffectFiles even if effect_count was raised.
    for (int n = 0; n < g_sounds->effect_count && n < 11; ++n) {
        sound_set_load_mode(0);
        g_sounds->effects[n] = sound_load(kEffectFiles[n], 3, -1);
    }
}

void sound_bank_free(SoundBank* bank) {
    if (!bank) return;
    // Every sound is stopped before any is deleted. The counts end at zero, so a second free loops
    // over nothing, and play_effect afterwards returns early.
    for (int i = 0; i < bank->effect_count; ++i) sound_stop(bank->effects[i]);
    for (int i = 0; i < bank->music_count; ++i) sound_stop(bank->music[i]);
    for (int i = 0; i < bank->music_count; ++i) sound_delete(bank->music[i], 0);
    for (int i = 0; i < bank->effect_count; ++i) sound_delete(bank->effects[i], 0);
    delete[] bank->music;
    delete[] bank->effects;
    bank->music = nullptr;
    bank->effects = nullptr;
    bank->music_count = 0;
    bank->effect_count = 0;
}

void play_effect(int effect) {
    if (!g_sounds || effect < 0 || effect >= g_sounds->effect_count) return;
    sound_play(g_sounds->effects[effect], 1, 1);
}

void set_bgm_volume(int volume) {
    for (int i = 0; i < g_sounds->music_count; ++i) sound_set_volume(volume, g_sounds->music[i]);
}

void set_effect_volume(int volume) {
    for (int i = 0; i < g_sounds->effect_count; ++i) sound_set_volume(volume, g_sounds->effects[i]);
}

void init_color_table() {
    ColorTable& c = *g_colors;
    c.red = make_color(255, 0, 0);
    c.green = make_color(0, 255, 0);
    c.blue = make_color(0, 0, 255);
    c.yellow = make_color(255, 255, 0);
    c.cyan = make_color(0, 255, 255);
    c.magenta = make_color(255, 0, 255);
    c.orange = make_color(255, 165, 0);
    c.white = make_color(255, 255, 255);
    c.black = make_color(0, 0, 0);
    c.gray = make_color(128, 128, 128);
    c.sienna = make_color(160, 82, 45);
}

void load_shared_images() {
    char path[64];
    for (int w = 1; w <= kWorldCount; ++w) {
        // World w gives "data/img/map/00w.jpg", for example "data/img/map/003.jpg" for w = 3,
        // stored at index w - 1.
        std::snprintf(path, sizeof path, "data/img/map/00%d.jpg", w);
        g_world_images[w - 1] = load_image(path, 0);
    }
    for (int i = 0; i < kItemIconCount; ++i) {
        // The extra "0" keeps three digits: i = 7 gives "item007.png" and i = 16 gives
        // "item016.png".
        std::snprintf(path, sizeof path, "data/img/icon/item0%s%d.png", i < 10 ? "0" : "", i);
        g_item_icons[i] = load_image(path, 0);
    }
}
