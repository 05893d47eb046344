// Finding files and directories of an opened archive by their path inside it.
// Lookups are blind to the case of a-z and exact for every other byte.
#include <cstring>

#include "archive/archive.h"
#include "archive/kit_util.h"

namespace {

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// Walks a directory path of several components. last_failed tells, on -1,
// whether the component that failed was the path's last one.
int walk_components(Archive* a, const char* p, int restore, SearchName* out, bool* last_failed) {
    // Kept so that a failed walk with restore set goes back to where it began. With restore 0, the
    // walk stays in the last directory it reached.
    const ArchiveDirRecord* start = a->current_dir;
    const char* q = p;
    SearchName sn;
    for (;;) {
        int n = 0;
        make_search_name(q, &sn, a, &n);
        q += n;
        // The last component is the one before the terminator or before a single trailing
        // separator.
        const bool is_last = *q == 0 || (is_separator(*q) && q[1] == 0);
        // An empty component, from a leading separator or from two separators in a row, returns to
        // the archive root.
        if (n == 0 && is_separator(*q)) {
            a->current_dir = archive_root(a);
        } else if (archive_enter_dir(a, &sn) != 0) {
            if (restore) a->current_dir = start;
            if (out) *out = sn;
            // archive_find_file relies on this: when only the last component fails, the walk has
            // stopped in its parent directory and out holds the file's name.
            if (last_failed) *last_failed = is_last;
            return -1;
        }
        if (is_last) {
            if (out) *out = sn;
            return 0;
        }
        ++q;  // over the separator
    }
}

bool has_separator(const char* p) { return kit_strchr(p, '\\') != nullptr || kit_strchr(p, '/') != nullptr; }

}  // namespace

// Single bytes are upper-cased and double-byte characters copied as they are. The sum is kept in
// 16 bits and the length in 4-byte words, padding included. "abc" gives "ABC\0" with length 1;
// "ABCD" gets a whole zero word after it, length 2. byte_length counts the bytes even of an
// overlong component.
int make_search_name(const char* s, SearchName* out, const Archive* archive, int* byte_length) {
    const int cs = archive ? archive->char_set : kCharSetDefault;
    uint32_t n = 0;        // bytes of the component
    uint32_t stored = 0;   // bytes that fit into the name
    uint32_t sum = 0;
    constexpr uint32_t kRoom = sizeof out->name - 4;  // room for the padding
    while (s && s[n] != 0 && !is_separator(s[n])) {
        unsigned char c = static_cast<unsigned char>(s[n]);
        uint32_t width = 1;
        if (is_lead_byte(c, cs) && s[n + 1] != 0) width = 2;
        for (uint32_t i = 0; i < width; ++i) {
            unsigned char b = static_cast<unsigned char>(s[n + i]);
            if (width == 1 && b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 0x20);
            sum += b;
            if (stored < kRoom) out->name[stored] = b;
            ++stored;
        }
        n += width;
    }
    if (byte_length) *byte_length = static_cast<int>(n);
    if (stored > kRoom) {
        // Longer than any stored name can be: a key that matches nothing.
        std::memset(out->name, 0, sizeof out->name);
        out->length = 0;
        out->sum = 0;
        return 0;
    }
    uint32_t pad = 4 - (stored % 4);
    std::memset(out->name + stored, 0, pad);
    out->length = static_cast<uint16_t>((stored + 4) / 4);
    out->sum = static_cast<uint16_t>(sum);
    return 0;
}

// Compares the cheap length and sum first, then all 4 * length bytes, padding included, against
// the entry's stored upper-case name.
bool search_name_matches(const Archive* a, const ArchiveNameEntry* entry, const SearchName* name) {
    if (!entry || name->length == 0) return false;
    if (entry->length != name->length || entry->sum != name->sum) return false;
    return std::memcmp(archive_upper_name(entry), name->name, 4u * name->length) == 0;
}

// Scans only the current directory's entries and skips files. The first directory with a matching
// name and a readable record becomes current. On failure current_dir is left as it was.
int archive_enter_dir(Archive* a, const SearchName* name) {
    if (!a || !name) return -1;
    archive_wait_load(a);
    const ArchiveDirRecord* dir = a->current_dir;
    if (!dir) return -1;
    for (uint32_t i = 0; i < dir->entry_count; ++i) {
        const ArchiveFileEntry* e = archive_dir_entry(a, dir, i);
        if (!e) break;  // the rest lies outside the file table
        if (!(e->attributes & kAttributeDirectory)) continue;
        if (!search_name_matches(a, archive_name_at(a, e->name_offset), name)) continue;
        const ArchiveDirRecord* d = archive_dir_at(a, e->data_offset);
        if (!d) continue;
        a->current_dir = d;
        return 0;
    }
    return -1;
}

// ".", a lone separator and ".." are special only as the whole path. Inside a longer path, each
// component is looked up as a name.
int archive_change_dir(Archive* a, const char* p, int restore, SearchName* last) {
    if (!a || !p || !a->current_dir) return -1;
    archive_wait_load(a);
    if (kit_strcmp(p, ".") == 0) return 0;
    if (kit_strcmp(p, "\\") == 0 || kit_strcmp(p, "/") == 0) {
        a->current_dir = archive_root(a);
        return 0;
    }
    if (kit_strcmp(p, "..") == 0) {
        if (a->current_dir->parent_offset == kRootParent) return -1;
        const ArchiveDirRecord* parent = archive_dir_at(a, a->current_dir->parent_offset);
        if (!parent) return -1;
        a->current_dir = parent;
        return 0;
    }
    if (!has_separator(p)) {
        SearchName sn;
        make_search_name(p, &sn, a, nullptr);
        int r = archive_enter_dir(a, &sn);
        if (last) *last = sn;
        return r;
    }
    return walk_components(a, p, restore, last, nullptr);
}

const ArchiveFileEntry* archive_find_file(const char* p, Archive* a) {
    if (!a || !p || !a->current_dir) return nullptr;
    archive_wait_load(a);
    const ArchiveDirRecord* start = a->current_dir;
    const ArchiveFileEntry* found = nullptr;
    SearchName sn;
    bool look = true;
    if (!has_separator(p)) {
        make_search_name(p, &sn, a, nullptr);
    } else {
        bool last_failed = false;
        // A path that resolves to a directory, or fails before its last component, names no file.
        // Only a failed last component is searched for among the files where the walk stopped:
        // "DATA\IMG\A.BMP" searches IMG for A.BMP.
        if (walk_components(a, p, 0, &sn, &last_failed) == 0 || !last_failed) look = false;
    }
    if (look) {
        const ArchiveDirRecord* dir = a->current_dir;
        for (uint32_t i = 0; dir && i < dir->entry_count; ++i) {
            const ArchiveFileEntry* e = archive_dir_entry(a, dir, i);
            if (!e) break;
            if (e->attributes & kAttributeDirectory) continue;
            if (search_name_matches(a, archive_name_at(a, e->name_offset), &sn)) {
                found = e;
                break;
            }
        }
    }
    // Every lookup, found or not, leaves the current directory where it was.
    a->current_dir = start;
    return found;
}
