// The save record and the settings record, and their files under savedata/.
// Both files are raw little-endian images of the records, read with
// read_file_prefix and written with write_file_atomic (frame/atomic_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/tables.h"

constexpr int kPlayModeCount = 3;

enum PlayMode { kModeNormal = 0, kModeWild = 1, kModeTimeAttack = 2 };
// -1 not opened (normal-mode slot only), 0 opened, 1 cleared.
enum StageProgress { kProgressClosed = -1, kProgressOpen = 0, kProgressCleared = 1 };
enum EquipSlot { kSlotGlove = 0, kSlotClothes = 1, kSlotBoots = 2, kSlotAccessory = 3 };
enum ClickMethod { kClickOnRelease = 0, kClickOnPress = 1 };

struct SaveData {
    int experience;                                   // [0]
    int money;                                        // [1]
    int owned[kItemCount];                            // [2 + item]
    int kills[kMonsterRowCount];                      // [185 + monster]
    int best_time[kStageRowCount];                    // [218 + row], ms, -1 none
    int progress[kStageRowCount * kPlayModeCount];    // [238 + row * 3 + mode]
    int stock[6];                                     // [298 + consumable]
    int equipped[4];                                  // [304 + EquipSlot]
    int proofs[kProofCount];                          // [308 + n]
    int play_time;                                    // [335], ms up to the last save
    int best_combo;                                   // [336]
};
static_assert(sizeof(SaveData) == 1348, "the save file is 337 ints");

struct SystemSettings {
    char handle_name[32];
    char twitter_account[32];
    int player_id;
    int reserved;
    int mute;
    int autosave;
    int click_method;   // ClickMethod
};
static_assert(sizeof(SystemSettings) == 84, "the settings file is 84 bytes");

extern SaveData* g_save;
extern SystemSettings* g_system;

constexpr const char* kSaveDataPath = "savedata/savedata.dat";
constexpr const char* kSystemPath = "savedata/system.dat";

inline int& stage_progress(SaveData* save, int row, int mode) { return save->progress[row * kPlayModeCount + mode]; }

// New-game values; writes no file.
void reset_save_data(SaveData* record);
// Reads the save file into g_save, or creates it with the new-game values when
// it does not exist. A file that exists but cannot be read is left alone and
// g_save gets the new-game values in memory.
void load_save_data();
// Reads the settings file into g_system, or creates it with the defaults.
void load_system_settings();
// Writes g_system; 0 or -1. While the settings file that exists could not be
// read at start-up and the record still holds the defaults that stand in for
// it, nothing is written (-1): the file is not replaced by defaults.
int save_system_settings();
// Drops what the loaders remembered about unreadable files (a new run).
void forget_unread_files();
// The save writer of the autosave and the system screen: adds the unsaved
// play time, writes the file, then restarts the play-time base. 0 or -1; on
// failure the record and the base are left as they were. After "continue"
// found a save file it could not read, it writes nothing for the rest of the
// run, so the player's unread progress is never replaced.
int write_save_data();
// The play time so far: saved time plus the unsaved part, saturating.
int current_play_time();

// Makes a loaded record safe to use: name fields terminated, equipment in
// range, flags 0 or 1.
void sanitize_save_data(SaveData* record);
void sanitize_system_settings(SystemSettings* record);
