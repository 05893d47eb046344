#include "home/home_scene.h"

void draw_home_menu(HomeScene*) {}
void update_home_menu(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
