#include "home/home_scene.h"

void draw_equipment_screen(HomeScene*) {}
void update_equipment_screen(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
