// End-screen helpers. The drawing and update procedures are declared with the
// scene in stage/stage_scene.h.
#pragma once

struct StageScene;

// Last page of the result list (16 finds a page); 0 for an empty list.
int result_last_page(const StageScene* scene);
// The money the finds bring: the prices of every find but the consumables.
long long found_items_value(const StageScene* scene);
// Writes a cleared try into the save record (counts, stock, money, best time,
// clear flag of the mode, titles) and asks for the home scene.
void commit_result(StageScene* scene);
