// Directory search: the names in one directory that match a pattern, listed
// from the archive that lies on the pattern's path, or by the plain layer
// when none does.
#include <cstring>

#include "archive/kit_util.h"
#include "archive/plain.h"
#include "archive/routed.h"

namespace {

// Copies a NUL-padded stored name of at most limit bytes; false when it does
// not fit the destination.
bool copy_stored_name(char* dst, size_t capacity, const char* src, size_t limit) {
    // Stops at the first NUL or at limit, since stored names are NUL-padded and need not end in
    // one; n equal to capacity would leave no room for the terminator.
    size_t n = 0;
    while (n < limit && src[n]) ++n;
    if (n >= capacity) return false;
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return true;
}

// The entries of a directory that lie inside the file table.
uint32_t usable_entries(const Archive* a, const ArchiveDirRecord* dir) {
    const uint64_t size = archive_entry_size(a);
    if (dir->first_entry_offset > a->file_table_length) return 0;
    // Entries past the end of the file table are dropped: file_table_length 200,
    // first_entry_offset 80 and 44-byte entries give 120 / 44 = 2.
    const uint64_t fit = (a->file_table_length - dir->first_entry_offset) / size;
    return dir->entry_count < fit ? dir->entry_count : static_cast<uint32_t>(fit);
}

// '.' and '..' have no entry; they are reported as directories with every other field zero.
void fill_special(FoundFileInfo* info, const char* name) {
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->name, name);
    info->is_directory = 1;
}

}  // namespace

int split_dir_and_name(const char* path, const Archive* archive, char* name, char* dir) {
    const int cs = archive ? archive->char_set : kCharSetDefault;
    const char* p = path ? path : "";
    const char* last = nullptr;
    const char* end = p;
    for (; *end; ++end) {
        unsigned char c = static_cast<unsigned char>(*end);
        // The byte after a lead byte is skipped, since a trail byte may equal a separator; a lead
        // byte ending the string stops the scan.
        if (is_lead_byte(c, cs)) {
            if (end[1] == 0) break;
            ++end;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':') last = end;
    }
    // Everything after the last backslash, slash or colon is the name and everything before it the
    // directory: A\B\C.TXT gives A\B and C.TXT; without a separator the directory is empty.
    const char* name_start = last ? last + 1 : p;
    if (name) {
        size_t n = std::strlen(name_start);
        // Both parts are cut to kPathCapacity - 1 bytes.
        if (n >= static_cast<size_t>(kPathCapacity)) n = kPathCapacity - 1;
        std::memcpy(name, name_start, n);
        name[n] = 0;
    }
    if (dir) {
        size_t n = last ? static_cast<size_t>(last - p) : 0;
        if (n >= static_cast<size_t>(kPathCapacity)) n = kPathCapacity - 1;
        std::memcpy(dir, p, n);
        dir[n] = 0;
    }
    return 0;
}

// Gives 0 for a match and -1 otherwise, comparing bytes exactly, so callers pass upper-case names
// and patterns.
int match_wildcard(const char* name_text, const char* pattern_text, const Archive* archive) {
    const int cs = archive ? archive->char_set : kCharSetDefault;
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name_text);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern_text);
    for (;;) {
        if (*p == 0 && *n == 0) return 0;
        if (is_lead_byte(*p, cs) && p[1] != 0) {
            if (n[0] != p[0] || n[1] != p[1]) return -1;
            n += 2;
            p += 2;
        } else if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == 0) return 0;
            // The first occurrence of the next byte; later ones are not tried.
            const unsigned char c = *p;
            while (*n && *n != c) ++n;
            // For *.TXT against A.TXT, the star skips A, the '.' is taken here, and the loop then
            // matches TXT byte by byte.
            if (*n == 0) return -1;
            ++n;
            ++p;
        } else if (*p == '?') {
            if (*n == 0) return -1;
            ++n;
            ++p;
        } else {
            if (*p != *n) return -1;
            ++n;
            ++p;
        }
        // Once the pattern is spent the name must be too; a spent name with pattern left fails.
        if (*p == 0) return *n == 0 ? 0 : -1;
        if (*n == 0) return -1;
    }
}

int archive_find_next_match(ArchiveFindState* s, FoundFileInfo* info) {
    if (!s || !s->archive || !s->dir) return -1;
    Archive* a = s->archive;
    const ArchiveDirRecord* dir = s->dir;
    // Positions 0 and 1 are '.' and '..', the root offering only '.'; entry i sits at position i +
    // extra, so next_index counts both kinds.
    const int extra = dir->parent_offset == kRootParent ? 1 : 2;
    const int64_t positions = extra + static_cast<int64_t>(usable_entries(a, dir));
    if (s->next_index < 0 || s->next_index >= positions) return -1;
    int64_t pos = s->next_index;
    const ArchiveFileEntry* found = nullptr;
    const char* special = nullptr;
    char upper[1100];
    for (; pos < positions; ++pos) {
        if (pos < extra) {
            const char* n = pos == 0 ? "." : "..";
            if (match_wildcard(n, s->pattern, a) == 0) {
                special = n;
                break;
            }
            continue;
        }
        const ArchiveFileEntry* e = archive_dir_entry(a, dir, static_cast<uint32_t>(pos - extra));
        const ArchiveNameEntry* ne = e ? archive_name_at(a, e->name_offset) : nullptr;
        if (!ne) continue;
        if (!copy_stored_name(upper, sizeof upper, reinterpret_cast<const char*>(archive_upper_name(ne)),
                              4u * ne->length))
            continue;
        // Matching uses the upper-case copy of the name; the name reported is the kept one.
        if (match_wildcard(upper, s->pattern, a) == 0) {
            found = e;
            break;
        }
    }
    // next_index is left on the hit, not past it, so each caller adds 1 after a success; a run to
    // the end returns -1.
    s->next_index = static_cast<int>(pos);
    if (pos >= positions) return -1;
    if (info) {
        if (special) {
            fill_special(info, special);
        } else {
            std::memset(info, 0, sizeof *info);
            const ArchiveNameEntry* ne = archive_name_at(a, found->name_offset);
            // A stored name longer than the record's room is cut short.
            size_t limit = 4u * ne->length;
            if (limit >= sizeof info->name) limit = sizeof info->name - 1;
            copy_stored_name(info->name, sizeof info->name, archive_kept_name(ne), limit);
            info->is_directory = (found->attributes & kAttributeDirectory) ? 1 : 0;
            info->size_low = found->size;
            // Entry sizes are 32 bits, so size_high is 0.
            info->size_high = 0;
            filetime_to_local_date(found->creation_time, &info->created);
            filetime_to_local_date(found->write_time, &info->last_written);
        }
    }
    return 0;
}

ArchiveFindState* archive_find_first(Archive* a, const char* path, FoundFileInfo* info) {
    // (ArchiveFindState*)-1 is the failure value, the same -1 that routed_find_first tests its
    // search against.
    if (!a || !path || !a->current_dir) return reinterpret_cast<ArchiveFindState*>(-1);
    archive_wait_load(a);
    ArchiveFindState* s = static_cast<ArchiveFindState*>(kit_alloc(sizeof(ArchiveFindState)));
    if (!s) return reinterpret_cast<ArchiveFindState*>(-1);
    std::memset(s, 0, sizeof *s);
    s->archive = a;
    char name[kPathCapacity];
    char dir[kPathCapacity];
    split_dir_and_name(path, a, name, dir);
    kit_strupr(name);
    kit_strupr(dir);
    if (dir[0] == 0) {
        s->dir = a->current_dir;
    } else {
        // archive_change_dir moves current_dir; the record it reaches is kept for the search and
        // current_dir is put back, so a search leaves the archive's directory unchanged.
        const ArchiveDirRecord* noted = a->current_dir;
        int r = archive_change_dir(a, dir, 0, nullptr);
        s->dir = a->current_dir;
        a->current_dir = noted;
        if (r != 0) {
            kit_free(s);
            return reinterpret_cast<ArchiveFindState*>(-1);
        }
    }
    s->next_index = 0;
    std::memcpy(s->pattern, name, std::strlen(name) + 1);
    // A pattern that matches nothing frees the state and fails, so a returned search always holds
    // one result.
    if (archive_find_next_match(s, info) != 0) {
        kit_free(s);
        return reinterpret_cast<ArchiveFindState*>(-1);
    }
    s->next_index += 1;
    return s;
}

intptr_t routed_find_first(const char* pattern, FoundFileInfo* info) {
    if (!pattern) return -1;
    if (!g_archive_layer_ready) archive_layer_init();
    RoutedFindRecord* r = static_cast<RoutedFindRecord*>(kit_alloc(sizeof(RoutedFindRecord)));
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    // The lock covers finding the archive and starting the search in it; a path in no archive goes
    // to the plain layer as kind 0.
    lock_enter(g_archive_lock);
    char inner[kPathCapacity];
    if (find_archive_for_path(pattern, &r->cache_index, nullptr, inner) != 0) {
        r->kind = 0;
        r->search = plain_find_first(pattern, info);
    } else {
        r->kind = 1;
        ArchiveCacheEntry* e = g_archive_cache[r->cache_index];
        r->search = e ? reinterpret_cast<intptr_t>(archive_find_first(&e->archive, inner, info)) : -1;
        // A failed archive search gives back the cache slot the lookup returned, as
        // routed_find_close does for a finished search.
        if (r->search == -1) release_cached_archive(r->cache_index);
    }
    lock_leave(g_archive_lock);
    if (r->search == -1) {
        kit_free(r);
        return -1;
    }
    // The record's address is the handle passed to routed_find_next and routed_find_close.
    return reinterpret_cast<intptr_t>(r);
}

int routed_find_next(intptr_t find, FoundFileInfo* info) {
    // 0 and -1 are never valid handles.
    if (find == 0 || find == -1) return -1;
    RoutedFindRecord* r = reinterpret_cast<RoutedFindRecord*>(find);
    if (r->kind == 0) return plain_find_next(r->search, info);
    ArchiveFindState* s = reinterpret_cast<ArchiveFindState*>(r->search);
    if (archive_find_next_match(s, info) != 0) return -1;
    s->next_index += 1;
    return 0;
}

int routed_find_close(intptr_t find) {
    if (find == 0 || find == -1) return 0;
    RoutedFindRecord* r = reinterpret_cast<RoutedFindRecord*>(find);
    if (r->kind == 0) {
        plain_find_close(r->search);
    } else {
        // The archive search state is freed, then the cache slot is released under the lock.
        kit_free(reinterpret_cast<ArchiveFindState*>(r->search));
        lock_enter(g_archive_lock);
        release_cached_archive(r->cache_index);
        lock_leave(g_archive_lock);
    }
    kit_free(r);
    return 0;
}
