// Minimal sub-screens until the net ranking, data and system screens land:
// each shows nothing and returns to the main menu on a right click.
#include "home/home_scene.h"

void draw_net_ranking(HomeScene*) {}
void update_net_ranking(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
void draw_data_screen(HomeScene*) {}
void update_data_screen(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
void draw_system_screen(HomeScene*) {}
void update_system_screen(HomeScene* scene) {
    if (right_clicked()) scene->screen = kHomeMenu;
}
void load_monster_faces(HomeScene* scene) {
    for (int& face : scene->monster_faces) face = -1;
}
void free_monster_faces(HomeScene* scene) {
    for (int& face : scene->monster_faces) face = -1;
}
