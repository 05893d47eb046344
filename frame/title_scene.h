// The title scene: logo, falling item icons, two walking characters and the
// menu that starts a new game, continues the saved one or quits.
#pragma once

struct FallingIcon {
    int x, y;    // centre in screen pixels
    int image;   // from g_item_icons; 0 = a free slot
    int speed;   // pixels per pass downwards
};

constexpr int kFallingIconSlots = 10;

struct TitleScene {
    int font;
    int logo;
    int flag_icon;
    int walk_counter;
    int left_walker[12];
    int right_walker[12];
    FallingIcon falling_icons[kFallingIconSlots];
};

TitleScene* title_scene_create(TitleScene* scene);
void title_scene_destroy(TitleScene* scene);
void title_scene_draw(TitleScene* scene);
void spawn_falling_icons(TitleScene* scene);
void title_scene_update(TitleScene* scene);

void move_falling_icons(TitleScene* scene);
void draw_title_characters(TitleScene* scene);
void draw_title_menu(TitleScene* scene);
// The menu entry under the mouse (0-2), or -1.
int title_menu_hover(const TitleScene* scene);
