#include "home/home_scene.h"

void draw_shop(HomeScene*) {}
void update_shop(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
