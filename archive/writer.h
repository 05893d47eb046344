// Writing directory archives: the packer of blocks and the builder of whole
// archive files. Used by the packing tool, the build and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file or directory to put into an archive. The path is relative to the
// archive's root, components separated by "/" and in the game's character set
// (Shift-JIS); a directory needs no entry of its own unless it is empty.
struct ArchiveSourceEntry {
    std::string path;
    bool directory = false;
    std::vector<unsigned char> data;
    uint64_t write_time = 0;     // Windows FILETIME (100 ns since 1601, UTC)
    uint64_t creation_time = 0;  // 0: the write time
};

struct ArchiveWriteOptions {
    int version = 4;           // 0 to 4
    uint32_t code_page = 932;  // stored by version 4 only
    bool pack = true;          // pack files where that saves a sixteenth or more (version 2 on)
    bool pack_always = false;  // pack every non-empty file, even when it grows
    const char* key_string = nullptr;  // none: the built-in key
    bool second_key = false;           // scramble with the second built-in key
};

// Packs data into one block (its 9-byte header included).
std::vector<unsigned char> pack_block(const unsigned char* data, uint32_t size);

// Builds the archive image. False, with a message, when an entry cannot be
// placed (a bad path, a name used as both file and directory, a size that
// does not fit the format).
bool build_archive(const std::vector<ArchiveSourceEntry>& entries, const ArchiveWriteOptions& options,
                   std::vector<unsigned char>& image, std::string* error);

// Reads a directory tree of the operating system (UTF-8 names, converted to
// Shift-JIS) into entries.
bool collect_directory(const std::string& root, std::vector<ArchiveSourceEntry>& entries, std::string* error);

// Writes a file whole through a temporary file renamed into place.
bool write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);

struct Archive;

// The lines of the packer's listing of an opened archive: one per entry, a
// directory as "PATH/" followed by what it holds, a file as "PATH  N bytes"
// (", packed to M" when packed). Each directory record is listed once, even
// when a damaged archive leads to it again, so the listing always ends.
void list_archive(Archive* archive, std::vector<std::string>& lines);
