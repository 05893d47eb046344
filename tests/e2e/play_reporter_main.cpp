// The game as the player runs it (real backend, real data, real input), with
// one addition for scripted play under a virtual screen: after every
// presented frame it writes a one-line report of where the game is to the
// file named by HOSHI_E2E_STATUS, so that a script driving the mouse knows
// the scene, the stage's phase and a closed cell that is safe to click.
//
// Report: "<scene> <phase> <stage phase> <stage sub-step> <x> <y> <money>
// <first glove owned> <glove slot> <consumable kinds owned> <frames>", with -1
// for what does not apply. It is written only when it changes (the frame
// counter apart) and replaced atomically. Beside it, the file named by
// HOSHI_E2E_STATUS with ".flip" added holds "<flips begun> <flips ended>",
// written as each flip begins and ends: a script sees there that the game is
// inside a flip.
//
// HOSHI_E2E_OLD_XLIB=1 has the kit handle the X display as on a libX11 older
// than 1.7, which cannot let the game end by itself when the display is lost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/save.h"
#include "frame/scene.h"
#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"
#include "stage/stage_scene.h"
#include "tests/hooks/followed_stage.h"

namespace {

std::string g_last_report;
long g_frames = 0;

int safe_cell(const StageScene* s) {
    if (!s->bombs_placed) return (s->height / 2) * s->width + s->width / 2;
    for (int i = 0; i < s->width * s->height; ++i) {
        int x1, y1, x2, y2;
        if (s->cells[i] == kCellClosed && s->flags[i] == 0 && board_cell_rect(s, i, &x1, &y1, &x2, &y2)) return i;
    }
    return -1;
}

void report() {
    const char* path = std::getenv("HOSHI_E2E_STATUS");
    if (!path || !*path) return;
    int stage_phase = -1, sub_step = -1, x = -1, y = -1;
    const StageScene* s = g_scene == kSceneStage && g_scene_phase == kPhaseRun ? followed_stage() : nullptr;
    if (s) {
        stage_phase = s->phase;
        sub_step = s->sub_step;
        int cell = s->phase == kStagePlaying ? safe_cell(s) : -1;
        int x1, y1, x2, y2;
        if (cell >= 0 && board_cell_rect(s, cell, &x1, &y1, &x2, &y2)) {
            x = (x1 + x2) / 2;
            y = (y1 + y2) / 2;
        }
    }
    int money = -1, glove_owned = -1, glove_slot = -1, consumable_kinds = -1;
    if (g_save) {
        money = g_save->money;
        glove_owned = g_save->owned[kFirstGlove];
        glove_slot = g_save->equipped[kSlotGlove];
        consumable_kinds = 0;
        for (int item = kFirstConsumable; item <= kLastConsumable; ++item) consumable_kinds += g_save->owned[item] != 0;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d %d %d", g_scene, g_scene_phase, stage_phase, sub_step, x,
                  y, money, glove_owned, glove_slot, consumable_kinds);
    ++g_frames;
    // The frame counter alone changes every frame: report it every fourth.
    if (line == g_last_report && g_frames % 4 != 0) return;
    g_last_report = line;
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "%s %ld\n", line, g_frames);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}

}  // namespace

// The link wraps the scene machine's flip (see CMakeLists.txt); the stage
// scene is followed by the shared hooks (tests/hooks/followed_stage.cpp).
extern "C" {
int __real__Z11screen_flipv();

int __wrap__Z11screen_flipv() {
    static int flip_fd = -2;
    static long flips = 0;
    if (flip_fd == -2) {
        const char* path = std::getenv("HOSHI_E2E_STATUS");
        flip_fd = path && *path ? open((std::string(path) + ".flip").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                                : -1;
    }
    auto mark = [](long entered, long left) {
        if (flip_fd < 0) return;
        char line[48];
        const int n = std::snprintf(line, sizeof line, "%020ld %020ld\n", entered, left);
        (void)!pwrite(flip_fd, line, static_cast<size_t>(n), 0);
    };
    ++flips;
    mark(flips, flips - 1);
    int r = __real__Z11screen_flipv();
    mark(flips, flips);
    report();
    return r;
}
}

// Runs in the working directory it is started in (the script's game folder).
int main() {
    const char* old_xlib = std::getenv("HOSHI_E2E_OLD_XLIB");
    g_end_watch_without_x_exit_handler = old_xlib && std::strcmp(old_xlib, "1") == 0;
    return game_main() == -1 ? 1 : kit_exit_status();
}
