// Small helpers of the archive tests: archive images made by the writer from
// lists of files, written where a test needs them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/writer.h"

inline ArchiveSourceEntry src_file(const std::string& path, const std::string& bytes) {
    ArchiveSourceEntry e;
    e.path = path;
    e.data.assign(bytes.begin(), bytes.end());
    e.write_time = 132000000000000000ull;
    return e;
}

inline ArchiveSourceEntry src_dir(const std::string& path) {
    ArchiveSourceEntry e;
    e.path = path;
    e.directory = true;
    return e;
}

inline std::vector<unsigned char> make_image(const std::vector<ArchiveSourceEntry>& entries,
                                             ArchiveWriteOptions options = ArchiveWriteOptions()) {
    std::vector<unsigned char> image;
    std::string error;
    EXPECT_TRUE(build_archive(entries, options, image, &error)) << error;
    return image;
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string error;
    ASSERT_TRUE(write_whole_file(path, bytes, &error)) << error;
}

// Compressible text of n bytes, with some variety.
inline std::string sample_text(size_t n, unsigned seed = 1) {
    std::string s;
    unsigned x = seed;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        static const char* words[] = {"stardust ", "digger ", "bomb ", "cell ", "monster ", "gem ", "\r\n", "ore "};
        s += words[(x >> 16) % 8];
    }
    s.resize(n);
    return s;
}

// Everything a stream reads from the live stream table, or "<none>".
std::string read_all_routed(const char* path);
