// Shared pieces of the fuzz harnesses: invariant checks that abort, and a
// walk over everything an archive holds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive.h"

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

// Paths inside the archive of every file reachable from the root, bounded in
// depth, in files and in the entries visited: a damaged archive may lead back
// to a directory it has already listed, again and again.
inline void collect_paths_within(Archive* a, const ArchiveDirRecord* dir, const std::string& prefix, int depth,
                                 std::vector<std::string>& out, int& budget) {
    if (!dir || depth > 8 || out.size() > 64) return;
    for (uint32_t i = 0; i < dir->entry_count && i < 64; ++i) {
        if (--budget < 0) return;
        const ArchiveFileEntry* e = archive_dir_entry(a, dir, i);
        if (!e) return;
        const ArchiveNameEntry* n = archive_name_at(a, e->name_offset);
        if (!n) continue;
        std::string name;
        const char* kept = archive_kept_name(n);
        for (uint32_t k = 0; k < 4u * n->length && kept[k] && k < 200; ++k) name += kept[k];
        if (name.empty()) continue;
        if (e->attributes & kAttributeDirectory) {
            collect_paths_within(a, archive_dir_at(a, e->data_offset), prefix + name + "\\", depth + 1, out, budget);
        } else {
            out.push_back(prefix + name);
        }
    }
}

inline void collect_paths(Archive* a, const ArchiveDirRecord* dir, const std::string& prefix, int depth,
                          std::vector<std::string>& out) {
    int budget = 1024;
    collect_paths_within(a, dir, prefix, depth, out, budget);
}
