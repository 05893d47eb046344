// Records and resources that live for the whole run: the per-frame input
// record, the colour table, the sound bank, the window skins, the item icons
// and the world pictures.
#pragma once

// Key codes the scenes read.
enum KeyCode {
    kKeyEsc = 0x01,
    kKeyW = 0x11,
    kKeyR = 0x13,
    kKeyA = 0x1E,
    kKeyS = 0x1F,
    kKeyD = 0x20,
    kKeyZ = 0x2C,
    kKeyX = 0x2D,
    kKeyUp = 0xC8,
    kKeyLeft = 0xCB,
    kKeyRight = 0xCD,
    kKeyDown = 0xD0,
};

enum MouseButton { kButtonLeft = 0, kButtonRight = 1, kButtonMiddle = 2 };

struct InputState {
    int keys[256];     // passes the key has been down, 0 while up
    int mouse_x;
    int mouse_y;
    int buttons[8];    // 1 on the press, growing while held, -1 one pass after release
    int wheel;         // wheel turns since the previous pass
};

struct ColorTable {
    int red, green, blue, yellow, cyan, magenta, orange, black, white, gray, sienna;
};

// Sound effects by number.
enum SoundEffect {
    kSeClick = 0,
    kSeNoMoney = 1,
    kSeBought = 2,
    kSeEquipped = 3,
    kSeStart = 4,
    kSeLoaded = 5,
    kSeMiss = 6,
    kSeMonsterStrike = 7,
    kSeCutin = 8,
    kSeItem = 9,
    kSeMonsterDefeated = 10,
};

struct SoundBank {
    int* music;
    int* effects;
    int music_count;
    int effect_count;
};

// Nine pieces of a window skin: top-left, top, top-right, left, centre,
// right, bottom-left, bottom, bottom-right.
struct WindowFrame {
    int piece[9];
};

constexpr int kItemIconCount = 17;
constexpr int kWorldCount = 6;

extern InputState* g_input;
extern ColorTable* g_colors;
extern SoundBank* g_sounds;
extern WindowFrame g_window_frame;
extern WindowFrame g_window_frame2;
extern int g_item_icons[kItemIconCount];
extern int g_world_images[kWorldCount];

// Updates the mouse part of g_input; -1 when the cursor cannot be read.
int update_mouse();
// Key-hold counters from a 256-byte key state.
void update_key_counters(const unsigned char* key_state);
// True when the left or right button counter is 1.
bool clicked_this_frame();

SoundBank* sound_bank_init(SoundBank* bank);
void load_sounds();
void sound_bank_free(SoundBank* bank);
void play_effect(int effect);
void set_bgm_volume(int volume);
void set_effect_volume(int volume);

void init_color_table();
void load_shared_images();
