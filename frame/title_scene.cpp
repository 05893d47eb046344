/*
 * Runs the title screen. title_scene_create loads a font, the logo, a flag icon and two 12-tile
 * walker sheets into the caller's TitleScene, and title_scene_destroy releases each of them. Each
 * frame, title_scene_draw paints the background, moves and draws the falling icons, then draws the
 * logo, the walkers, the menu and a version line. spawn_falling_icons refills free icon slots, and
 * title_scene_update turns a left click on a menu entry into the next scene. The menu layout is
 * recomputed from the font's size on each call, so drawing, hovering and clicking agree.
 */
#include "frame/title_scene.h"

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/widgets.h"
#include "platform/kit.h"

namespace {
const char* const kMenuTexts[3] = {"初めから", "続きから", "ゲームをやめる"};

// s starts at 0, so a query that fills nothing gives 0, and entry_hovered then matches no entry.
int font_size(const TitleScene* scene) {
    int s = 0;
    font_query(scene->font, &s);
    return s;
}

// Entry k is a band s pixels high centred on y = 420 + 40k. With s = 26, entry 0 covers y 407 to
// 432 and entry 1 covers y 447 to 472.
bool entry_hovered(int k, int s) {
    int top = 420 + 40 * k - s / 2;
    return 600 <= g_input->mouse_x && g_input->mouse_x < 750 && top <= g_input->mouse_y &&
           g_input->mouse_y < 420 + 40 * k + s / 2;
}
}  // namespace

TitleScene* title_scene_create(TitleScene* scene) {
    scene->walk_counter = 0;
    scene->font = font_create("MSゴシック", 26, -1, -1, 0);
    scene->logo = load_image("data/img/top_logo.png", 0);
    scene->flag_icon = load_image("data/img/icon/flag.png", 0);
    load_image_tiles("data/img/chara/sora.png", 12, 3, 4, 32, 32, scene->left_walker);
    load_image_tiles("data/img/chara/mio.png", 12, 3, 4, 32, 32, scene->right_walker);
    // An image of 0 marks a free slot, so every icon starts free until spawn_falling_icons fills
    // it.
    for (FallingIcon& icon : scene->falling_icons) icon = FallingIcon{0, 0, 0, 0};
    return scene;
}

void title_scene_destroy(TitleScene* scene) {
    font_delete(scene->font);
    delete_image(scene->logo, 0);
    delete_image(scene->flag_icon, 0);
    for (int k = 0; k < 12; ++k) {
        delete_image(scene->left_walker[k], 0);
        delete_image(scene->right_walker[k], 0);
    }
}

// Draws each icon as a 48×48 square around its centre, then moves it. Once the centre reaches y
// 624, the whole square is below the 600-pixel screen, and the slot is freed.
void move_falling_icons(TitleScene* scene) {
    for (FallingIcon& icon : scene->falling_icons) {
        if (icon.image == 0) continue;
        draw_image_stretched(icon.x - 24, icon.y - 24, icon.x + 24, icon.y + 24, icon.image, 1);
        icon.y += icon.speed;
        if (icon.y >= 624) icon.image = 0;
    }
}

void draw_title_characters(TitleScene* scene) {
    static const int kFrames[4] = {10, 11, 10, 9};
    // Each frame of the cycle 10, 11, 10, 9 is held for 8 passes: counter 0 to 7 gives tile 10, 8
    // to 15 gives tile 11, and so on.
    int frame = kFrames[(scene->walk_counter / 8) & 3];
    // The 32-pixel tiles are drawn three times larger, side by side, meeting at x 400.
    draw_image_stretched(304, 494, 400, 590, scene->left_walker[frame], 1);
    draw_image_stretched(400, 494, 496, 590, scene->right_walker[frame], 1);
    scene->walk_counter = (scene->walk_counter + 1) % 32;
}

int title_menu_hover(const TitleScene* scene) {
    int s = font_size(scene);
    for (int k = 0; k < 3; ++k)
        if (entry_hovered(k, s)) return k;
    return -1;
}

void draw_title_menu(TitleScene* scene) {
    int s = font_size(scene);
    for (int k = 0; k < 3; ++k) {
        bool hovered = entry_hovered(k, s);
        if (hovered) draw_image_stretched(560, 404 + 40 * k, 592, 436 + 40 * k, scene->flag_icon, 1);
        draw_text_font(600, 420 + 40 * k - s / 2, kMenuTexts[k], hovered ? g_colors->orange : g_colors->white,
                       scene->font, 0, 0);
    }
}

void title_scene_draw(TitleScene* scene) {
    draw_gradient_background(make_color(128, 0, 0), g_colors->black);
    move_falling_icons(scene);
    int w = 0;
    // The logo is centred on x 400 only when its size can be read.
    if (image_size(scene->logo, &w, nullptr) == 0) draw_image(400 - w / 2, 40, scene->logo, 1);
    draw_title_characters(scene);
    draw_title_menu(scene);
    draw_text_fmt(0, 600 - default_font_size(), g_colors->white, "ver 1.%d", 3);
}

void spawn_falling_icons(TitleScene* scene) {
    for (FallingIcon& icon : scene->falling_icons) {
        if (icon.image != 0) continue;
        // A free slot is filled only when random_int(99) gives 0 or 1.
        if (random_int(99) < 2) {
            icon.image = g_item_icons[random_int(16)];
            // The offset of 24, half the icon's width, keeps the left edge from starting left of
            // the screen. A y of -24 starts the icon just above the top edge.
            icon.x = random_int(752) + 24;
            icon.y = -24;
            // The added 2 keeps a draw of 0 from leaving an icon that never moves.
            icon.speed = random_int(8) + 2;
        }
    }
}

void title_scene_update(TitleScene* scene) {
    // Acts only when the left button's value is exactly 1.
    if (g_input->buttons[kButtonLeft] != 1) return;
    int s = font_size(scene);
    for (int k = 0; k < 3; ++k) {
        if (!entry_hovered(k, s)) continue;
        // Entry 0 clears the save data before going home, and entry 1 loads the saved game. Each
        // entry sets kPhaseDestroy so that the scene switcher tears down this scene and opens
        // g_next_scene.
        if (k == 0) {
            g_next_scene = kSceneHome;
            g_scene_phase = kPhaseDestroy;
            reset_save_data(g_save);
        } else if (k == 1) {
            g_next_scene = kSceneHome;
            g_scene_phase = kPhaseDestroy;
            load_save_data();
        } else {
            g_scene_phase = kPhaseDestroy;
            g_next_scene = kSceneQuit;
        }
    }
}
