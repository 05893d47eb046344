/*
 * Derives game values from g_save. It computes the level from the experience total and the attack,
 * defence and speed of the worn items. An accessory raises a stat by its own value as a
 * percentage. It decides which stage rows are open from the normal-mode progress. award_proofs
 * sets each unearned proof flag whose condition now holds. The saturating helpers keep all of this
 * arithmetic inside the int range.
 */
#include "frame/rules.h"

#include <climits>

#include "frame/save.h"
#include "frame/tables.h"
#include "platform/kit.h"

namespace {
// Level of an experience total: level L needs 300 × L × (L − 1).
int level_of(long long experience) {
    // b is the candidate level plus one, and c * b equals 300 × (b − 1) × b, the total needed for
    // level b. For 1800, the loop passes at b = 3 (1800 ≥ 1800) and stops at b = 4 (3600), giving
    // level 3. Below 600, including negative totals, the result is level 1.
    long long b = 2;
    if (experience >= 600) {
        long long c = 300;
        do {
            c += 300;
            b += 1;
        } while (experience >= c * b);
    }
    return static_cast<int>(b - 1);
}

// Unknown ids, including -1 for an empty slot, and a missing item table all give 0.
int item_value(int item) { return item >= 0 && item < kItemCount && g_items ? g_items[item].value : 0; }

int with_percent(int base, int accessory, int a1, int a2) {
    if (accessory != a1 && accessory != a2) return base;
    // The bonus applies only when the worn accessory is one of the two given ids. For example,
    // base 60 with an accessory value of 25 gives 1.25 × 60 = 75, and fractions are truncated.
    return saturate_to_int((item_value(accessory) / 100.0 + 1.0) * base);
}

bool cleared(int row, int mode) { return stage_progress(g_save, row, mode) == kProgressCleared; }
}  // namespace

int saturate_to_int(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int saturate_to_int(double v) {
    if (v != v) return 0;  // NaN
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

int add_saturating(int a, int b) { return saturate_to_int(static_cast<long long>(a) + b); }

int level_for_experience(const SaveData* save) { return level_of(save->experience); }

int add_experience(int amount) {
    int before = level_of(g_save->experience);
    // Before and after are compared, so a negative amount or a clamped sum reports 0 levels
    // gained.
    g_save->experience = add_saturating(g_save->experience, amount);
    int after = level_of(g_save->experience);
    return after > before ? after - before : 0;
}

int equipped_attack() {
    int g = g_save->equipped[kSlotGlove];
    // An empty glove slot gives a bare-hand base of 60 rather than 0.
    int base = g == -1 ? 60 : item_value(g);
    return with_percent(base, g_save->equipped[kSlotAccessory], 167, 170);
}

int equipped_defense() {
    return with_percent(item_value(g_save->equipped[kSlotClothes]), g_save->equipped[kSlotAccessory], 168, 171);
}

int equipped_speed() {
    return with_percent(item_value(g_save->equipped[kSlotBoots]), g_save->equipped[kSlotAccessory], 169, 172);
}

bool is_stage_available(int row) {
    switch (row) {
        case 0:
        case 4:
            return true;
        // Row 8 opens only when both row 1 and row 5 are cleared in normal mode. Rows 11, 12 and
        // 16 each wait on a row other than the one just before them.
        case 8:
            return cleared(1, kModeNormal) && cleared(5, kModeNormal);
        case 11:
            return cleared(7, kModeNormal);
        case 12:
            return cleared(9, kModeNormal);
        case 16:
            return cleared(13, kModeNormal);
        default:
            // Any other in-range row opens once the row before it is cleared in normal mode.
            if (row < 0 || row >= kStageRowCount) return false;
            return cleared(row - 1, kModeNormal);
    }
}

int count_available_stages() {
    int n = 0;
    for (int row = 0; row < kStageRowCount; ++row)
        if (is_stage_available(row)) ++n;
    return n;
}

bool stages_normal_cleared(int first, int last) {
    for (int row = first; row <= last; ++row)
        if (row < 0 || row >= kStageRowCount || !cleared(row, kModeNormal)) return false;
    return true;
}

namespace {
bool all_cleared(int mode) {
    for (int row = 0; row < kStageRowCount; ++row)
        if (!cleared(row, mode)) return false;
    return true;
}

bool owns_all(int first, int last) {
    for (int i = first; i <= last; ++i)
        if (g_save->owned[i] == 0) return false;
    return true;
}

bool proof_condition(int n) {
    int* f = g_save->proofs;
    switch (n) {
        case 0: return stages_normal_cleared(0, 3);
        case 1: return stages_normal_cleared(4, 7);
        case 2: return stages_normal_cleared(8, 11);
        case 3: return stages_normal_cleared(12, 15);
        case 4: return stages_normal_cleared(16, 18);
        case 5: return stages_normal_cleared(19, 19);
        case 6: return all_cleared(kModeNormal);
        case 7: return all_cleared(kModeWild);
        case 8: return all_cleared(kModeTimeAttack);
        // Proofs 9, 14 and 26 read other proof flags rather than the save. They work in the same
        // award pass only because award_proofs checks lower numbers first.
        case 9: return f[6] && f[7] && f[8];
        case 11:
            for (int m = 0; m < kMonsterRowCount; ++m)
                if (g_save->kills[m] == 0) return false;
            return true;
        case 12: return owns_all(0, 81) && owns_all(167, 182);
        case 13: return owns_all(82, 114);
        case 14: return f[12] && f[13];
        case 15: return g_save->best_combo >= 10;
        case 16: return g_save->best_combo >= 50;
        case 17: return g_save->best_combo >= 100;
        // The time includes the part not yet saved, so a proof can be earned before the next save.
        case 23: return current_play_time() >= 36000000;
        case 24: return current_play_time() >= 108000000;
        case 25: return current_play_time() >= 180000000;
        case 26:
            for (int k = 0; k <= 25; ++k)
                if (!f[k]) return false;
            return true;
        // Numbers 10 and 18–22 are never true here; proof 26 therefore waits until those flags are
        // set by other code.
        default: return false;  // set elsewhere: the ranking send and the stage
    }
}
}  // namespace

void award_proofs() {
    // Ascending order lets proofs 6–8 earned in this pass satisfy proof 9 in the same pass. A flag
    // once set is skipped and never cleared here.
    for (int n = 0; n < kProofCount; ++n) {
        if (g_save->proofs[n]) continue;
        if (proof_condition(n)) g_save->proofs[n] = 1;
    }
}
