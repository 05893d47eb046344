// The stage scene. (Placeholder until stage play lands.)
#pragma once

struct StageScene {
    int row;
};

StageScene* stage_scene_create(StageScene* scene, int row);
void stage_scene_destroy(StageScene* scene);
void stage_scene_draw(StageScene* scene);
void stage_scene_update(StageScene* scene);
void stage_scene_restart(StageScene* scene);
