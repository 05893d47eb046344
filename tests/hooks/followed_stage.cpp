/*
 * Keeps the stage scene pointer that the wrapped create last returned and drops it when that same
 * scene reaches the wrapped destroy, so followed_stage() reports it in between.
 */
#include "tests/hooks/followed_stage.h"

namespace {
StageScene* g_followed = nullptr;
}

StageScene* followed_stage() { return g_followed; }

// The scene machine's calls, wrapped by the link.
extern "C" {
StageScene* __real__Z18stage_scene_createP10StageScenei(StageScene* scene, int row);
void __real__Z19stage_scene_destroyP10StageScene(StageScene* scene);

StageScene* __wrap__Z18stage_scene_createP10StageScenei(StageScene* scene, int row) {
    g_followed = __real__Z18stage_scene_createP10StageScenei(scene, row);
    return g_followed;
}

void __wrap__Z19stage_scene_destroyP10StageScene(StageScene* scene) {
    // Cleared before the real destroy runs; destroying any other scene leaves it.
    if (scene == g_followed) g_followed = nullptr;
    __real__Z19stage_scene_destroyP10StageScene(scene);
}
}
