// The game's executable: runs from the folder that holds data/ (or data.pkd)
// and savedata/, which is the folder of the executable itself.
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "frame/scene.h"
#include "platform/kit.h"

int main(int, char**) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos && chdir(dir.substr(0, slash).c_str()) != 0) return 1;
    }
    if (game_main() == -1) return 1;
    return kit_exit_status();
}
