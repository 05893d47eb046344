// The stage scene's life cycle and the fixed order of its frame.
#include "stage/stage_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "platform/kit.h"

namespace {

// Boards larger than this are refused: the two cell arrays and every scan
// of the board stay within a few megabytes and milliseconds.
constexpr long long kMaxBoardCells = 1000000;

// Face name for the four larger fonts; the 14-point font passes null instead.
constexpr const char* kStageFace = "MSゴシック";

// Index order must match the field order in icon_field, since loading and freeing walk both by the
// same index.
const char* const kIconFiles[9] = {
    "data/img/icon/flag.png", "data/img/icon/bomb.png",    "data/img/icon/timer.png",
    "data/img/icon/unknown.png", "data/img/icon/bag.png",  "data/img/icon/ball.png",
    "data/img/icon/hp.png",   "data/img/icon/attack.png",  "data/img/icon/defense.png",
};

// i must lie in 0 to 8; the array of field addresses is built on each call.
int* icon_field(StageScene* scene, int i) {
    int* fields[9] = {&scene->icon_flag, &scene->icon_bomb,   &scene->icon_timer,
                      &scene->icon_unknown, &scene->icon_bag, &scene->icon_ball,
                      &scene->icon_hp,   &scene->icon_attack, &scene->icon_defense};
    return fields[i];
}

int stage_world_of(const StageScene* scene) { return stage_world(scene->stage->def.number); }

// Called before combo is zeroed so the streak still counts toward the save's best.
void fold_combo(StageScene* scene) {
    if (scene->combo > g_save->best_combo) g_save->best_combo = scene->combo;
}

// A button that was down when the stage was set up counts as neither press
// nor release until it has been up once: while it stays down its counter is
// held at 0, and the first pass that sees it up frees it.
void mask_held_buttons(StageScene* scene) {
    if (scene->held_buttons == 0) return;
    for (int k = 0; k < 8; ++k) {
        int bit = 1 << k;
        if (!(scene->held_buttons & bit)) continue;
        // A counter of 0 or less means the button is up, which frees it; the counter is still
        // zeroed on this pass, so the release itself is not seen either.
        if (g_input->buttons[k] <= 0) scene->held_buttons &= ~bit;
        g_input->buttons[k] = 0;
    }
}

void request_leave() {
    g_next_scene = kSceneHome;
    g_scene_phase = kPhaseDestroy;
}

}  // namespace

int max_hp_for_level(int level) {
    // A straight line from 500 at level 1 to 5000 at level 100; level 50 gives about 2727.
    return saturate_to_int((level - 1) * 4500.0 / 99.0 + 500.0);
}

bool stage_row_playable(const StageDef& def) {
    if (def.width < 1 || def.height < 1 || def.bombs < 0) return false;
    // Widened to long long so a large width times height cannot overflow before the limit check.
    long long cells = static_cast<long long>(def.width) * def.height;
    if (cells > kMaxBoardCells) return false;
    // Nine cells stay bomb-free around the first click: a 9 × 9 board takes at most 72 bombs.
    if (def.bombs > cells - 9) return false;
    if (def.width > kNarrowBoardMaxWidth) return def.height >= kWindowRows + 1;
    // A narrow board stretches its rows over 600 pixels: each needs one.
    return def.height <= 600;
}

StageScene* stage_scene_create(StageScene* scene, int row) {
    // Zeroing first leaves every pointer null and every counter 0, so destroy's deletes and frees
    // meet null for anything not yet made; the image slots are then set to −1 to mark them empty.
    std::memset(static_cast<void*>(scene), 0, sizeof(StageScene));
    for (int& slot : scene->images) slot = -1;
    scene->scroll_column = 0;
    scene->scroll_row = 0;
    scene->mode = g_play_mode;

    scene->stage = new StageRecord();
    read_stage_row(&scene->stage->def, row);
    scene->stage->row = row;

    scene->battle = new BattleRecord();
    init_player_stats(scene->battle);

    // A refused row gets no board, images, fonts or music, only a one-entry candidate list ended
    // by −1 and no monster; destroy, which tests refused, skips what was never loaded.
    if (!stage_row_playable(scene->stage->def)) {
        // Nothing is loaded; the first update leaves for the home menus.
        scene->refused = 1;
        scene->monster_candidates = new int[1]{-1};
        scene->battle->monster.monster_id = -1;
        scene->exploded_cell = -1;
        scene->selected_consumable = -1;
        return scene;
    }

    scene->width = scene->stage->def.width;
    scene->height = scene->stage->def.height;
    scene->bombs = scene->stage->def.bombs;
    // At most kMaxBoardCells after the check above.
    size_t cells = static_cast<size_t>(scene->width) * scene->height;
    scene->flags = new int[cells];
    scene->cells = new int[cells];

    // new int[] leaves the arrays unset, so reset must run after they exist to zero them; the
    // candidates, images and music follow.
    stage_scene_reset(scene);
    build_monster_candidates(scene);
    load_stage_images(scene);
    load_stage_bgm(scene);
    // load_stage_bgm stores the music handle in kSlotMusic, so playing must come after it.
    sound_play(scene->images[kSlotMusic], 3, 1);

    scene->font_22 = font_create(kStageFace, 22);
    scene->font_45 = font_create(kStageFace, 45);
    scene->font_38 = font_create(kStageFace, 38);
    scene->font_30 = font_create(kStageFace, 30);
    scene->font_14 = font_create(nullptr, 14);
    return scene;
}

void load_stage_images(StageScene* scene) {
    for (int i = 0; i < 9; ++i) *icon_field(scene, i) = load_image(kIconFiles[i], 0);
    // Each tile loader fills consecutive slots starting at the slot it is given.
    load_image_tiles("data/img/effect/001.png", 7, 7, 1, 120, 120, &scene->images[kSlotAttackEffect]);
    load_image_tiles("data/img/effect/002.png", 10, 10, 1, 120, 240, &scene->images[kSlotAppearEffect]);
    load_image_tiles("data/img/effect/003.png", 10, 10, 1, 180, 180, &scene->images[kSlotDefeatEffect]);
    // 0 marks that no monster face is loaded; free and restart test for it.
    scene->images[kSlotMonsterFace] = 0;
    load_image_tiles("data/img/chara/mio.png", 12, 3, 4, 32, 32, &scene->images[kSlotHeroineSprite]);
    load_image_tiles("data/img/chara/monster.png", 12, 3, 4, 32, 32, &scene->images[kSlotMonsterSprite]);
    load_image_tiles("data/img/face/mio.png", 1, 1, 1, 96, 96, &scene->images[kSlotHeroineFace]);

    int w = stage_world_of(scene);
    char path[64];
    std::snprintf(path, sizeof path, "data/img/panel/00%d.jpg", w);
    scene->images[kSlotPanel] = load_image(path, 0);
    // The world picture is borrowed from g_world_images, or −1 when the world number is out of
    // range; free_stage_images never deletes it.
    scene->images[kSlotWorld] = (w >= 1 && w <= kWorldCount) ? g_world_images[w - 1] : -1;

    const char* const singles[7] = {"data/img/cutin.jpg", "data/img/clear.png",       "data/img/miss.png",
                                    "data/img/retry.png", "data/img/return.png",      "data/img/cursour_a.jpg",
                                    "data/img/cursour_b.jpg"};
    // The seven pictures land in slots 38 to 44 in this order, and the digits 1 to 8 then in 45 to
    // 52.
    for (int i = 0; i < 7; ++i) scene->images[kSlotCutin + i] = load_image(singles[i], 0);
    for (int n = 1; n <= 8; ++n) {
        std::snprintf(path, sizeof path, "data/img/num/00%d.png", n);
        scene->images[kSlotNumberBase + n] = load_image(path, 0);
    }
}

void free_stage_images(StageScene* scene) {
    for (int i = 0; i < 9; ++i) delete_image(*icon_field(scene, i), 0);
    for (int i = 0; i < 7; ++i) delete_image(scene->images[kSlotAttackEffect + i], 0);
    for (int i = 0; i < 10; ++i) delete_image(scene->images[kSlotAppearEffect + i], 0);
    for (int i = 0; i < 10; ++i) delete_image(scene->images[kSlotDefeatEffect + i], 0);
    // One range, 53 to 77, covers the heroine's tiles, the monster's tiles and the heroine's face.
    for (int i = kSlotHeroineSprite; i <= kSlotHeroineFace; ++i) delete_image(scene->images[i], 0);
    if (scene->images[kSlotMonsterFace] != 0) delete_image(scene->images[kSlotMonsterFace], 0);
    scene->images[kSlotMonsterFace] = 0;
    delete_image(scene->images[kSlotPanel], 0);
    for (int i = kSlotCutin; i <= kSlotArrowHover; ++i) delete_image(scene->images[i], 0);
    for (int n = 1; n <= 8; ++n) delete_image(scene->images[kSlotNumberBase + n], 0);
}

void load_stage_bgm(StageScene* scene) {
    char path[64];
    std::snprintf(path, sizeof path, "data/sound/bgm/stage00%d.ogg", stage_world_of(scene));
    sound_set_load_mode(2);
    scene->images[kSlotMusic] = sound_load(path, 3, -1);
    // With mute on, the music is still loaded and played, only at volume 0.
    if (g_system->mute == 1) sound_set_volume(0, scene->images[kSlotMusic]);
}

void stage_scene_reset(StageScene* scene) {
    scene->phase = kStagePlaying;
    scene->sub_step = 0;
    scene->confirm_kind = 0;
    scene->end_frame = 0;
    scene->result_page = 0;
    scene->monster_gauge = 0.0;
    scene->bombs_placed = 0;
    scene->combo = 0;
    scene->last_attack_tick = 0;
    scene->combo_text_frame = 0;
    scene->pending_attack = 0;
    scene->appear_frame = 0;
    scene->defeat_frame = 0;
    scene->player_attack_frame = 0;
    scene->cutin_frame = 0;
    scene->drop_flight_frame = 0;
    scene->monster_attack_frame = 0;
    scene->level_up_frame = 0;
    scene->clock_ms = 0;
    scene->boost_tick = 0;
    scene->killed_by_hp = 0;
    scene->pickup_count = 0;
    scene->found_count = 0;
    // The pointer is dropped, not freed: restart frees it first, and create has it null from the
    // memset.
    scene->found_items = nullptr;
    scene->found_capacity = 0;
    scene->scroll_column = 0;
    scene->scroll_row = 0;
    scene->no_flag_placed = 1;
    scene->no_flag_removed = 1;
    scene->no_damage_taken = 1;
    scene->open_count = 0;
    scene->flag_count = 0;
    scene->exploded_cell = -1;
    size_t cells = static_cast<size_t>(scene->width) * scene->height;
    // Both arrays are cleared to closed and unflagged.
    if (scene->cells) std::memset(scene->cells, 0, cells * sizeof(int));
    if (scene->flags) std::memset(scene->flags, 0, cells * sizeof(int));

    // The player starts each try at full hit points and with no monster.
    set_current_hp(&scene->battle->player, scene->battle->player.hp);
    scene->battle->monster.monster_id = -1;

    scene->held_buttons = 0;
    // Buttons down at this moment are recorded and their counters zeroed; mask_held_buttons keeps
    // them silent until they are released, so a press held over from before the reset cannot act
    // on the board.
    for (int k = 0; k < 8; ++k) {
        if (g_input->buttons[k] > 0) scene->held_buttons |= 1 << k;
        g_input->buttons[k] = 0;
    }

    // Start from slot 0 and let skip_empty_slots settle the selection.
    scene->selected_consumable = 0;
    skip_empty_slots(scene);
}

void stage_scene_restart(StageScene* scene) {
    if (scene->refused) return;
    // Reset forgets the monster, so its face image is freed here first.
    if (scene->images[kSlotMonsterFace] != 0) delete_image(scene->images[kSlotMonsterFace], 0);
    scene->images[kSlotMonsterFace] = 0;
    // Folded before reset zeroes combo.
    fold_combo(scene);
    // Freed here because reset only drops the pointer.
    std::free(scene->found_items);
    scene->found_items = nullptr;
    stage_scene_reset(scene);
    int music = scene->images[kSlotMusic];
    // A still-playing track is stopped before it is played again.
    if (sound_is_playing(music) == 1) sound_stop(music);
    sound_play(music, 3, 1);
}

void stage_scene_destroy(StageScene* scene) {
    if (!scene->refused) {
        fold_combo(scene);
        free_stage_images(scene);
        sound_stop(scene->images[kSlotMusic]);
        sound_delete(scene->images[kSlotMusic], 0);
        font_delete(scene->font_22);
        font_delete(scene->font_45);
        font_delete(scene->font_38);
        font_delete(scene->font_30);
        font_delete(scene->font_14);
    }
    // These run for refused rows too: free and delete accept null, and create either made each of
    // them or left it null.
    std::free(scene->found_items);
    scene->found_items = nullptr;
    delete[] scene->monster_candidates;
    scene->monster_candidates = nullptr;
    delete scene->battle;
    scene->battle = nullptr;
    delete scene->stage;
    scene->stage = nullptr;
    delete[] scene->flags;
    scene->flags = nullptr;
    delete[] scene->cells;
    scene->cells = nullptr;
}

void stage_scene_draw(StageScene* scene) {
    if (scene->refused) return;
    // Held buttons are masked before any drawing procedure reads them, and help_text is emptied so
    // only this frame's hints show.
    mask_held_buttons(scene);
    scene->help_text[0] = '\0';
    draw_stage_title_bar(scene);

    set_blend_mode(1, 80);
    // A translucent cyan overlay on the monster's face grows left from 720 by up to 120 pixels as
    // the gauge fills: 150 of 300 puts its left edge at 660.
    int x1 = static_cast<int>(720.0 - scene->monster_gauge * 120.0 / 300.0);
    draw_rect(x1, 200, 720, 280, g_colors->cyan, 1);
    set_blend_mode(0, 0);

    draw_status_panel(scene);
    draw_board(scene);
    draw_unknown_count(scene);
    draw_timer(scene);
    draw_bombs_left(scene);
    draw_bag(scene);
    draw_scroll_bars(scene);
    draw_retry_button(scene);
    draw_return_button(scene);
    draw_consumable_slot(scene);
    draw_message_box(scene);
    draw_item_flights(scene);
    draw_drop_flight(scene);
    draw_combo_text(scene);
    draw_level_up_text(scene);

    // Phase overlays draw last so they lie over the whole display.
    switch (scene->phase) {
        case kStagePlaying:
            if (scene->sub_step == 1) draw_confirm_dialog(scene);
            draw_player_attack_effect(scene);
            draw_monster_attack_effect(scene);
            draw_defeat_effect(scene);
            draw_appear_effect(scene);
            break;
        case kStageCleared:
            if (scene->sub_step == 0) {
                draw_clear_cutin(scene);
            } else {
                draw_finishing_effect(scene);
                draw_defeat_effect(scene);
            }
            break;
        case kStageFailed:
            draw_failed_screen(scene);
            break;
        case kStageResult:
            if (scene->sub_step == 0) {
                draw_clear_fade(scene);
            } else {
                draw_result(scene);
            }
            break;
        default:
            break;
    }
}

void stage_scene_update(StageScene* scene) {
    if (scene->refused) {
        request_leave();
        return;
    }
    purge_pickup_log(scene);

    int now = time_now_ms();
    // A combo lapses 4000 ms after the last attack; its best is folded into the save before it is
    // zeroed.
    if (scene->last_attack_tick != 0 && time_span_ms(now, scene->last_attack_tick) > kComboTimeoutMs) {
        scene->last_attack_tick = 0;
        scene->combo_text_frame = 0;
        fold_combo(scene);
        scene->combo = 0;
    }
    // 15 s after a boost, attack, defense and speed return to the equipped values.
    if (scene->boost_tick != 0 && time_span_ms(now, scene->boost_tick) > kBoostTimeoutMs) {
        Combatant& player = scene->battle->player;
        player.attack = equipped_attack();
        player.defense = equipped_defense();
        player.speed = equipped_speed();
        scene->boost_tick = 0;
    }

    switch (scene->phase) {
        case kStagePlaying:
            if (scene->sub_step == 0) {
                handle_board_click(scene);
                click_retry_button(scene);
                click_return_button(scene);
                cycle_consumable(scene);
                scroll_board(scene);
                use_consumable(scene);
            } else {
                update_confirm_dialog(scene);
            }
            // Rechecked because the input above may have ended the stage or moved it on.
            if (scene->phase == kStagePlaying) attack_monster(scene, 0);
            fill_monster_gauge(scene);
            attack_player(scene);
            if (scene->phase == kStagePlaying) check_time_limit(scene);
            break;
        case kStageCleared:
            if (scene->sub_step == 1) {
                // The finishing blow runs; the result follows 2000 ms after the cut-in, or on a
                // click once 500 ms have passed.
                attack_monster(scene, 1);
                int since = time_span_ms(time_now_ms(), scene->cutin_end_tick);
                if (since > 2000 || (since > 500 && clicked_this_frame())) {
                    scene->phase = kStageResult;
                    scene->sub_step = 0;
                    scene->end_frame = 0;
                    fold_combo(scene);
                    scene->combo = 0;
                }
            }
            break;
        case kStageResult:
            if (scene->sub_step == 1) update_result(scene);
            break;
        default:
            break;
    }

    // Esc leaves and R restarts from any phase, after this frame's phase work.
    if (g_input->keys[kKeyEsc] == 1) request_leave();
    if (g_input->keys[kKeyR] == 1) g_scene_phase = kPhaseRestart;
}
