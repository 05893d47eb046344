#include "frame/save.h"

#include <climits>
#include <cstring>

#include "frame/atomic_file.h"
#include "frame/scene.h"
#include "platform/kit.h"

SaveData* g_save = nullptr;
SystemSettings* g_system = nullptr;

namespace {
// Set when the settings file exists but could not be read: the defaults that
// stand in for it are kept here, and a write that would put exactly these
// defaults over the unread file is skipped.
bool g_settings_unread = false;
SystemSettings g_settings_stand_in;
// Set when "continue" found a save file that exists but could not be read:
// the game goes on from new-game values in memory, and the save writers
// refuse to put them over the player's unread progress for the rest of the run.
bool g_save_unread = false;
}  // namespace

void reset_save_data(SaveData* r) {
    r->experience = 0;
    r->money = 0;
    r->play_time = 0;
    r->best_combo = 0;
    for (int& c : r->owned) c = 0;
    for (int& k : r->kills) k = 0;
    for (int& t : r->best_time) t = -1;
    for (int row = 0; row < kStageRowCount; ++row) {
        stage_progress(r, row, kModeNormal) = kProgressClosed;
        stage_progress(r, row, kModeWild) = kProgressOpen;
        stage_progress(r, row, kModeTimeAttack) = kProgressOpen;
    }
    stage_progress(r, 0, kModeNormal) = kProgressOpen;
    stage_progress(r, 4, kModeNormal) = kProgressOpen;
    for (int& p : r->proofs) p = 0;
    r->equipped[kSlotGlove] = -1;
    r->equipped[kSlotClothes] = kFirstClothes;
    r->equipped[kSlotBoots] = kFirstBoots;
    r->equipped[kSlotAccessory] = -1;
    r->owned[kFirstClothes] = 1;
    r->owned[kFirstBoots] = 1;
}

void sanitize_save_data(SaveData* r) {
    int& g = r->equipped[kSlotGlove];
    if (g != -1 && (g < kFirstGlove || g > kLastGlove)) g = -1;
    int& c = r->equipped[kSlotClothes];
    if (c < kFirstClothes || c > kLastClothes) c = kFirstClothes;
    int& b = r->equipped[kSlotBoots];
    if (b < kFirstBoots || b > kLastBoots) b = kFirstBoots;
    int& a = r->equipped[kSlotAccessory];
    if (a != -1 && (a < kFirstAccessory || a > kLastAccessory)) a = -1;
}

void sanitize_system_settings(SystemSettings* r) {
    r->handle_name[31] = 0;
    r->twitter_account[31] = 0;
    auto flag = [](int& v) {
        if (v != 0 && v != 1) v = 1;
    };
    flag(r->mute);
    flag(r->autosave);
    flag(r->click_method);
}

void load_save_data() {
    SaveData loaded;
    std::memset(&loaded, 0, sizeof loaded);
    long n = read_file_prefix(kSaveDataPath, &loaded, sizeof loaded);
    if (n >= 0) {
        // A short file fills only its leading part; the rest stays zero.
        *g_save = loaded;
        sanitize_save_data(g_save);
        return;
    }
    reset_save_data(g_save);
    if (n == -1) {
        write_file_atomic(kSaveDataPath, g_save, sizeof *g_save);
    } else {
        g_save_unread = true;
    }
}

void load_system_settings() {
    g_settings_unread = false;
    SystemSettings loaded;
    std::memset(&loaded, 0, sizeof loaded);
    long n = read_file_prefix(kSystemPath, &loaded, sizeof loaded);
    if (n >= 0) {
        *g_system = loaded;
        sanitize_system_settings(g_system);
        return;
    }
    std::memset(g_system, 0, sizeof *g_system);
    std::strcpy(g_system->handle_name, "noname");
    g_system->twitter_account[0] = 0;
    g_system->player_id = random_int(99999999);
    g_system->mute = 0;
    g_system->autosave = 1;
    g_system->click_method = kClickOnRelease;
    // An unreadable file is never replaced: defaults are written only when
    // there is no file at all.
    if (n == -1) {
        write_file_atomic(kSystemPath, g_system, sizeof *g_system);
    } else {
        g_settings_unread = true;
        g_settings_stand_in = *g_system;
    }
}

void forget_unread_files() {
    g_settings_unread = false;
    g_save_unread = false;
}

int save_system_settings() {
    if (g_settings_unread && std::memcmp(&g_settings_stand_in, g_system, sizeof *g_system) == 0) return -1;
    if (write_file_atomic(kSystemPath, g_system, sizeof *g_system) != 0) return -1;
    g_settings_unread = false;
    return 0;
}

int current_play_time() {
    long long t = static_cast<long long>(g_save->play_time) + time_span_ms(time_now_ms(), g_play_time_base);
    return t > INT_MAX ? INT_MAX : static_cast<int>(t);
}

int write_save_data() {
    if (g_save_unread) return -1;
    int old_time = g_save->play_time;
    g_save->play_time = current_play_time();
    if (write_file_atomic(kSaveDataPath, g_save, sizeof *g_save) != 0) {
        g_save->play_time = old_time;
        return -1;
    }
    g_play_time_base = time_now_ms();
    return 0;
}
