// Every file of the game's data tree, relative to the game folder, as the game
// opens them. Header-only so any test executable can include it.
#pragma once

#include <string>
#include <vector>

// The face names of the 33 monster rows, in row order (the second column of
// the monster table; the content test checks that the two agree).
inline std::vector<std::string> game_face_names() {
    // A name's position in this list is its row index, so the first name belongs to row 0 and the
    // 33rd, the last, to row 32.
    return {"slime",   "puff",      "mole",   "mush",      "sprout",     "chick",     "bat",
            "ghost",   "rockie",    "crys",   "slime_b",   "scorp",      "sandfish",  "mirage",
            "cactus",  "slime_r",   "penguin", "icejelly", "yeti",       "snowgh",    "frostcrys",
            "salamander", "lavaslime", "magma", "imp",     "firebird",   "starling",  "moonbat",
            "comet",   "nebula",    "golemking", "dragon", "thief"};
}

// Fixed paths come first, then generated ones: four per world, 17 item icons, eight number
// pictures and one face per monster name, so the total grows with game_face_names.
inline std::vector<std::string> game_data_paths() {
    std::vector<std::string> p = {
        "data/map.csv", "data/monster.csv", "data/item.csv", "data/proof.csv",
        "data/img/window.png", "data/img/window2.png",
        "data/img/top_logo.png",
        "data/img/chara/sora.png", "data/img/chara/mio.png", "data/img/chara/monster.png",
        "data/img/face/mio.png",
        "data/img/icon/flag.png", "data/img/icon/bomb.png", "data/img/icon/timer.png",
        "data/img/icon/unknown.png", "data/img/icon/bag.png", "data/img/icon/ball.png",
        "data/img/icon/hp.png", "data/img/icon/attack.png", "data/img/icon/defense.png",
        "data/img/icon/speed.png",
        "data/img/icon/mode.png", "data/img/icon/trophy.png", "data/img/icon/data.png",
        "data/img/effect/001.png", "data/img/effect/002.png", "data/img/effect/003.png",
        "data/img/cutin.jpg", "data/img/clear.png", "data/img/miss.png",
        "data/img/retry.png", "data/img/return.png",
        "data/img/cursour_a.jpg", "data/img/cursour_b.jpg",
        "data/img/hnd.png", "data/img/submit.png", "data/img/net_rank.png",
        "data/sound/bgm/main.ogg",
        "data/sound/se/system001.ogg", "data/sound/se/system002.ogg", "data/sound/se/system003.ogg",
        "data/sound/se/system004.ogg", "data/sound/se/system005.ogg", "data/sound/se/system006.ogg",
        "data/sound/se/miss.ogg", "data/sound/se/attack001.ogg", "data/sound/se/cutin.ogg",
        "data/sound/se/item.ogg", "data/sound/se/attack002.ogg",
    };
    // Worlds 1 to 6 get one map picture, one panel picture, one menu picture and one stage tune
    // each; w = 3 gives data/img/map/003.jpg and data/sound/bgm/stage003.ogg.
    for (int w = 1; w <= 6; ++w) {
        std::string n = std::to_string(w);
        p.push_back("data/img/map/00" + n + ".jpg");
        p.push_back("data/img/panel/00" + n + ".jpg");
        p.push_back("data/img/menu/00" + n + ".png");
        p.push_back("data/sound/bgm/stage00" + n + ".ogg");
    }
    // Item icons 0 to 16 are padded to three digits: below 10 an extra "0" is added, so i = 7
    // gives item007.png and i = 16 gives item016.png.
    for (int i = 0; i <= 16; ++i)
        p.push_back(std::string("data/img/icon/item0") + (i < 10 ? "0" : "") + std::to_string(i) + ".png");
    // Number pictures run from 1 to 8 only; no path is made for 0.
    for (int n = 1; n <= 8; ++n) p.push_back("data/img/num/00" + std::to_string(n) + ".png");
    // The mio face is in the fixed list and is not among the monster names, so each face path
    // appears once.
    for (const std::string& f : game_face_names()) p.push_back("data/img/face/" + f + ".png");
    return p;
}
