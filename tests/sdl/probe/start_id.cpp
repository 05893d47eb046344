// Starts the kit, prints the player id a fresh settings file would get and
// ends: each run is one fresh start of the game's process.
#include <cstdio>

#include "platform/kit.h"

int main() {
    if (kit_init() != 0) return 1;
    std::printf("%d\n", random_int(99999999));
    kit_end();
    return 0;
}
