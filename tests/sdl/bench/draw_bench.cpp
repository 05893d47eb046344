// Prints what a busy frame costs on the real backend: the same texts and
// pictures drawn every frame (served from the caches) and texts that change
// every frame. Run with SDL_VIDEODRIVER=dummy for the software renderer.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/kit.h"

namespace {

// Clears, draws with the frame index, then flips each frame, and returns the mean milliseconds per
// frame; frames must be positive for that mean to make sense.
double ms_per_frame(int frames, void (*draw)(int frame)) {
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        clear_screen(nullptr);
        draw(f);
        screen_flip();
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / frames;
}

// Globals, because the lambdas below must capture nothing to convert to the plain function pointer
// ms_per_frame takes.
int g_image = -1;
int g_font = -1;

}  // namespace

int main() {
    if (kit_init() != 0) {
        std::fprintf(stderr, "kit did not start\n");
        return 1;
    }
    // A 32×32 half-transparent square saved as a PNG and loaded back, so the picture goes through
    // the kit's own image loading.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0x80FF8000);
    const char* path = "/tmp/hoshi-draw-bench.png";
    IMG_SavePNG(s, path);
    SDL_FreeSurface(s);
    g_image = load_image(path, 0);
    g_font = font_create("MSゴシック", 22);

    const int frames = 120;
    // Clear and flip alone: the baseline the other three compare with.
    double empty = ms_per_frame(frames, [](int) {});
    double images = ms_per_frame(frames, [](int) {
        // A 25-wide grid of 30×30 stretches in 32-pixel cells, e.g. i = 26 goes to (32, 32)–(62,
        // 62).
        for (int i = 0; i < 300; ++i) draw_image_stretched(i % 25 * 32, i / 25 * 32, i % 25 * 32 + 30, i / 25 * 32 + 30, g_image, 1);
    });
    double same_text = ms_per_frame(frames, [](int) {
        for (int i = 0; i < 60; ++i) {
            // The same strings every frame, so after the first they come from the text cache.
            draw_text_fmt(10, i * 10, make_color(255, 255, 255), "ステージ %d-%d　残り時間", i / 10 + 1, i % 10);
            draw_text_font(400, i * 10, "ほしくずディガー", make_color(255, 165, 0), g_font);
        }
    });
    // The frame number goes into each string, so every frame's ten texts are new to the cache.
    double new_text = ms_per_frame(frames, [](int f) {
        for (int i = 0; i < 10; ++i) draw_text_fmt(10, i * 20, make_color(255, 255, 255), "経過 %d.%03d 秒", f, i);
    });
    std::printf("empty frame:                 %.3f ms\n", empty);
    std::printf("300 pictures:                %.3f ms\n", images);
    std::printf("120 texts, same each frame:  %.3f ms\n", same_text);
    std::printf("10 texts, new each frame:    %.3f ms\n", new_text);
    kit_end();
    return 0;
}
