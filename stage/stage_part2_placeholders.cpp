// Stand-ins for the stage's finds, consumables, head-up display, buttons and
// end screens: each does the least that keeps a stage playable from its
// first click to its end. They give way to the real procedures one by one.
#include <cstdlib>

#include "frame/records.h"
#include "frame/scene.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

// ---- Item finds ----
void roll_item_find(StageScene*, int) {}
int pick_found_item(StageScene*) { return 0; }
// Grows the array by doubling, starting at 16 while it is still null (realloc of null allocates):
// the 17th item moves it to 32.
void append_found_item(StageScene* scene, int item) {
    if (scene->found_count == scene->found_capacity) {
        int capacity = scene->found_capacity ? scene->found_capacity * 2 : 16;
        int* grown = static_cast<int*>(std::realloc(scene->found_items, sizeof(int) * capacity));
        // If realloc fails the old block is kept, so earlier finds remain and only this item is
        // lost.
        if (!grown) return;
        scene->found_items = grown;
        scene->found_capacity = capacity;
    }
    scene->found_items[scene->found_count++] = item;
}
void purge_pickup_log(StageScene*) {}
void sort_found_items(StageScene*) {}
void commit_found_items(StageScene*) {}
void draw_bag(StageScene*) {}
void draw_item_flights(StageScene*) {}
// A frame count of 0 means no drop is in flight; after 40 frames the flight ends and the dropped
// item joins the finds.
void draw_drop_flight(StageScene* scene) {
    if (scene->drop_flight_frame == 0) return;
    if (++scene->drop_flight_frame >= 40) {
        scene->drop_flight_frame = 0;
        append_found_item(scene, scene->dropped_item);
    }
}

// ---- Consumables ----
void skip_empty_slots(StageScene* scene) { scene->selected_consumable = -1; }
void cycle_consumable(StageScene*) {}
void use_consumable(StageScene*) {}
void draw_consumable_slot(StageScene*) {}

// ---- Head-up display ----
void draw_stage_title_bar(StageScene*) {}
void draw_status_panel(StageScene*) {}
void draw_unknown_count(StageScene*) {}
void draw_timer(StageScene*) {}
void draw_bombs_left(StageScene*) {}
void draw_message_box(StageScene*) {}

// ---- Buttons and dialog ----
void draw_retry_button(StageScene*) {}
void draw_return_button(StageScene*) {}
void click_retry_button(StageScene*) {}
void click_return_button(StageScene*) {}
void draw_confirm_dialog(StageScene*) {}
// Setting sub_step to 0 closes the dialog at once and hands input back to the board.
void update_confirm_dialog(StageScene* scene) { scene->sub_step = 0; }

// ---- End screens ----
void draw_failed_screen(StageScene* scene) {
    // Sub-step 0 runs a 240-frame flash that a left-button press cuts short; in sub-step 1 another
    // press leaves for the home menus.
    if (scene->sub_step == 0) {
        scene->end_frame = (scene->end_frame + 1) % 240;
        if (scene->end_frame == 0 || g_input->buttons[kButtonLeft] == 1) scene->sub_step = 1;
        return;
    }
    if (g_input->buttons[kButtonLeft] == 1) {
        g_next_scene = kSceneHome;
        g_scene_phase = kPhaseDestroy;
    }
}
void draw_clear_cutin(StageScene* scene) {
    if (scene->cutin_frame == 0) return;
    // After 80 frames the cut-in ends; cutin_end_tick starts the wait that stage_scene_update
    // measures before the result.
    if (++scene->cutin_frame >= 80) {
        scene->cutin_frame = 0;
        scene->sub_step = 1;
        scene->cutin_end_tick = time_now_ms();
    }
}
void draw_clear_fade(StageScene* scene) {
    // The fade lasts 180 frames unless a click ends it sooner.
    if (++scene->end_frame >= 180 || clicked_this_frame()) scene->sub_step = 1;
}
void draw_result(StageScene*) {}
void update_result(StageScene* scene) {
    if (clicked_this_frame()) {
        g_next_scene = kSceneHome;
        g_scene_phase = kPhaseDestroy;
    }
}
