// Frame-counted animations of the fight and its two texts. Each counter is 0
// while its animation is idle; the battle or the board sets it to 1, and the
// drawing here shows the frame it names and then advances it.
#include "frame/records.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// The letter loop in draw_level_up_text indexes kLevelUp up to this length, so it must equal the
// number of characters in kLevelUp.
constexpr const char* kLevelUp = "LEVEL UP";
constexpr int kLevelUpLength = 8;

// A rotated 120 × 120 attack tile shown 60 pixels wide.
void draw_attack_tile(StageScene* scene, int c, int x, int y, double angle) {
    int w = 0, h = 0;
    image_size(scene->images[kSlotAttackEffect], &w, &h);
    // The scale is taken from the first attack image and brings its width to 60 pixels: a
    // 120-pixel tile gives 0.5. A width of 0 gives scale 0.
    double scale = w > 0 ? 60.0 / w : 0.0;
    // Frame c picks the image c / 3 slots after kSlotAttackEffect, so frames 1-20 use offsets 0 to
    // 6.
    draw_image_rotated(x, y, scale, angle, scene->images[kSlotAttackEffect + c / 3], 1, 0);
}

}  // namespace

void draw_appear_effect(StageScene* scene) {
    int c = scene->appear_frame;
    if (c == 0) return;
    // One image per 4 frames: frames 1-39 use offsets 0 to 9.
    draw_image_stretched(668, 68, 778, 198, scene->images[kSlotAppearEffect + c / 4], 1);
    // The monster spawns only when the counter reaches 40, which is after the last frame is drawn.
    // The counter then returns to idle and the monster's gauge starts from 0.
    if (++scene->appear_frame == 40) {
        scene->appear_frame = 0;
        spawn_monster(scene);
        scene->monster_gauge = 0.0;
    }
}

void draw_defeat_effect(StageScene* scene) {
    int c = scene->defeat_frame;
    if (c == 0) return;
    draw_image_stretched(658, 88, 778, 208, scene->images[kSlotDefeatEffect + c / 3], 1);
    // After frame 29 the counter goes idle and the monster is cleared, so the monster stays on
    // screen for the whole effect.
    if (++scene->defeat_frame == 30) {
        scene->defeat_frame = 0;
        clear_monster(scene);
    }
}

void draw_player_attack_effect(StageScene* scene) {
    int c = scene->player_attack_frame;
    if (c == 0) return;
    // The player's strike is drawn over the monster side at x 708, turned about -90° (-1.57 rad).
    // The monster's strike is drawn at x 472, turned the other way.
    draw_attack_tile(scene, c, 708, 148, -1.57);
    if (++scene->player_attack_frame == 21) {
        scene->player_attack_frame = 0;
        scene->monster_gauge = 0.0;
    }
}

void draw_monster_attack_effect(StageScene* scene) {
    int c = scene->monster_attack_frame;
    if (c == 0) return;
    draw_attack_tile(scene, c, 472, 148, 1.57);
    if (++scene->monster_attack_frame == 21) {
        scene->monster_attack_frame = 0;
        scene->monster_gauge = 0.0;
    }
}

// Shares player_attack_frame with draw_player_attack_effect but runs to 180 frames. Images show
// only through frame 35: frames 1-19 use offsets 0-9, and frames 20-35 use (c-16)/2 = 2-9, shifted
// 20 pixels right and down.
void draw_finishing_effect(StageScene* scene) {
    int c = scene->player_attack_frame;
    if (c == 0) return;
    if (c < 20) {
        draw_image_stretched(648, 78, 768, 198, scene->images[kSlotDefeatEffect + c / 2], 1);
    } else if (c <= 35) {
        draw_image_stretched(668, 98, 788, 218, scene->images[kSlotDefeatEffect + (c - 16) / 2], 1);
    }
    if (++scene->player_attack_frame == 180) scene->player_attack_frame = 0;
}

void draw_combo_text(StageScene* scene) {
    int c = scene->combo_text_frame;
    if (c == 0) return;
    if (scene->combo >= 2) {
        // Rises 10 pixels over the first 30 frames (c 15 gives y 96 - 5 = 91) and then stays at
        // 86.
        int y = c < 30 ? 96 - static_cast<int>(c * 10 / 30.0) : 86;
        int x = 482 - text_width_fmt("%dCombo!", scene->combo) / 2;
        draw_text_fmt(x, y, make_color(255, 200, 0), "%dCombo!", scene->combo);
    }
    // Held at its last frame rather than wrapping after years of play.
    if (scene->combo_text_frame < 0x7FFFFFFF) ++scene->combo_text_frame;
}

void draw_level_up_text(StageScene* scene) {
    int c = scene->level_up_frame;
    if (c == 0) return;
    int yellow = g_colors->yellow;
    // The whole word is centred at 482. The letter-by-letter path advances by each letter's own
    // width, so its letters sit where the whole word would be.
    int x0 = 482 - text_width_fmt("%s", kLevelUp) / 2;
    if (c >= 30 && c < 90) {
        draw_text_fmt(x0, 66, yellow, "%s", kLevelUp);
    } else {
        int x = x0;
        for (int i = 0; i < kLevelUpLength; ++i) {
            // In the first 30 frames, letter i appears once c passes 3.75 × i. After frame 89 the
            // letters vanish from the front: at c 100, only letters with 3.75 × i > 10 (i ≥ 3)
            // remain. Frames 30-89 show the whole word.
            bool shown = c < 30 ? 30.0 / 8 * i < c : 30.0 / 8 * i > c - 90;
            if (shown) draw_text_fmt(x, 66, yellow, "%c", kLevelUp[i]);
            x += text_width_fmt("%c", kLevelUp[i]);
        }
    }
    // Wraps to 0 after frame 119, which makes the animation idle again.
    scene->level_up_frame = (c + 1) % 120;
}
