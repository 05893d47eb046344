// datagen: builds the game's data tree from the sources in the repository.
//
//   datagen tables   <content dir> <data dir>
//   datagen pictures <monster.csv source> <data dir> <japanese font> [latin bold font]
//   datagen sounds   <data dir>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "canvas.h"
#include "datagen.h"

// Creates each folder prefix that ends at a '/', from the outermost inward; the last component is
// taken as the file name and is never created. For "data/img/map/001.jpg" it calls mkdir on
// "data", "data/img" and "data/img/map". Starting at index 1 keeps a leading '/' from producing an
// empty prefix, and a folder that already exists (EEXIST) is not treated as an error.
bool make_parent_dirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "datagen: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Skips the first line as a header, drops a trailing '\r' from CRLF lines, and ignores empty lines
// and lines with no comma. The face name is the text between the first and second comma, or up to
// the end of the line when there is only one comma: "12,slime,3" gives "slime". A file that cannot
// be opened yields an empty list, which main reports.
std::vector<std::string> read_face_names(const std::string& monster_csv) {
    std::vector<std::string> faces;
    std::ifstream in(monster_csv, std::ios::binary);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) { header = false; continue; }
        if (line.empty()) continue;
        size_t a = line.find(',');
        if (a == std::string::npos) continue;
        size_t b = line.find(',', a + 1);
        faces.push_back(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
    }
    return faces;
}

static int usage() {
    std::fprintf(stderr,
                 "usage: datagen tables <content dir> <data dir>\n"
                 "       datagen pictures <monster.csv> <data dir> <font> [latin bold font]\n"
                 "       datagen sounds <data dir>\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    if (cmd == "tables") {
        if (argc != 4) return usage();
        return generate_tables(argv[2], argv[3]) == 0 ? 0 : 1;
    }
    if (cmd == "sounds") {
        if (argc != 3) return usage();
        return generate_sounds(argv[2]) == 0 ? 0 : 1;
    }
    if (cmd == "pictures") {
        if (argc != 5 && argc != 6) return usage();
        std::vector<std::string> faces = read_face_names(argv[2]);
        if (faces.empty()) {
            std::fprintf(stderr, "datagen: no face names in %s\n", argv[2]);
            return 1;
        }
        if (SDL_Init(0) != 0 || TTF_Init() != 0) {
            std::fprintf(stderr, "datagen: SDL start failed: %s\n", SDL_GetError());
            return 1;
        }
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        std::string latin = argc == 6 ? argv[5] : "";
        if (!latin.empty()) {
            std::ifstream probe(latin);
            if (!probe) latin.clear();  // fall back to the Japanese face in bold
        }
        canvas_set_fonts(argv[4], latin);
        // Font open failures are added to the picture failures, so text that could not be drawn
        // also makes the exit status 1.
        int failures = generate_pictures(argv[3], faces) + canvas_font_errors();
        canvas_close_fonts();
        IMG_Quit();
        TTF_Quit();
        SDL_Quit();
        return failures == 0 ? 0 : 1;
    }
    return usage();
}
