// The scene machine's globals. Scenes meet only through these and the shared
// records: a scene asks to leave by writing g_next_scene and setting
// g_scene_phase to kPhaseDestroy; the stage asks for a restart with
// kPhaseRestart. The request takes effect in the next pass.
#pragma once

enum SceneId { kSceneTitle = 0, kSceneHome = 1, kSceneStage = 2, kSceneQuit = 3 };
enum ScenePhase { kPhaseCreate = 0, kPhaseRun = 1, kPhaseDestroy = 2, kPhaseRestart = 3 };

extern int g_scene;
extern int g_next_scene;
extern int g_scene_phase;
extern int g_stage_index;        // stage row 0-19 to play; 1 after every stage
extern int g_stage_list_scroll;  // first visible row of the stage-select list
extern int g_play_mode;          // PlayMode of the next stage
extern int g_play_time_base;     // tick from which unsaved play time counts
extern int g_last_frame_tick;    // tick taken after the previous frame's pacing

// The game's entry point: start-up, the frame loop, shut-down. -1 when the
// kit fails to start, 0 after a normal shut-down.
int game_main();

// One pass of the scene dispatch (exposed for tests). Gives false when the
// loop must end (scene 3).
bool run_scene_machine();

// Resets every global of the machine to its program-start value (tests).
void reset_scene_globals();
