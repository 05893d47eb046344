#include "stage/stage_scene.h"

StageScene* stage_scene_create(StageScene* scene, int row) {
    scene->row = row;
    return scene;
}
void stage_scene_destroy(StageScene*) {}
void stage_scene_draw(StageScene*) {}
void stage_scene_update(StageScene*) {}
void stage_scene_restart(StageScene*) {}
