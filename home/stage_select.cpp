#include "home/home_scene.h"

void draw_stage_select(HomeScene*) {}
void update_stage_select(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
