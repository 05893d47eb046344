// Item finds and the pickup log. The procedures the frame order calls are
// declared with the scene in stage/stage_scene.h; this adds what the finds
// compute on their own.
#pragma once

struct StageScene;

// Chance in percent that an opened cell holds an item: 10, or 20 in time
// attack, raised by the value of an equipped find accessory (177, 178); kept
// within -1 (never) to 101 (every cell).
int find_chance_percent(const StageScene* scene);
