// The stage scene the scene machine is running, followed through its create
// and destroy calls, which the link wraps (follow_stage_scene() in
// followed_stage.cmake). For programs that run the real game_main and look
// at or steer the stage from outside: the end-to-end driver and player, the
// screen harness and the game bench.
#pragma once

struct StageScene;

// The stage scene made by the last stage_scene_create and not destroyed
// since, or nullptr. It may still be starting or already ending: the scene
// machine's phase tells.
StageScene* followed_stage();
