// Start-up, the paced frame loop, the scene machine and shut-down.
#include <cstring>

#include "archive/stream.h"
#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "frame/title_scene.h"
#include "home/home_scene.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

// The scene running now and the one that kPhaseDestroy switches to once the current scene is
// destroyed.
int g_scene = 0;
int g_next_scene = 0;
// Steps of the scene machine: kPhaseCreate moves to kPhaseRun, kPhaseDestroy moves to kPhaseCreate
// of g_next_scene, and kPhaseRestart moves back to kPhaseRun.
int g_scene_phase = 0;
int g_stage_index = 0;
int g_stage_list_scroll = 0;
int g_play_mode = 0;
int g_play_time_base = 0;
// Tick taken at the end of the last pacing, after any sleep, so the next span counts only the work
// done since then.
int g_last_frame_tick = 0;

namespace {
// The period a pass should last; pace_frame sleeps only for whatever is left of it.
constexpr int kFramePeriodMs = 16;

TitleScene* g_title_scene = nullptr;
// False until the first pass has been paced: the first pass never sleeps,
// however soon after start-up it comes.
bool g_paced_before = false;
HomeScene* g_home_scene = nullptr;
StageScene* g_stage_scene = nullptr;

// Destroys whichever scene object is alive (at most one is).
void destroy_current_scene() {
    if (g_title_scene) {
        title_scene_destroy(g_title_scene);
        delete g_title_scene;
        g_title_scene = nullptr;
    }
    if (g_home_scene) {
        home_scene_destroy(g_home_scene);
        delete g_home_scene;
        g_home_scene = nullptr;
    }
    if (g_stage_scene) {
        stage_scene_destroy(g_stage_scene);
        delete g_stage_scene;
        g_stage_scene = nullptr;
    }
}

// Example: a pass whose work took 5 ms sleeps 11 ms, while one that took 20 ms gives a wait of -4
// and does not sleep at all.
void pace_frame() {
    if (!g_paced_before) {
        g_paced_before = true;
        g_last_frame_tick = time_now_ms();
        return;
    }
    int elapsed = time_span_ms(time_now_ms(), g_last_frame_tick);
    int wait = kFramePeriodMs - elapsed;
    // A clock that went backwards gives a huge span, so the wait is never
    // longer than one period.
    if (wait > 0 && wait <= kFramePeriodMs) sleep_ms(wait);
    g_last_frame_tick = time_now_ms();
}
}  // namespace

// Only sets the scene state back to its start values; it sets the pointers to null without
// destroying any scene they hold.
void reset_scene_globals() {
    g_scene = g_next_scene = g_scene_phase = 0;
    g_stage_index = g_stage_list_scroll = g_play_mode = 0;
    g_play_time_base = g_last_frame_tick = 0;
    g_title_scene = nullptr;
    g_home_scene = nullptr;
    g_stage_scene = nullptr;
    g_paced_before = false;
    forget_unread_files();
}

// Gives false only for kSceneQuit, which ends the frame loop; a scene id outside title to stage
// passes through and does nothing.
bool run_scene_machine() {
    if (g_scene == kSceneQuit) return false;
    if (g_scene < kSceneTitle || g_scene > kSceneStage) return true;
    switch (g_scene_phase) {
        case kPhaseCreate:
            if (g_scene == kSceneTitle) {
                g_title_scene = title_scene_create(new TitleScene());
            } else if (g_scene == kSceneHome) {
                g_home_scene = new HomeScene();
                home_scene_create(g_home_scene);
            } else {
                g_stage_scene = new StageScene();
                // The stage is built from the row g_stage_index, which the destroy step sets to 1
                // after a stage is left.
                stage_scene_create(g_stage_scene, g_stage_index);
            }
            g_scene_phase = kPhaseRun;
            if (g_scene == kSceneHome) {
                // Every music is stopped before music 0 starts, so entering home never leaves two
                // tracks playing.
                for (int i = 0; i < g_sounds->music_count; ++i) sound_stop(g_sounds->music[i]);
                sound_play(g_sounds->music[0], 3, 1);
            }
            break;
        case kPhaseRun:
            if (g_scene == kSceneTitle && g_title_scene) {
                title_scene_draw(g_title_scene);
                spawn_falling_icons(g_title_scene);
                title_scene_update(g_title_scene);
            } else if (g_scene == kSceneHome && g_home_scene) {
                home_scene_draw(g_home_scene);
                home_scene_update(g_home_scene);
            } else if (g_scene == kSceneStage && g_stage_scene) {
                stage_scene_draw(g_stage_scene);
                stage_scene_update(g_stage_scene);
            }
            break;
        case kPhaseDestroy: {
            // The scene being left is kept before g_scene changes, because the music stop and the
            // stage index below depend on it.
            int left = g_scene;
            destroy_current_scene();
            g_scene = g_next_scene;
            g_scene_phase = kPhaseCreate;
            if (left == kSceneHome) sound_stop(g_sounds->music[0]);
            if (left == kSceneStage) g_stage_index = 1;
            break;
        }
        // Only a live stage restarts; any other scene stays in this phase and does nothing on each
        // pass.
        case kPhaseRestart:
            if (g_scene == kSceneStage && g_stage_scene) {
                stage_scene_restart(g_stage_scene);
                g_scene_phase = kPhaseRun;
            }
            break;
        default:
            break;
    }
    return true;
}

// Gives -1 only when the kit fails to start, and 0 otherwise.
int game_main() {
    set_window_mode(1);
    set_window_title("ほしくずディガー");
    set_graphics_mode(800, 600, 16, 60);
    set_clear_color(0, 0, 0);
    set_window_icon(101);
    set_keep_running_inactive(1);
    set_log_file(0);
    if (kit_init() == -1) return -1;
    g_paced_before = false;
    set_draw_target(-2);
    archive_use(1);
    archive_set_extension("pkd");

    g_colors = new ColorTable();
    g_input = new InputState();
    g_sounds = sound_bank_init(new SoundBank());
    init_color_table();
    g_scene = kSceneTitle;
    g_scene_phase = kPhaseCreate;
    load_image_tiles("data/img/window.png", 9, 3, 3, 16, 16, g_window_frame.piece);
    load_image_tiles("data/img/window2.png", 9, 3, 3, 16, 16, g_window_frame2.piece);
    load_shared_images();
    load_sounds();
    load_item_table();
    g_system = new SystemSettings();
    load_system_settings();
    // Should the kit have to end the game at once, the settings go first.
    set_abrupt_end_writer([] { save_system_settings(); });
    g_save = new SaveData();
    if (g_system->mute == 1) {
        set_bgm_volume(0);
        set_effect_volume(0);
    }
    g_play_time_base = time_now_ms();
    g_stage_index = 0;
    g_stage_list_scroll = 0;

    unsigned char keys[256];
    // Each pass presents the previous picture, paces, clears, then reads the keys and the mouse
    // before the scene draws and updates. A failed present, clear or mouse read, or a quit scene,
    // ends the loop.
    while (process_messages() != -1) {
        if (screen_flip() != 0) break;
        pace_frame();
        if (clear_screen(nullptr) != 0) break;
        // Zeroed on every pass, so no key state from the previous pass reaches
        // update_key_counters.
        std::memset(keys, 0, sizeof keys);
        key_state_all(keys);
        update_key_counters(keys);
        if (update_mouse() != 0) break;
        if (!run_scene_machine()) break;
    }

    // A scene still alive (the window was closed during it) is destroyed
    // too, so that everything it holds is given back; the save record is
    // not written.
    destroy_current_scene();
    delete_all_images(0);
    for (int i = 0; i < g_sounds->music_count; ++i) sound_stop(g_sounds->music[i]);
    sound_delete_all();
    // The settings are saved on a normal end too. The abrupt writer is removed before g_system is
    // deleted, so it can never run against records that are gone.
    save_system_settings();
    set_abrupt_end_writer(nullptr);
    delete g_save;
    g_save = nullptr;
    delete g_system;
    g_system = nullptr;
    delete g_colors;
    g_colors = nullptr;
    delete g_input;
    g_input = nullptr;
    // The bank is handed to sound_bank_free before it is deleted, in the reverse of how
    // sound_bank_init set it up.
    sound_bank_free(g_sounds);
    delete g_sounds;
    g_sounds = nullptr;
    free_item_table();
    kit_end();
    return 0;
}
