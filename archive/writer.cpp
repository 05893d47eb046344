// Writing archives: a match-finding packer for blocks and the builder that
// lays out header, tables and data and scrambles the result.
#include "archive/writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "archive/archive.h"
#include "archive/kit_util.h"

namespace {

// Little-endian stores into bytes the vector already holds; none of these grows it.
void put_u16(std::vector<unsigned char>& v, size_t at, uint32_t x) {
    v[at] = static_cast<unsigned char>(x);
    v[at + 1] = static_cast<unsigned char>(x >> 8);
}
void put_u32(std::vector<unsigned char>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}
void put_u64(std::vector<unsigned char>& v, size_t at, uint64_t x) {
    for (int i = 0; i < 8; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}

// ---- The packer -------------------------------------------------------------

constexpr uint32_t kMinMatch = 4;
// The largest length one code carries: 4, plus 31 from the code byte, plus 32 * 255 from the extra
// byte.
constexpr uint32_t kMaxMatch = 8195;
constexpr uint32_t kWindowBits = 20;  // back-references reach at most 1 MiB
// prev is a ring of this many slots indexed by position modulo the window, so older links get
// overwritten.
constexpr uint32_t kWindow = 1u << kWindowBits;
constexpr uint32_t kHashBits = 16;
// Bounds the candidates tried for each position, trading ratio for speed.
constexpr int kMaxChain = 48;

// Multiplicative hash of the next four bytes, keeping the top kHashBits bits; the caller must have
// four bytes left.
inline uint32_t hash4(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Bytes that a back-reference of this length and distance takes.
uint32_t match_cost(uint32_t length, uint32_t distance, uint32_t last_distance) {
    // Mirrors emit_match: escape and code byte, an extra length byte from length 36 up, and one to
    // three distance bytes unless the distance is the previous one plus one.
    uint32_t cost = 2 + ((length - 4) >= 32 ? 1 : 0);
    // The repeat form is refused where the code would be 255, as in emit_match.
    if (distance == last_distance + 1 && !((length - 4) % 32 == 31 && (length - 4) >= 32)) return cost;
    uint32_t field = distance - 1;
    return cost + (field <= 0xFF ? 1 : field <= 0xFFFF ? 2 : 3);
}

// Hash chains: head holds the newest position for each hash, and prev links a position to the
// previous one with the same hash; -1 marks an empty slot.
struct MatchFinder {
    const unsigned char* data;
    uint32_t size;
    std::vector<int32_t> head;
    std::vector<int32_t> prev;

    MatchFinder(const unsigned char* d, uint32_t n) : data(d), size(n), head(1u << kHashBits, -1), prev(kWindow, -1) {}

    void insert(uint32_t pos) {
        // The last three positions have no four bytes to hash and stay out of the chains.
        if (pos + 4 > size) return;
        uint32_t h = hash4(data + pos);
        prev[pos & (kWindow - 1)] = head[h];
        head[h] = static_cast<int32_t>(pos);
    }

    // Longest match for pos among earlier positions (before inserting pos).
    uint32_t find(uint32_t pos, uint32_t* distance) const {
        if (pos + kMinMatch > size) return 0;
        uint32_t best = 0;
        uint32_t limit = std::min(kMaxMatch, size - pos);
        int32_t cand = head[hash4(data + pos)];
        for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
            uint32_t c = static_cast<uint32_t>(cand);
            // A ring slot reused by a newer position can lead outside the window or forward; the
            // walk stops there.
            if (pos - c > kWindow - 1 || c >= pos) break;
            // A candidate can beat best only if it also matches at offset best, so this cheap test
            // skips most of them.
            if (data[c + best] == data[pos + best]) {
                // A match may run past pos into the bytes it copies; unpack_block handles that
                // overlap.
                uint32_t len = 0;
                while (len < limit && data[c + len] == data[pos + len]) ++len;
                if (len > best) {
                    best = len;
                    *distance = pos - c;
                    if (len == limit) break;
                }
            }
            int32_t next = prev[c & (kWindow - 1)];
            // Chains must run to strictly earlier positions; anything else is a stale ring link.
            if (next >= cand) break;
            cand = next;
        }
        return best >= kMinMatch ? best : 0;
    }
};

// A literal escape byte is written twice.
void emit_literal(std::vector<unsigned char>& out, unsigned char b, unsigned char escape) {
    out.push_back(b);
    if (b == escape) out.push_back(b);
}

// Writes the escape, the code byte, the optional high length byte and the distance bytes in the
// order unpack_block reads them, then records the distance for the next repeat form.
void emit_match(std::vector<unsigned char>& out, uint32_t length, uint32_t distance, uint32_t& last_distance,
                unsigned char escape) {
    uint32_t l = length - 4;
    uint32_t extra = l >= 32 ? 1 : 0;
    uint32_t form;
    uint32_t field = distance - 1;
    if (distance == last_distance + 1 && !((l & 31) == 31 && extra)) {
        form = 3;  // the code 255 cannot be written beside the escape
    } else {
        form = field <= 0xFF ? 0 : field <= 0xFFFF ? 1 : 2;
    }
    uint32_t code = ((l & 31) << 3) | (extra << 2) | form;
    out.push_back(escape);
    // Codes at or above the escape move up one; with escape 5, code 5 becomes 6 and code 4 stays
    // 4.
    out.push_back(static_cast<unsigned char>(code < escape ? code : code + 1));
    if (extra) out.push_back(static_cast<unsigned char>(l >> 5));
    if (form != 3)
        for (uint32_t i = 0; i <= form; ++i) out.push_back(static_cast<unsigned char>(field >> (8 * i)));
    last_distance = distance;
}

// Rejects empty, '.', '..', NUL, backslash and colon; the second byte of a double-byte character
// is skipped, so it may equal a backslash. A lead byte in last place is checked on its own.
bool name_is_valid(const std::string& name, int char_set) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == 0) return false;
        if (is_lead_byte(c, char_set) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == ':') return false;
    }
    return true;
}

// Only version 4 and up writes a code page into the header, so older versions use the default set.
int char_set_for(const ArchiveWriteOptions& o) {
    if (o.version < 4) return kCharSetDefault;
    switch (o.code_page) {
        case 932: return kCharSetShiftJis;
        case 949: return kCharSetHangul;
        case 950: return kCharSetBig5;
        case 936: return kCharSetGbk;
        default: return kCharSetDefault;
    }
}

struct Node {
    std::string name;  // kept case
    bool directory = false;
    const ArchiveSourceEntry* source = nullptr;
    // Keyed by upper-case name, so names that differ only in ASCII case collide, and children come
    // out in upper-case byte order.
    std::map<std::string, Node> children;  // by upper-case name
    // Byte offsets into the directory table and the name table, filled in during layout.
    uint32_t dir_offset = 0;
    uint32_t name_offset = 0;
};

// Upper-cases ASCII letters only, and leaves both bytes of a double-byte character as they are.
std::string upper_name(const std::string& s, int char_set) {
    std::string u = s;
    for (size_t i = 0; i < u.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(u[i]);
        if (is_lead_byte(c, char_set)) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') u[i] = static_cast<char>(c - 0x20);
    }
    return u;
}

// Counts 100-ns units since 1601-01-01; 1 s after 1970 gives kEpochDelta + 10,000,000. Times
// before 1970 clamp to kEpochDelta.
uint64_t to_filetime(const struct timespec& t) {
    // 100-ns units from 1601-01-01 to 1970-01-01.
    constexpr uint64_t kEpochDelta = 116444736000000000ull;
    if (t.tv_sec < 0) return kEpochDelta;
    return kEpochDelta + static_cast<uint64_t>(t.tv_sec) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

}  // namespace

// Packs in one greedy pass with one step of lazy matching and returns the header plus the stream,
// which unpack_block restores.
std::vector<unsigned char> pack_block(const unsigned char* data, uint32_t size) {
    // The escape is the rarest byte, so that literal escapes cost least.
    uint32_t counts[256] = {};
    for (uint32_t i = 0; i < size; ++i) ++counts[data[i]];
    // Ties go to the lowest byte value.
    unsigned char escape = 0;
    for (int b = 1; b < 256; ++b)
        if (counts[b] < counts[escape]) escape = static_cast<unsigned char>(b);

    // Room for the header, which is written once the sizes are known.
    std::vector<unsigned char> out(kPackedBlockHeaderSize);
    out.reserve(size / 2 + 64);
    MatchFinder finder(data, size);
    uint32_t last_distance = 0;
    uint32_t pos = 0;
    while (pos < size) {
        uint32_t distance = 0;
        uint32_t length = finder.find(pos, &distance);
        bool take = false;
        if (length) {
            uint32_t literal_cost = 0;
            // Escape bytes would cost two bytes each as literals.
            for (uint32_t i = 0; i < length; ++i) literal_cost += data[pos + i] == escape ? 2 : 1;
            take = match_cost(length, distance, last_distance) < literal_cost;
            // Matches of 64 or more are taken at once.
            if (take && length < 64 && pos + 1 < size) {
                // One step of lazy matching: a longer match at the next byte wins.
                finder.insert(pos);
                uint32_t d2 = 0;
                uint32_t l2 = finder.find(pos + 1, &d2);
                // A literal is spent only when the next match is at least two bytes longer; that
                // match is then emitted below without being priced again.
                if (l2 > length + 1) {
                    emit_literal(out, data[pos], escape);
                    ++pos;
                    length = l2;
                    distance = d2;
                } else {
                    emit_match(out, length, distance, last_distance, escape);
                    // pos is already in the chains.
                    for (uint32_t i = 1; i < length; ++i) finder.insert(pos + i);
                    pos += length;
                    continue;
                }
            }
        }
        if (take) {
            emit_match(out, length, distance, last_distance, escape);
            // Every covered position is hashed, so later matches can start inside this one.
            for (uint32_t i = 0; i < length; ++i) finder.insert(pos + i);
            pos += length;
        } else {
            emit_literal(out, data[pos], escape);
            finder.insert(pos);
            ++pos;
        }
    }
    put_u32(out, 0, size);
    // The packed size counts the header.
    put_u32(out, 4, static_cast<uint32_t>(out.size()));
    out[8] = escape;
    return out;
}

// Builds the whole image in memory: a tree of names, then the name, file and directory tables in
// breadth-first order, then the data area, then scrambling over all of it. Every failure comes
// before image is assigned, so on failure image is left untouched.
bool build_archive(const std::vector<ArchiveSourceEntry>& entries, const ArchiveWriteOptions& options,
                   std::vector<unsigned char>& image, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (options.version < 0 || options.version > kArchiveMaxVersion) return fail("version must be 0 to 4");
    const int char_set = char_set_for(options);

    // The tree of names.
    Node root;
    root.directory = true;
    // Each path is split at '/': every part but the last is a directory, and a trailing slash ends
    // the path at the part before it. Empty parts, from a leading or doubled slash, fail
    // name_is_valid.
    for (const ArchiveSourceEntry& e : entries) {
        Node* at = &root;
        size_t start = 0;
        const std::string& p = e.path;
        if (p.empty()) return fail("an entry has an empty path");
        while (true) {
            size_t slash = p.find('/', start);
            std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            bool last = slash == std::string::npos || slash + 1 == p.size();
            if (!name_is_valid(part, char_set)) return fail("bad path: " + p);
            if (part.size() > 1000) return fail("name too long: " + p);
            std::string key = upper_name(part, char_set);
            auto it = at->children.find(key);
            if (it == at->children.end()) {
                Node n;
                n.name = part;
                n.directory = !last || e.directory;
                it = at->children.emplace(key, std::move(n)).first;
            }
            Node& child = it->second;
            if (last) {
                // A file may appear only once; a directory may be named repeatedly, or implied by
                // a file path and named later.
                if (child.directory != e.directory || child.source) return fail("name used twice: " + p);
                if (!e.directory) child.source = &e;
                break;
            }
            if (!child.directory) return fail("a file is used as a directory: " + p);
            at = &child;
            start = slash + 1;
        }
    }

    // Directories in breadth-first order; each directory's entries follow each
    // other in the file table.
    const uint32_t entry_size = options.version < 2 ? kFileEntrySizeOld : kFileEntrySize;
    // dirs grows while it is walked, which gives breadth-first order with root at index 0 and
    // every parent before its children.
    std::vector<Node*> dirs{&root};
    for (size_t i = 0; i < dirs.size(); ++i)
        for (auto& kv : dirs[i]->children)
            if (kv.second.directory) dirs.push_back(&kv.second);
    for (size_t i = 0; i < dirs.size(); ++i) dirs[i]->dir_offset = static_cast<uint32_t>(i * kDirRecordSize);

    // Name table.
    std::vector<unsigned char> names;
    for (Node* d : dirs) {
        for (auto& kv : d->children) {
            Node& n = kv.second;
            const std::string& upper = kv.first;
            // units is the number of 4-byte groups that hold the name and at least one NUL: 3
            // bytes take 1, 4 bytes take 2. Each record holds a count, a 16-bit byte sum of the
            // upper-case name, the upper-case name and the kept-case name, each name padded to 4 *
            // units bytes by the zero fill.
            uint32_t units = static_cast<uint32_t>(n.name.size() + 4) / 4;
            n.name_offset = static_cast<uint32_t>(names.size());
            size_t at = names.size();
            names.resize(at + 4 + 8 * units, 0);
            uint32_t sum = 0;
            for (unsigned char c : upper) sum += c;
            put_u16(names, at, units);
            put_u16(names, at + 2, sum & 0xFFFF);
            std::memcpy(&names[at + 4], upper.data(), upper.size());
            std::memcpy(&names[at + 4 + 4 * units], n.name.data(), n.name.size());
        }
    }

    // File and directory tables, and the data area.
    size_t entry_total = 0;
    for (Node* d : dirs) entry_total += d->children.size();
    std::vector<unsigned char> files(entry_total * entry_size, 0);
    std::vector<unsigned char> dir_table(dirs.size() * kDirRecordSize, 0);
    std::vector<unsigned char> data;
    // File entries appear in the same order as names: by directory in breadth-first order, then by
    // upper-case name.
    size_t fi = 0;
    for (size_t di = 0; di < dirs.size(); ++di) {
        Node* d = dirs[di];
        size_t rec = di * kDirRecordSize;
        put_u32(dir_table, rec + 0, 0);
        // Each directory record holds its entry count at +8 and the file-table offset of its first
        // entry at +12.
        put_u32(dir_table, rec + 8, static_cast<uint32_t>(d->children.size()));
        put_u32(dir_table, rec + 12, static_cast<uint32_t>(fi * entry_size));
        if (di == 0) put_u32(dir_table, rec + 4, kRootParent);
        for (auto& kv : d->children) {
            Node& n = kv.second;
            size_t at = fi * entry_size;
            put_u32(files, at + 0, n.name_offset);
            uint64_t wt = n.source ? n.source->write_time : 0;
            // Directories have no source and get zero times; a file without a creation time gets
            // its write time.
            uint64_t ct = n.source && n.source->creation_time ? n.source->creation_time : wt;
            put_u64(files, at + 8, ct);
            put_u64(files, at + 16, wt);
            put_u64(files, at + 24, wt);
            if (n.directory) {
                put_u32(files, at + 4, kAttributeDirectory);
                put_u32(files, at + 32, n.dir_offset);
                put_u32(files, at + 36, 0);
                if (entry_size == kFileEntrySize) put_u32(files, at + 40, kStoredFileMark);
                // The child's parent link is written now, while its parent is laid out.
                put_u32(dir_table, n.dir_offset + 4, d->dir_offset);
                put_u32(dir_table, n.dir_offset + 0, static_cast<uint32_t>(at));
            } else {
                const std::vector<unsigned char>& bytes = n.source->data;
                // Files larger than 0x7FFFFFFF bytes are refused.
                if (bytes.size() > 0x7FFFFFFFu) return fail("file too large: " + n.name);
                put_u32(files, at + 4, 0x20);  // archive attribute
                // Data offsets count from the start of the data area.
                put_u32(files, at + 32, static_cast<uint32_t>(data.size()));
                put_u32(files, at + 36, static_cast<uint32_t>(bytes.size()));
                uint32_t packed_size = kStoredFileMark;
                // Only the larger entry size of version 2 and up has room for a packed size.
                if (options.version >= 2 && options.pack && !bytes.empty()) {
                    // The block is kept when it saves more than a sixteenth: for 1600 bytes it
                    // must be under 1500 bytes.
                    std::vector<unsigned char> block = pack_block(bytes.data(), static_cast<uint32_t>(bytes.size()));
                    // Packing pays only where it saves a good part: unpacking
                    // costs more than reading what it saves.
                    if (options.pack_always || block.size() + bytes.size() / 16 < bytes.size()) {
                        packed_size = static_cast<uint32_t>(block.size());
                        data.insert(data.end(), block.begin(), block.end());
                    }
                }
                // kStoredFileMark in the packed-size field marks a file stored as is.
                if (packed_size == kStoredFileMark) data.insert(data.end(), bytes.begin(), bytes.end());
                if (entry_size == kFileEntrySize) put_u32(files, at + 40, packed_size);
            }
            ++fi;
        }
    }

    // Header, table block, data area.
    const uint32_t header_size = options.version >= 4 ? kArchiveHeaderSizeV4 : kArchiveHeaderSizeOld;
    // The sizes are summed in 64 bits, so the 4 GiB check below cannot wrap.
    const uint64_t table_size = names.size() + files.size() + dir_table.size();
    const uint64_t total = header_size + table_size + data.size();
    if (total > 0xFFFFFFFFull) return fail("the archive would exceed 4 GiB");
    image.assign(header_size, 0);
    // The header records the size of the table block, where the data area starts, the table
    // block's offset, and where the file and directory tables begin inside the table block.
    put_u16(image, 0, kArchiveMagic);
    put_u16(image, 2, static_cast<uint32_t>(options.version));
    put_u32(image, 4, static_cast<uint32_t>(table_size));
    put_u32(image, 8, static_cast<uint32_t>(header_size + table_size));
    put_u32(image, 12, header_size);
    put_u32(image, 16, static_cast<uint32_t>(names.size()));
    put_u32(image, 20, static_cast<uint32_t>(names.size() + files.size()));
    if (options.version >= 4) put_u32(image, 24, options.code_page);
    image.insert(image.end(), names.begin(), names.end());
    image.insert(image.end(), files.begin(), files.end());
    image.insert(image.end(), dir_table.begin(), dir_table.end());
    image.insert(image.end(), data.begin(), data.end());

    // Either the fixed second key or one made from key_string scrambles the image in place over
    // its full length.
    ArchiveKey key;
    if (options.second_key) {
        std::memcpy(key.bytes, kSecondArchiveKey, kArchiveKeyLength);
    } else {
        make_archive_key(options.key_string, &key);
    }
    apply_archive_key(static_cast<uint32_t>(image.size()), image.data(), 0, &key);
    return true;
}

// Walks root depth-first with an explicit stack and appends one entry per regular file; each name
// must convert to its kit form or the walk fails. stat follows links, anything that is neither a
// regular file nor a directory is skipped, and root itself gets no entry. On failure, entries
// keeps what was already appended.
bool collect_directory(const std::string& root, std::vector<ArchiveSourceEntry>& entries, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    std::vector<std::pair<std::string, std::string>> pending{{root, std::string()}};  // os path, archive path
    while (!pending.empty()) {
        // A copy, taken before pop_back destroys the element.
        auto [dir_path, rel] = pending.back();
        pending.pop_back();
        DIR* dir = opendir(dir_path.c_str());
        if (!dir) return fail("cannot read directory " + dir_path);
        std::vector<std::string> names;
        while (dirent* de = readdir(dir)) {
            std::string n = de->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
        // Sorting makes the order of appended entries repeatable.
        std::sort(names.begin(), names.end());
        bool any = false;
        for (const std::string& n : names) {
            std::string os_path = dir_path + "/" + n;
            struct stat st;
            if (stat(os_path.c_str(), &st) != 0) return fail("cannot stat " + os_path);
            std::string kit_name;
            if (!os_name_to_kit(n.c_str(), kit_name)) return fail("name has no Shift-JIS form: " + os_path);
            std::string archive_path = rel.empty() ? kit_name : rel + "/" + kit_name;
            if (S_ISDIR(st.st_mode)) {
                pending.emplace_back(os_path, archive_path);
                // A subdirectory counts as content, so its parent gets no entry of its own.
                any = true;
                continue;
            }
            if (!S_ISREG(st.st_mode)) continue;
            ArchiveSourceEntry e;
            e.path = archive_path;
            e.write_time = to_filetime(st.st_mtim);
            FILE* fp = std::fopen(os_path.c_str(), "rb");
            if (!fp) return fail("cannot open " + os_path);
            // The size comes from stat; a file that shrinks before the read makes got fall short,
            // and the walk fails.
            e.data.resize(static_cast<size_t>(st.st_size));
            size_t got = e.data.empty() ? 0 : std::fread(e.data.data(), 1, e.data.size(), fp);
            std::fclose(fp);
            if (got != e.data.size()) return fail("cannot read " + os_path);
            entries.push_back(std::move(e));
            any = true;
        }
        if (!any && !rel.empty()) {
            ArchiveSourceEntry e;
            e.path = rel;
            e.directory = true;
            entries.push_back(std::move(e));
        }
    }
    return true;
}

// Writes to path.tmp and renames it over path, so path changes only after a full write, flush and
// close; on failure the temporary file is removed.
bool write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    std::string tmp = path + ".tmp";
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) {
        if (error) *error = "cannot create " + tmp;
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // Flush and close run even after a failed write, because each call is evaluated before ok.
    ok = std::fflush(fp) == 0 && ok;
    ok = std::fclose(fp) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        if (error) *error = "cannot write " + path;
    }
    return ok;
}

// Lists every entry depth-first: a directory as its path with '/', followed by its contents, and a
// file with its size and, when packed, its packed size.
void list_archive(Archive* a, std::vector<std::string>& lines) {
    if (!a) return;
    archive_wait_load(a);
    struct Level {
        const ArchiveDirRecord* dir;
        std::string prefix;
        uint32_t next;
    };
    std::vector<Level> stack;
    // Marks directory records by their offset in the table, so no record is entered twice even if
    // several entries point at it.
    std::vector<bool> listed(static_cast<size_t>(a->dir_table_length) + 1, false);  // by record offset
    auto enter = [&](const ArchiveDirRecord* dir, const std::string& prefix) {
        if (!dir) return;
        const size_t at = static_cast<size_t>(reinterpret_cast<const unsigned char*>(dir) - a->dir_table);
        if (listed[at]) return;
        listed[at] = true;
        stack.push_back({dir, prefix, 0});
    };
    enter(archive_root(a), std::string());
    while (!stack.empty()) {
        // A null entry ends the current directory.
        const ArchiveFileEntry* e = archive_dir_entry(a, stack.back().dir, stack.back().next);
        if (!e) {
            stack.pop_back();
            continue;
        }
        // The counter advances before a child level is pushed, so this level resumes after the
        // child.
        stack.back().next += 1;
        const ArchiveNameEntry* n = archive_name_at(a, e->name_offset);
        std::string name = "?";
        if (n) {
            const char* kept = archive_kept_name(n);
            // The kept-name field is 4 * length bytes long, so strnlen stays inside it even
            // without a NUL.
            name.assign(kept, strnlen(kept, 4u * n->length));
        }
        const std::string path = stack.back().prefix + name;
        char sizes[64];
        if (e->attributes & kAttributeDirectory) {
            lines.push_back(path + "/");
            enter(archive_dir_at(a, e->data_offset), path + "/");
        } else if (archive_entry_is_packed(a, e)) {
            std::snprintf(sizes, sizeof sizes, "  %u bytes, packed to %u", e->size, e->packed_size);
            lines.push_back(path + sizes);
        } else {
            std::snprintf(sizes, sizeof sizes, "  %u bytes", e->size);
            lines.push_back(path + sizes);
        }
    }
}
