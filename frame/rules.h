// Rules that several screens share: level and experience, the stats from the
// worn equipment, which stages can be played, and the titles earned.
#pragma once

struct SaveData;

// Results kept within the int range: a wider value is clamped to INT_MIN or
// INT_MAX; a double inside the range is truncated toward zero, and NaN gives 0.
int saturate_to_int(long long v);
int saturate_to_int(double v);
// a + b clamped to the int range.
int add_saturating(int a, int b);

int level_for_experience(const SaveData* save);
// Levels gained by adding experience (0 when none).
int add_experience(int amount);
int equipped_attack();
int equipped_defense();
int equipped_speed();
bool is_stage_available(int row);
int count_available_stages();
bool stages_normal_cleared(int first, int last);
void award_proofs();
