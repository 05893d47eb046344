// Head-up display helpers. The drawing procedures are declared with the scene
// in stage/stage_scene.h.
#pragma once

struct StageScene;

// The time the timer shows, in ms: the running time while playing, else the
// stored clock (0 before the first opening click, the final time at the end).
int stage_elapsed_ms(const StageScene* scene);
// Cells that are neither open nor flagged.
int count_unknown_cells(const StageScene* scene);
// Flagged cells.
int count_flags(const StageScene* scene);
