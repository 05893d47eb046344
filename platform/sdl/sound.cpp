// Sound of the SDL2 backend. Load mode 0 decodes a file whole into a chunk
// that plays on any free channel (so an effect overlaps itself); load mode 2
// keeps the file's bytes and decodes while playing (one music at a time, as
// the mixer allows). Without an audio device every call quietly does nothing.
#include <SDL.h>
#include <SDL_mixer.h>

#include <memory>
#include <vector>

#include "platform/common/handle_table.h"
#include "platform/kit.h"
#include "sdl_internal.h"

namespace {

constexpr int kStartChannels = 32;
constexpr int kMaxChannels = 256;

struct Sound {
    bool streamed = false;
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    std::vector<unsigned char> bytes;  // the streamed file, read while playing
    int volume = 255;
};

// A deleted sound's slot is given to a later load. Each sound is held by
// pointer: the music playing is known by its address.
HandleTable<std::unique_ptr<Sound>> g_sounds_loaded;
int g_load_mode = 0;
int g_channels = 0;
Sound* g_playing_music = nullptr;

Sound* sound_at(int handle) {
    std::unique_ptr<Sound>* s = g_sounds_loaded.find(handle);
    return s ? s->get() : nullptr;
}

void halt_chunk(Mix_Chunk* chunk) {
    if (!chunk || !g_sdl.audio) return;
    for (int ch = 0; ch < g_channels; ++ch) {
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) Mix_HaltChannel(ch);
    }
}

void free_sound(Sound& s) {
    if (!g_sdl.audio) return;
    if (s.music) {
        if (g_playing_music == &s) {
            Mix_HaltMusic();
            g_playing_music = nullptr;
        }
        Mix_FreeMusic(s.music);
        s.music = nullptr;
    }
    if (s.chunk) {
        halt_chunk(s.chunk);
        Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
    }
}

}  // namespace

void sound_init() {
    g_sdl.audio = false;
    g_playing_music = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    g_channels = Mix_AllocateChannels(kStartChannels);
    g_sdl.audio = true;
}

void sound_end() {
    sound_delete_all();
    if (g_sdl.audio) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    g_sdl.audio = false;
    g_channels = 0;
    g_playing_music = nullptr;
}

int sound_set_load_mode(int mode) {
    if (mode != 0 && mode != 1 && mode != 2) return -1;
    // Mode 1 (compressed in memory, decoded at play) behaves like mode 2 here.
    g_load_mode = mode;
    return 0;
}

int sound_load(const char* path, int, int) {
    if (!g_sdl.up || !path) return -1;
    auto s = std::make_unique<Sound>();
    std::vector<unsigned char> bytes;
    if (!kit_load_file(path, bytes) || bytes.empty()) return -1;
    if (g_sdl.audio) {
        if (g_load_mode == 0) {
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            s->chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
            if (!s->chunk) return -1;
        } else {
            s->streamed = true;
            s->bytes.swap(bytes);
            SDL_RWops* rw = SDL_RWFromConstMem(s->bytes.data(), static_cast<int>(s->bytes.size()));
            s->music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
            if (!s->music) return -1;
        }
    } else {
        // No device: the sound exists but stays silent.
        s->streamed = g_load_mode != 0;
    }
    return g_sounds_loaded.add(std::move(s));
}

int sound_play(int sound, int play_type, int) {
    Sound* s = sound_at(sound);
    if (!s) return -1;
    if (!g_sdl.audio) return 0;
    bool loop = play_type == 3;
    if (s->music) {
        Mix_VolumeMusic(mixer_volume(s->volume));
        if (Mix_PlayMusic(s->music, loop ? -1 : 1) != 0) return -1;
        g_playing_music = s;
        return 0;
    }
    if (!s->chunk) return -1;
    Mix_VolumeChunk(s->chunk, mixer_volume(s->volume));
    int ch = Mix_PlayChannel(-1, s->chunk, loop ? -1 : 0);
    if (ch < 0 && g_channels < kMaxChannels) {
        g_channels = Mix_AllocateChannels(g_channels * 2 > kMaxChannels ? kMaxChannels : g_channels * 2);
        ch = Mix_PlayChannel(-1, s->chunk, loop ? -1 : 0);
    }
    return ch >= 0 ? 0 : -1;
}

int sound_stop(int sound) {
    Sound* s = sound_at(sound);
    if (!s) return -1;
    if (!g_sdl.audio) return 0;
    if (s->music && g_playing_music == s) {
        Mix_HaltMusic();
        g_playing_music = nullptr;
    }
    if (s->chunk) halt_chunk(s->chunk);
    return 0;
}

int sound_is_playing(int sound) {
    Sound* s = sound_at(sound);
    if (!s) return -1;
    if (!g_sdl.audio) return 0;
    if (s->music) return (g_playing_music == s && Mix_PlayingMusic()) ? 1 : 0;
    if (s->chunk) {
        for (int ch = 0; ch < g_channels; ++ch) {
            if (Mix_Playing(ch) && Mix_GetChunk(ch) == s->chunk) return 1;
        }
    }
    return 0;
}

int sound_set_volume(int volume, int sound) {
    Sound* s = sound_at(sound);
    if (!s) return -1;
    s->volume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
    if (!g_sdl.audio) return 0;
    if (s->chunk) Mix_VolumeChunk(s->chunk, mixer_volume(s->volume));
    if (s->music && g_playing_music == s) Mix_VolumeMusic(mixer_volume(s->volume));
    return 0;
}

int sound_delete(int sound, int) {
    Sound* s = sound_at(sound);
    if (!s) return -1;
    free_sound(*s);
    g_sounds_loaded.remove(sound);
    return 0;
}

int sound_delete_all() {
    g_sounds_loaded.for_each([](std::unique_ptr<Sound>& s) { free_sound(*s); });
    // Empties the table and gives back its memory; handles start again at 1.
    g_sounds_loaded.clear();
    return 0;
}

void sound_table_sizes(SdlTableSizes* sizes) {
    sizes->sound_slots = g_sounds_loaded.slot_count();
    sizes->sounds_live = g_sounds_loaded.live_count();
}
