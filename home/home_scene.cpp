#include "home/home_scene.h"

HomeScene* home_scene_create(HomeScene* scene) {
    scene->screen = 0;
    return scene;
}
void home_scene_destroy(HomeScene*) {}
void home_scene_draw(HomeScene*) {}
void home_scene_update(HomeScene*) {}
