// The archive packer: writes a folder as one directory archive.
//
//   packer [options] FOLDER ARCHIVE   pack FOLDER into ARCHIVE
//   packer --list ARCHIVE             list what ARCHIVE holds
//
// Options:
//   -v N            format version 0 to 4 (default 4)
//   -c CODEPAGE     code page of the names, stored by version 4 (default 932)
//   --store         store every file as it is (no packing)
//   --pack-always   pack every non-empty file, even one that grows
//   -k KEY          scramble with a key string instead of the built-in key
//   --second-key    scramble with the second built-in key
//   --if-newer      do nothing when ARCHIVE is newer than everything in FOLDER
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/writer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: packer [-v N] [-c CODEPAGE] [--store|--pack-always] [-k KEY|--second-key] [--if-newer] "
                 "FOLDER ARCHIVE\n"
                 "       packer [-k KEY] --list ARCHIVE\n");
    return 2;
}

// Whether the archive is newer than every file and folder of the tree and
// than the packer itself.
bool newer_than_tree(const std::string& archive, const std::string& root) {
    struct stat out;
    if (stat(archive.c_str(), &out) != 0) return false;
    std::vector<std::string> pending{root, "/proc/self/exe"};
    while (!pending.empty()) {
        std::string dir = pending.back();
        pending.pop_back();
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) return false;
        if (st.st_mtim.tv_sec > out.st_mtim.tv_sec ||
            (st.st_mtim.tv_sec == out.st_mtim.tv_sec && st.st_mtim.tv_nsec >= out.st_mtim.tv_nsec))
            return false;
        if (!S_ISDIR(st.st_mode)) continue;
        DIR* d = opendir(dir.c_str());
        if (!d) return false;
        while (dirent* de = readdir(d)) {
            if (std::strcmp(de->d_name, ".") && std::strcmp(de->d_name, "..")) pending.push_back(dir + "/" + de->d_name);
        }
        closedir(d);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ArchiveWriteOptions options;
    bool list = false;
    bool if_newer = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-v" && i + 1 < argc) {
            options.version = std::atoi(argv[++i]);
        } else if (a == "-c" && i + 1 < argc) {
            options.code_page = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--store") {
            options.pack = false;
        } else if (a == "--pack-always") {
            options.pack_always = true;
        } else if (a == "-k" && i + 1 < argc) {
            options.key_string = argv[++i];
        } else if (a == "--second-key") {
            options.second_key = true;
        } else if (a == "--if-newer") {
            if_newer = true;
        } else if (a == "--list") {
            list = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            args.push_back(a);
        }
    }

    if (list) {
        if (args.size() != 1) return usage();
        Archive a;
        archive_reset(&a);
        if (archive_open_file(&a, args[0].c_str(), options.key_string) != 0) {
            std::fprintf(stderr, "packer: %s is not an archive that can be read\n", args[0].c_str());
            return 1;
        }
        std::printf("version %u, code page %u\n", a.header.version, a.header.code_page);
        std::vector<std::string> lines;
        list_archive(&a, lines);
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        archive_close(&a);
        return 0;
    }

    if (args.size() != 2) return usage();
    if (options.version < 0 || options.version > kArchiveMaxVersion) {
        std::fprintf(stderr, "packer: the version must be 0 to 4\n");
        return 2;
    }
    if (if_newer && newer_than_tree(args[1], args[0])) return 0;
    std::vector<ArchiveSourceEntry> entries;
    std::vector<unsigned char> image;
    std::string error;
    if (!collect_directory(args[0], entries, &error) || !build_archive(entries, options, image, &error) ||
        !write_whole_file(args[1], image, &error)) {
        std::fprintf(stderr, "packer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
