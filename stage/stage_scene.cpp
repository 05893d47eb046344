#include "stage/stage_scene.h"

#include "frame/scene.h"

StageScene* stage_scene_create(StageScene* scene, int row) {
    scene->phase = 0;
    return scene;
}
void stage_scene_destroy(StageScene*) {}
void stage_scene_draw(StageScene*) {}
void stage_scene_update(StageScene*) {}
void stage_scene_restart(StageScene*) {}
