// From any path the kit is given to the directory archive that lies on it:
// the full upper-case path, the walk over its directory prefixes from the
// root down, and the cache of opened archives that every open file and
// search shares.
//
// On Linux a full path starts at the root "\" (there are no drives) and the
// root itself is never a candidate. Besides the upper-case path, which names
// archives in the cache and is split into the path inside the archive, the
// walk keeps the same path in the case it was given: that one is handed to
// the plain layer, so that an archive beside a folder of the same name opens
// at once on a file system that tells case apart.
#include <cstring>
#include <string>

#include "archive/kit_util.h"
#include "archive/plain.h"
#include "archive/routed.h"

ArchiveCacheEntry* g_archive_cache[kMaxOpenArchives];
int g_open_archive_count = 0;
char g_last_archive_path[kPathCapacity];
int g_last_archive_prefix_length = 0;
int g_last_archive_slot = 0;

namespace {

// The remembered archive's path in the case it was found with.
char g_last_archive_open_path[kPathCapacity];

inline bool is_separator(char c) { return c == '\\' || c == '/'; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Appends n bytes to both forms; false when the result would not fit.
bool append(char* up, char* kept, int& len, const char* bytes, int n, bool upper_case) {
    if (len + n >= kPathCapacity) return false;
    for (int i = 0; i < n; ++i) {
        up[len + i] = upper_case ? upper(bytes[i]) : bytes[i];
        kept[len + i] = bytes[i];
    }
    len += n;
    up[len] = kept[len] = 0;
    return true;
}

// The full path in upper case (up) and as given (kept). 0 or -1.
int normalize_twin(char* up, char* kept, const char* path) {
    char cwd[kPathCapacity];
    if (plain_get_dir(cwd) != 0) return -1;
    const int cs = current_char_set();
    int len = 0;
    up[0] = kept[0] = 0;

    auto append_cwd = [&](bool drop_trailing) -> bool {
        int n = static_cast<int>(std::strlen(cwd));
        if (drop_trailing && n > 0 && is_separator(cwd[n - 1])) --n;
        if (len + n >= kPathCapacity) return false;
        for (int i = 0; i < n; ++i) {
            const char c = cwd[i];
            if (is_lead_byte(static_cast<unsigned char>(c), cs) && i + 1 < n) {
                up[len] = kept[len] = c;
                up[len + 1] = kept[len + 1] = cwd[i + 1];
                len += 2;
                ++i;
                continue;
            }
            const char b = c == '/' ? '\\' : c;
            up[len] = upper(b);
            kept[len] = b;
            ++len;
        }
        up[len] = kept[len] = 0;
        return true;
    };

    if (!path || !*path) {
        if (!append_cwd(false)) return -1;
        if (len == 0 && !append(up, kept, len, "\\", 1, false)) return -1;
        return 0;
    }

    int i = 0;
    if (is_separator(path[0])) {
        // From the root (two separators name no server here).
        while (is_separator(path[i])) ++i;
    } else if (!append_cwd(true)) {
        return -1;
    }

    char comp[kPathCapacity];
    char comp_up[kPathCapacity];
    int clen = 0;
    auto end_component = [&](bool at_separator) -> bool {
        if (clen == 0) return true;
        comp[clen] = comp_up[clen] = 0;
        if (at_separator && std::strcmp(comp, ".") == 0) {
            // dropped
        } else if (at_separator && std::strcmp(comp, "..") == 0) {
            // Back to the previous separator; never past the root.
            int at = len;
            while (at > 0) {
                int prev = at - 1;
                if (prev > 0 && kit_char_kind_at(up, up + prev) == 2) prev -= 1;
                if (is_separator(up[prev])) {
                    at = prev;
                    break;
                }
                at = prev;
            }
            len = at;
            up[len] = kept[len] = 0;
        } else {
            if (!append(up, kept, len, "\\", 1, false)) return false;
            if (len + clen >= kPathCapacity) return false;
            std::memcpy(up + len, comp_up, clen);
            std::memcpy(kept + len, comp, clen);
            len += clen;
            up[len] = kept[len] = 0;
        }
        clen = 0;
        return true;
    };

    for (; path[i];) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (is_separator(path[i])) {
            if (!end_component(true)) return -1;
            ++i;
            continue;
        }
        int width = is_lead_byte(c, cs) && path[i + 1] ? 2 : 1;
        if (clen + width >= kPathCapacity) return -1;
        for (int k = 0; k < width; ++k) {
            comp[clen + k] = path[i + k];
            comp_up[clen + k] = width == 1 ? upper(path[i + k]) : path[i + k];
        }
        clen += width;
        i += width;
    }
    if (!end_component(false)) return -1;
    if (len == 0 && !append(up, kept, len, "\\", 1, false)) return -1;
    return 0;
}

const char* extension_text() { return g_archive_extension.length ? g_archive_extension.text : "ARC"; }

// Directories known to have no archive on their path. An entry holds while
// the plain layer's watched listings are unchanged (its generation), and is
// made only when every candidate was seen to be absent in a watched listing.
// The key is held apart from the table, which then stays small however long
// a path may be.
struct NoArchiveEntry {
    uint64_t generation;
    std::string key;  // directory, "|", extension
};
constexpr int kNoArchiveSlots = 256;
NoArchiveEntry g_no_archive[kNoArchiveSlots];

uint32_t hash_bytes(uint32_t h, const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
    return h;
}

// The slot of a file's directory for the current extension.
NoArchiveEntry& no_archive_slot(const char* up, int dir_length, const char* ext, size_t ext_len) {
    uint32_t h = hash_bytes(2166136261u, up, dir_length);
    h = hash_bytes(h, "|", 1);
    h = hash_bytes(h, ext, ext_len);
    return g_no_archive[h % kNoArchiveSlots];
}

bool no_archive_key_is(const std::string& key, const char* up, int dir_length, const char* ext, size_t ext_len) {
    const size_t d = static_cast<size_t>(dir_length);
    return key.size() == d + 1 + ext_len && std::memcmp(key.data(), up, d) == 0 && key[d] == '|' &&
           std::memcmp(key.data() + d + 1, ext, ext_len) == 0;
}

// absent_by_watch: set to false unless the archive was seen to be absent in a
// watched listing.
int open_cached_archive_as(int hint, const char* key_path, const char* open_path, bool* absent_by_watch = nullptr) {
    if (absent_by_watch) *absent_by_watch = false;
    if (hint >= 0 && hint < kMaxOpenArchives && g_archive_cache[hint] &&
        std::strcmp(g_archive_cache[hint]->path, key_path) == 0) {
        g_archive_cache[hint]->ref_count += 1;
        return hint;
    }
    int passed = 0;
    int empty = -1;
    for (int i = 0; i < kMaxOpenArchives && passed < g_open_archive_count; ++i) {
        ArchiveCacheEntry* e = g_archive_cache[i];
        if (!e) {
            empty = i;
            continue;
        }
        ++passed;
        if (std::strcmp(e->path, key_path) == 0) {
            e->ref_count += 1;
            return i;
        }
    }
    if (g_open_archive_count >= kMaxOpenArchives) {
        sweep_archive_cache();
        if (g_open_archive_count >= kMaxOpenArchives) return -1;
        empty = -1;
    }
    if (empty < 0 || g_archive_cache[empty]) {
        for (empty = 0; empty < kMaxOpenArchives && g_archive_cache[empty]; ++empty) {
        }
        if (empty >= kMaxOpenArchives) return -1;
    }
    if (std::strlen(key_path) >= kPathCapacity) return -1;
    bool watched = false;
    if (!plain_may_exist(open_path, &watched)) {  // most candidates of a walk do not exist
        if (absent_by_watch) *absent_by_watch = watched;
        return -1;
    }
    Archive opened;
    archive_reset(&opened);
    if (archive_open_file(&opened, open_path, nullptr) < 0) return -1;
    ArchiveCacheEntry* e = static_cast<ArchiveCacheEntry*>(kit_alloc(sizeof(ArchiveCacheEntry)));
    if (!e) {
        archive_close(&opened);
        return -1;
    }
    std::memcpy(&e->archive, &opened, sizeof opened);
    e->ref_count = 1;
    std::memcpy(e->path, key_path, std::strlen(key_path) + 1);
    g_archive_cache[empty] = e;
    g_open_archive_count += 1;
    return empty;
}

}  // namespace

int normalize_full_path(char* destination, const char* path) {
    if (!destination) return -1;
    char kept[kPathCapacity];
    return normalize_twin(destination, kept, path);
}

int open_cached_archive(int hint, const char* archive_path) {
    if (!archive_path) return -1;
    plain_names_refresh();
    return open_cached_archive_as(hint, archive_path, archive_path);
}

void sweep_archive_cache() {
    const int occupied = g_open_archive_count;
    int passed = 0;
    for (int i = 0; i < kMaxOpenArchives && passed < occupied; ++i) {
        ArchiveCacheEntry* e = g_archive_cache[i];
        if (!e) continue;
        ++passed;
        if (e->ref_count > 0) continue;
        archive_close(&e->archive);
        kit_free(e);
        g_archive_cache[i] = nullptr;
        g_open_archive_count -= 1;
    }
}

void release_cached_archive(int cache_index) {
    if (cache_index < 0 || cache_index >= kMaxOpenArchives) return;
    ArchiveCacheEntry* e = g_archive_cache[cache_index];
    if (e && e->ref_count > 0) e->ref_count -= 1;
}

int find_archive_for_path(const char* path, int* cache_index, char* archive_path, char* inner_path) {
    char up[kPathCapacity];
    char kept[kPathCapacity];
    if (normalize_twin(up, kept, path) != 0) return -1;

    int index = -1;
    int prefix = 0;
    const int L = g_last_archive_prefix_length;
    if (L > 0 && std::strncmp(up, g_last_archive_path, L) == 0 && is_separator(up[L])) {
        // Under the archive that the last walk found: no walk.
        const ArchiveCacheEntry* hinted =
            g_last_archive_slot >= 0 && g_last_archive_slot < kMaxOpenArchives ? g_archive_cache[g_last_archive_slot] : nullptr;
        if (!hinted || std::strcmp(hinted->path, g_last_archive_path) != 0) plain_names_refresh();
        index = open_cached_archive_as(g_last_archive_slot, g_last_archive_path, g_last_archive_open_path);
        if (index < 0) return -1;
        prefix = L;
    } else {
        plain_names_refresh();  // what changed in the folders since the last walk
        const char* ext = extension_text();
        const int ext_len = static_cast<int>(std::strlen(ext));
        const int cs = current_char_set();
        // The file's directory: everything before its last separator.
        int dir_length = 0;
        for (int k = 0; up[k]; ++k) {
            if (is_lead_byte(static_cast<unsigned char>(up[k]), cs) && up[k + 1]) {
                ++k;
                continue;
            }
            if (is_separator(up[k])) dir_length = k;
        }
        const uint64_t generation = plain_names_generation();
        NoArchiveEntry& known = no_archive_slot(up, dir_length, ext, ext_len);
        if (known.generation == generation && no_archive_key_is(known.key, up, dir_length, ext, ext_len)) return -1;
        bool all_absent = true;
        auto miss = [&]() {
            if (all_absent) {
                known.generation = generation;
                known.key.assign(up, dir_length);
                known.key += '|';
                known.key.append(ext, ext_len);
            }
            return -1;
        };
        int i = 1;  // the walk begins below the root
        for (;;) {
            if (up[i] == 0) return miss();
            int start = i;
            while (up[i] && !is_separator(up[i])) {
                if (is_lead_byte(static_cast<unsigned char>(up[i]), cs) && up[i + 1]) ++i;
                ++i;
            }
            if (up[i] == 0) return miss();  // the file's own name
            if (i == start) return miss();  // an empty component
            if (i + 1 + ext_len >= kPathCapacity) {
                all_absent = false;
            } else {
                char cand_up[kPathCapacity];
                char cand_kept[kPathCapacity];
                std::memcpy(cand_up, up, i);
                std::memcpy(cand_kept, kept, i);
                cand_up[i] = cand_kept[i] = '.';
                std::memcpy(cand_up + i + 1, ext, ext_len + 1);
                std::memcpy(cand_kept + i + 1, ext, ext_len + 1);
                bool absent = false;
                index = open_cached_archive_as(-1, cand_up, cand_kept, &absent);
                if (!absent) all_absent = false;
                if (index >= 0) {
                    std::memcpy(g_last_archive_path, cand_up, std::strlen(cand_up) + 1);
                    std::memcpy(g_last_archive_open_path, cand_kept, std::strlen(cand_kept) + 1);
                    g_last_archive_prefix_length = i;
                    g_last_archive_slot = index;
                    prefix = i;
                    break;
                }
            }
            ++i;  // over the separator
        }
    }
    if (cache_index) *cache_index = index;
    if (archive_path) std::memcpy(archive_path, g_last_archive_path, std::strlen(g_last_archive_path) + 1);
    if (inner_path) std::memcpy(inner_path, up + prefix + 1, std::strlen(up + prefix + 1) + 1);
    return 0;
}
