// The fight beside the board: the player's and the monster's values, the
// monsters a stage may bring, the player's attack with its combo, the
// monster's gauge and strike, experience, level-ups and drops.
#include <climits>
#include <cstdio>
#include <cstring>

#include "frame/records.h"
#include "frame/rules.h"
#include "frame/save.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// A divisor read from the tables: 0 counts as 1.
double divisor(int v) { return v == 0 ? 1.0 : static_cast<double>(v); }

int accessory() { return g_save->equipped[kSlotAccessory]; }

// Gives 0 when the item table is not loaded or the index lies outside 0 to kItemCount - 1, so a
// negative or out-of-range accessory id adds no bonus.
int item_value(int item) { return (g_items && item >= 0 && item < kItemCount) ? g_items[item].value : 0; }

// Name and face are copied whole and then their last byte is forced to '\0', so the combatant's
// strings stay terminated even when the definition's are not; every other field is copied one to
// one.
void copy_monster_def(Combatant* to, const MonsterDef& from) {
    std::memcpy(to->name, from.name, sizeof to->name);
    std::memcpy(to->face, from.face, sizeof to->face);
    to->name[sizeof to->name - 1] = '\0';
    to->face[sizeof to->face - 1] = '\0';
    to->rank = from.rank;
    to->hp = from.hp;
    to->attack = from.attack;
    to->defense = from.defense;
    to->unused[0] = from.unused[0];
    to->unused[1] = from.unused[1];
    to->speed = from.speed;
    to->experience = from.experience;
    to->drop_item = from.drop_item;
}

// The reverse of copy_monster_def, without the forced terminators; spawn_monster uses it so that
// read_monster_row starts from the combatant's present values.
MonsterDef monster_def_of(const Combatant& c) {
    MonsterDef d;
    std::memcpy(d.name, c.name, sizeof d.name);
    std::memcpy(d.face, c.face, sizeof d.face);
    d.rank = c.rank;
    d.hp = c.hp;
    d.attack = c.attack;
    d.defense = c.defense;
    d.unused[0] = c.unused[0];
    d.unused[1] = c.unused[1];
    d.speed = c.speed;
    d.experience = c.experience;
    d.drop_item = c.drop_item;
    return d;
}

// A face name that may be put into a file name: at most 13 bytes, and
// nothing that leaves the face folder.
bool face_name_ok(const char* face) {
    // strnlen bounds the scan to 32 bytes. The 13-byte cap keeps spawn_monster's path short: 14
    // bytes of folder, 13 of name and 4 of extension make 31 characters, inside its 64-byte
    // buffer.
    size_t n = strnlen(face, 32);
    if (n == 0 || n > 13) return false;
    if (std::strchr(face, '/') || std::strchr(face, '\\') || std::strstr(face, "..")) return false;
    return true;
}

// The slot is zeroed after the delete, so a second call finds 0 and deletes nothing; spawn_monster
// and clear_monster both call this without checking first.
void release_monster_face(StageScene* scene) {
    if (scene->images[kSlotMonsterFace] != 0) delete_image(scene->images[kSlotMonsterFace], 0);
    scene->images[kSlotMonsterFace] = 0;
}

}  // namespace

// Clamps into 0 to hp: with hp 50, a value of 70 stores 50 and a value of -3 stores 0.
void set_current_hp(Combatant* who, int value) {
    if (value > who->hp) value = who->hp;
    if (value < 0) value = 0;
    who->current_hp = value;
}

void init_player_stats(BattleRecord* battle) {
    // Zeroing the whole record first leaves every field not set below at 0, the monster's values
    // included.
    std::memset(static_cast<void*>(battle), 0, sizeof *battle);
    Combatant& player = battle->player;
    int hp = max_hp_for_level(level_for_experience(g_save));
    player.hp = hp;
    player.current_hp = hp;
    player.attack = equipped_attack();
    player.defense = equipped_defense();
    player.speed = equipped_speed();
    // A monster_id of -1 marks a combatant that is no monster, so the monster slot starts empty.
    player.monster_id = -1;
    battle->monster.monster_id = -1;
}

// Fills a -1-terminated list of row numbers whose rank lies within one of the stage's rank; for a
// stage of rank 4, rows of rank 3, 4 and 5 qualify.
void build_monster_candidates(StageScene* scene) {
    delete[] scene->monster_candidates;
    // One slot more than the rows, so the terminator fits even when every row qualifies; the list
    // is set to just -1 before the file opens, so a missing file leaves it empty.
    scene->monster_candidates = new int[kMonsterRowCount + 1];
    scene->monster_candidates[0] = -1;
    intptr_t file = file_open("data/monster.csv", nullptr);
    if (file == 0) return;
    char line[1024];
    // The first line is read and discarded, so row 0 is the file's second line; rows that fail to
    // scan still use up their number.
    file_read_line(line, sizeof line, file);
    int rank = scene->stage->def.rank;
    int n = 0;
    for (int row = 0; row < kMonsterRowCount; ++row) {
        if (file_read_line(line, sizeof line, file) == -1) break;
        MonsterDef def{};
        // A rank the scan leaves unset stays INT_MIN; the long long subtraction below keeps that
        // from overflowing and puts it far outside the window.
        def.rank = INT_MIN;
        if (scan_monster_line(line, &def) < 3) continue;
        long long apart = static_cast<long long>(def.rank) - rank;
        if (apart >= -1 && apart <= 1) scene->monster_candidates[n++] = row;
    }
    scene->monster_candidates[n] = -1;
    file_close(file);
}

void spawn_monster(StageScene* scene) {
    int n = 0;
    while (scene->monster_candidates && scene->monster_candidates[n] != -1) ++n;
    // A stage without candidates brings no monster.
    if (n == 0) return;
    int row = scene->monster_candidates[random_int(n - 1)];
    Combatant& monster = scene->battle->monster;
    // The definition starts from the current monster's values before read_monster_row fills it
    // from the chosen row.
    MonsterDef def = monster_def_of(monster);
    read_monster_row(&def, row);
    copy_monster_def(&monster, def);
    monster.monster_id = row;
    set_current_hp(&monster, monster.hp);
    if (scene->mode == kModeWild) monster.attack = saturate_to_int(static_cast<long long>(monster.attack) * 2);

    // The old face is released before loading, so a refused face name leaves the slot at 0.
    release_monster_face(scene);
    if (face_name_ok(monster.face)) {
        char path[64];
        std::snprintf(path, sizeof path, "data/img/face/%s.png", monster.face);
        scene->images[kSlotMonsterFace] = load_image(path, 0);
    }
}

void clear_monster(StageScene* scene) {
    Combatant& monster = scene->battle->monster;
    monster.monster_id = -1;
    set_current_hp(&monster, monster.hp);
    release_monster_face(scene);
}

void attack_monster(StageScene* scene, int finishing) {
    int power = scene->pending_attack;
    if (power == 0) return;
    Combatant& player = scene->battle->player;
    Combatant& monster = scene->battle->monster;
    bool present = monster.monster_id != -1;
    if (present) {
        double a = player.attack;
        // Damage is attack squared over defense, times (1.1 * power - 0.1), times (1 + combo /
        // 10). Attack 10, defense 5, power 3, combo 2: 100 / 5 = 20, times 3.2 = 64, times 1.2 =
        // 76.8 before the int conversion.
        double base = a * a / divisor(monster.defense) * (power * 1.1 - 0.1) * (scene->combo * 0.1 + 1.0);
        // A finishing value of 1 multiplies by 5, 0 by 1; the product is held in long long so
        // neither this nor the doubling below can overflow.
        long long damage = static_cast<long long>(saturate_to_int(base)) * (4 * finishing + 1);
        // Accessory 174 doubles the damage when random_int(9) returns 0.
        if (accessory() == 174 && random_int(9) == 0) damage *= 2;
        set_current_hp(&monster, saturate_to_int(static_cast<long long>(monster.current_hp) - saturate_to_int(damage)));
        scene->monster_gauge = 0.0;
        scene->player_attack_frame = 1;
    }
    // The combo grows on every spent attack, monster or not, and stops at INT_MAX.
    if (scene->combo < INT_MAX) ++scene->combo;
    scene->last_attack_tick = time_now_ms();
    scene->combo_text_frame = 1;
    scene->pending_attack = 0;
    // Defeat handling runs only when a monster was present and this hit brought it to 0 hp.
    if (!present || monster.current_hp != 0) return;

    int id = monster.monster_id;
    if (id >= 0 && id < kMonsterRowCount && g_save->kills[id] < INT_MAX) ++g_save->kills[id];
    // Defeating row 32 with the glove slot at -1 sets proof 18.
    if (id == 32 && g_save->equipped[kSlotGlove] == -1) g_save->proofs[18] = 1;

    // Accessories 179 and 180 add their item value as a percentage: value 20 and experience 50
    // give 1.2 * 50 = 60.
    int bonus = (accessory() == 179 || accessory() == 180) ? item_value(accessory()) : 0;
    int gain = saturate_to_int((1.0 + bonus / 100.0) * monster.experience);
    int levels = add_experience(gain);
    // Current hp rises by as much as max hp did: max 100 to 120 with 40 left gives 60.
    if (levels > 0) {
        scene->level_up_frame = 1;
        int level = level_for_experience(g_save);
        int before = max_hp_for_level(level - levels);
        player.hp = max_hp_for_level(level);
        set_current_hp(&player, saturate_to_int(static_cast<long long>(player.current_hp) + player.hp - before));
    }
    scene->defeat_frame = 1;

    // The drop chance in percent is 5, or 10 in wild mode, plus 5 for accessory 175 or 10 for 176;
    // wild mode with 176 gives 20.
    int chance = (accessory() == 175 ? 5 : accessory() == 176 ? 10 : 0) + (scene->mode == kModeWild ? 10 : 5);
    if (random_int(99) + 1 <= chance) {
        // A drop that names no item is lost.
        if (monster.drop_item >= 0 && monster.drop_item < kItemCount) {
            scene->dropped_item = monster.drop_item;
            scene->drop_flight_frame = 1;
        }
    }
    // The gauge is emptied so the defeated monster cannot strike.
    scene->monster_gauge = 0.0;
    play_effect(kSeMonsterDefeated);
}

// The gauge holds still during attack or defeat animations and with no monster. Each call adds
// monster speed squared over player speed over 60: speed 6 against 3 adds 36 / 3 / 60 = 0.2, and
// it stops at kGaugeFull.
void fill_monster_gauge(StageScene* scene) {
    if (scene->monster_attack_frame != 0 || scene->player_attack_frame != 0 || scene->defeat_frame != 0) return;
    const BattleRecord& b = *scene->battle;
    if (b.monster.monster_id == -1) return;
    double s = b.monster.speed;
    scene->monster_gauge += s * s / divisor(b.player.speed) / 60.0;
    if (scene->monster_gauge > kGaugeFull) scene->monster_gauge = kGaugeFull;
}

// Runs only with a monster present and a full gauge. Damage is monster attack squared over player
// defense: 12 against 4 deals 144 / 4 = 36.
void attack_player(StageScene* scene) {
    Combatant& player = scene->battle->player;
    const Combatant& monster = scene->battle->monster;
    if (monster.monster_id == -1 || scene->monster_gauge < kGaugeFull) return;
    double s = monster.attack;
    int damage = saturate_to_int(s * s / divisor(player.defense));
    int before = player.current_hp;
    int acc = accessory();
    // Accessory 173 skips the damage when random_int(9) returns 0.
    if (!(acc == 173 && random_int(9) == 0)) {
        set_current_hp(&player, saturate_to_int(static_cast<long long>(player.current_hp) - damage));
    }
    // Accessories 181 and 182 leave the player at 1 hp after a killing hit on rolls 0-1 and 0-4 of
    // random_int(9); a player already at 1 hp before the hit is not saved again.
    if ((acc == 181 || acc == 182) && before != 1 && player.current_hp == 0) {
        int roll = random_int(9);
        if ((acc == 181 && roll <= 1) || (acc == 182 && roll <= 4)) set_current_hp(&player, 1);
    }
    // Losing on hp fails the stage with no exploded cell and the clock set to the whole time limit
    // in ms, saturated to int.
    if (player.current_hp == 0) {
        scene->phase = kStageFailed;
        scene->sub_step = 0;
        scene->killed_by_hp = 1;
        scene->exploded_cell = -1;
        long long limit = static_cast<long long>(scene->stage->def.time_limit) * 1000;
        scene->clock_ms = saturate_to_int(limit);
        sound_stop(scene->images[kSlotMusic]);
    }
    scene->no_damage_taken = 0;
    // The best combo is recorded before the combo is reset to 0.
    if (scene->combo > g_save->best_combo) g_save->best_combo = scene->combo;
    scene->monster_gauge = 0.0;
    scene->combo = 0;
    scene->last_attack_tick = 0;
    scene->combo_text_frame = 0;
    scene->monster_attack_frame = 1;
    play_effect(kSeMonsterStrike);
}
