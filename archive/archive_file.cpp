// Opening and closing archives in their three modes: the file kept open with
// only its tables in memory, the file read whole, and a caller's image.
#include <cstring>

#include "archive/archive.h"
#include "archive/kit_util.h"
#include "archive/plain.h"

namespace {

// Code pages other than these four, 0 included, give kCharSetDefault.
int char_set_for_code_page(uint32_t code_page) {
    switch (code_page) {
        case 932: return kCharSetShiftJis;
        case 949: return kCharSetHangul;
        case 950: return kCharSetBig5;
        case 936: return kCharSetGbk;
        default: return kCharSetDefault;
    }
}

uint16_t magic_of(const unsigned char* first8) { return static_cast<uint16_t>(first8[0] | (first8[1] << 8)); }

// Decodes the header from a stream at any position. On success the key that
// decoded the magic is the archive's key.
int decode_header_from_stream(Archive* a, StreamHandle s, const char* key_string) {
    make_archive_key(key_string, &a->key);
    unsigned char head[kArchiveHeaderSizeV4];
    // Both tries seek back to 0 because unscrambling depends on each byte's file offset; 8 bytes
    // are enough for the magic and the version.
    if (plain_seek(s, 0, 0) != 0 || read_and_unscramble(s, head, 8, &a->key) != 0) return -1;
    if (magic_of(head) != kArchiveMagic) {
        // The caller's key did not yield the magic, so the built-in second key is tried; a second
        // failure means the file is no archive.
        std::memcpy(a->key.bytes, kSecondArchiveKey, kArchiveKeyLength);
        if (plain_seek(s, 0, 0) != 0 || read_and_unscramble(s, head, 8, &a->key) != 0) return -1;
        if (magic_of(head) != kArchiveMagic) return -1;
    }
    uint16_t version = static_cast<uint16_t>(head[2] | (head[3] << 8));
    if (version > kArchiveMaxVersion) return -1;
    // Old headers are 24 bytes, so 16 more follow the first 8; version 4 has 28, the last four
    // being the code page.
    uint32_t rest = (version >= 4 ? kArchiveHeaderSizeV4 : kArchiveHeaderSizeOld) - 8;
    if (read_and_unscramble(s, head + 8, rest, &a->key) != 0) return -1;
    // Below version 4 those four bytes were never read; zeroing them makes code_page 0.
    if (version < 4) std::memset(head + 24, 0, 4);
    std::memcpy(&a->header, head, sizeof a->header);
    a->char_set = version >= 4 ? char_set_for_code_page(a->header.code_page) : kCharSetDefault;
    return 0;
}

// Checks the header's table block against the archive's length and sets the
// table pointers (table_block must be set).
int set_tables(Archive* a) {
    const ArchiveHeader& h = a->header;
    // Sums in 64 bits keep a table_offset near 0xFFFFFFFF from wrapping past the check. The root
    // record must fit whole: table_size 100 allows dir_table_offset up to 84.
    if (static_cast<uint64_t>(h.table_offset) + h.table_size > a->file_length) return -1;
    if (h.file_table_offset > h.table_size) return -1;
    if (static_cast<uint64_t>(h.dir_table_offset) + kDirRecordSize > h.table_size) return -1;
    a->name_table = a->table_block;
    a->file_table = a->table_block + h.file_table_offset;
    a->dir_table = a->table_block + h.dir_table_offset;
    // Lengths run to the block's end, e.g. table_size 100 and file_table_offset 40 give 60; the
    // lookups bound every record by them.
    a->file_table_length = h.table_size - h.file_table_offset;
    a->dir_table_length = h.table_size - h.dir_table_offset;
    a->current_dir = reinterpret_cast<const ArchiveDirRecord*>(a->dir_table);
    return 0;
}

// The length of a stream's file, leaving it at offset 0; -1 when unknown.
int64_t stream_length(StreamHandle s) {
    // The tell at the end gives the length; seeking back to 0 leaves the stream ready for the
    // header.
    if (plain_seek(s, 0, 2) != 0) return -1;
    int end = plain_tell(s);
    if (plain_seek(s, 0, 0) != 0 || end < 0) return -1;
    return end;
}

int copy_path(Archive* a, const char* path) {
    size_t n = std::strlen(path);
    // A path too long for the record is refused, not cut, since entry streams reopen the archive
    // by this path.
    if (n >= sizeof a->path) return -1;
    std::memcpy(a->path, path, n + 1);
    return 0;
}

// Reads the table block through a stream into an own allocation.
int read_table_block(Archive* a, StreamHandle s) {
    // The block must lie inside the file before anything is allocated for it.
    if (static_cast<uint64_t>(a->header.table_offset) + a->header.table_size > a->file_length) return -1;
    a->table_block = static_cast<unsigned char*>(kit_alloc(a->header.table_size));
    if (!a->table_block) return -1;
    if (plain_seek(s, static_cast<int>(a->header.table_offset), 0) != 0) return -1;
    if (read_and_unscramble(s, a->table_block, a->header.table_size, &a->key) != 0) return -1;
    return set_tables(a);
}

bool is_open(const Archive* a) { return a->file != 0 || a->image != nullptr; }

}  // namespace

int read_and_unscramble(StreamHandle stream, void* buffer, uint32_t n, const ArchiveKey* key) {
    if (n == 0) return 0;
    // The position is taken first because each byte is unscrambled by its file offset; the wait
    // below makes sure the buffer is filled before the key is applied.
    int p = plain_tell(stream);
    if (p < 0) return -1;
    unsigned got = plain_read(buffer, n, 1, stream);
    while (plain_idle_check(stream) == 0) kit_sleep_ms(1);
    if (got != 1) return -1;
    apply_archive_key(n, buffer, static_cast<uint32_t>(p), key);
    return 0;
}

int archive_reset(Archive* archive) {
    if (archive) std::memset(archive, 0, sizeof *archive);
    return 0;
}

int archive_open_file(Archive* a, const char* path, const char* key_string) {
    // An archive that is already open must be closed first.
    if (!a || !path || is_open(a)) return -1;
    std::memset(&a->header, 0, sizeof a->header);
    if (std::strlen(path) >= sizeof a->path) return -1;
    StreamHandle s = plain_open(path, 0, 1, 0);
    if (!s) return -1;
    a->file = s;
    copy_path(a, path);
    int64_t length = stream_length(s);
    // file_length is 32 bits, so files of 4 GiB or more are refused.
    if (length < 0 || length > 0xFFFFFFFFll || decode_header_from_stream(a, s, key_string) != 0) goto fail;
    a->file_length = static_cast<uint32_t>(length);
    if (read_table_block(a, s) != 0) goto fail;
    a->in_memory = 0;
    a->caller_image = 0;
    return 0;
fail:
    plain_close(a->file);
    kit_free(a->table_block);
    archive_reset(a);
    return -1;
}

int archive_open_whole(Archive* a, const char* path, const char* key_string, int background) {
    if (!a || !path || is_open(a)) return -1;
    std::memset(&a->header, 0, sizeof a->header);
    if (std::strlen(path) >= sizeof a->path) return -1;
    StreamHandle s = plain_open(path, 0, 1, 0);
    if (!s) return -1;
    a->load_stream = s;
    copy_path(a, path);
    int64_t length = stream_length(s);
    if (length < 0 || length > 0x7FFFFFFFll) goto fail;
    a->image_length = a->file_length = static_cast<uint32_t>(length);
    a->image = static_cast<unsigned char*>(kit_alloc(a->image_length));
    if (!a->image) goto fail;
    // The header and tables are read and unscrambled at once, before the bulk read of the whole
    // file below.
    if (decode_header_from_stream(a, s, key_string) != 0 || read_table_block(a, s) != 0) goto fail;
    if (plain_seek(s, 0, 0) != 0) goto fail;
    // The image arrives still scrambled; archive_poll_load unscrambles it once the stream is idle,
    // so it must not be used while load_pending is set.
    if (a->image_length && plain_read(a->image, a->image_length, 1, s) != 1) goto fail;
    a->load_pending = 1;
    a->in_memory = 1;
    a->caller_image = 0;
    if (!background) {
        while (archive_poll_load(a) == 0) kit_sleep_ms(0);
    }
    return 0;
fail:
    plain_close(a->load_stream);
    kit_free(a->image);
    kit_free(a->table_block);
    archive_reset(a);
    return -1;
}

int archive_poll_load(Archive* a) {
    // 1 when nothing is pending or the load has just finished, 0 while the stream is still busy.
    if (!a || !a->load_pending) return 1;
    if (plain_idle_check(a->load_stream) == 0) return 0;
    plain_close(a->load_stream);
    a->load_stream = 0;
    apply_archive_key(a->image_length, a->image, 0, &a->key);
    a->load_pending = 0;
    return 1;
}

void archive_wait_load(Archive* a) {
    if (!a) return;
    while (a->load_pending && archive_poll_load(a) == 0) kit_sleep_ms(0);
}

// The caller's image is unscrambled in place and used until archive_close scrambles it again; with
// no path set, no entry stream can be opened over it.
int archive_open_memory(Archive* a, void* image, uint32_t length, const char* key_string) {
    if (!a || !image || is_open(a)) return -1;
    unsigned char* img = static_cast<unsigned char*>(image);
    if (length < kArchiveHeaderSizeOld) return -1;
    make_archive_key(key_string, &a->key);
    std::memset(&a->header, 0, sizeof a->header);
    unsigned char first[8];
    std::memcpy(first, img, 8);
    // Only a copy of the first 8 bytes is unscrambled for each key, so a failed try leaves the
    // image untouched.
    apply_archive_key(8, first, 0, &a->key);
    if (magic_of(first) != kArchiveMagic) {
        std::memcpy(a->key.bytes, kSecondArchiveKey, kArchiveKeyLength);
        std::memcpy(first, img, 8);
        apply_archive_key(8, first, 0, &a->key);
        if (magic_of(first) != kArchiveMagic) {
            archive_reset(a);
            return -1;
        }
    }
    apply_archive_key(length, img, 0, &a->key);
    a->image = img;
    a->image_length = a->file_length = length;
    std::memcpy(&a->header, img, kArchiveHeaderSizeOld);
    bool ok = a->header.version <= kArchiveMaxVersion;
    if (ok && a->header.version >= 4) {
        ok = length >= kArchiveHeaderSizeV4;
        if (ok) std::memcpy(&a->header.code_page, img + 24, 4);
    }
    if (ok) {
        if (a->header.version < 4) a->header.code_page = 0;
        a->char_set = char_set_for_code_page(a->header.code_page);
        if (a->header.version < 4) a->char_set = kCharSetDefault;
        // The table block is used in place inside the image, so it must lie within length.
        ok = static_cast<uint64_t>(a->header.table_offset) + a->header.table_size <= length;
        if (ok) {
            a->table_block = img + a->header.table_offset;
            ok = set_tables(a) == 0;
        }
    }
    if (!ok) {
        // Give the caller's block back as it came.
        ArchiveKey key = a->key;
        // Applying the key again over the image restores the caller's scrambled bytes.
        apply_archive_key(length, img, 0, &key);
        archive_reset(a);
        return -1;
    }
    a->in_memory = 1;
    a->caller_image = 1;
    return 0;
}

int archive_close(Archive* a) {
    if (!a || !is_open(a)) return 0;
    // A pending whole-file load is finished first, so the read is done before the image is freed
    // or scrambled again.
    archive_wait_load(a);
    if (a->in_memory && a->caller_image) {
        apply_archive_key(a->image_length, a->image, 0, &a->key);
    } else if (a->in_memory) {
        kit_free(a->image);
        kit_free(a->table_block);
    } else {
        plain_close(a->file);
        kit_free(a->table_block);
    }
    archive_reset(a);
    return 0;
}

int archive_close_reset(Archive* a) {
    // archive_close leaves a record that is not open as it is, so the reset here zeroes it either
    // way.
    archive_close(a);
    return archive_reset(a);
}

unsigned char* archive_image(Archive* a) {
    if (!a) return nullptr;
    archive_wait_load(a);
    return a->in_memory ? a->image : nullptr;
}

// ---- Bounded views of the tables -------------------------------------------------

uint32_t archive_entry_size(const Archive* a) { return a->header.version < 2 ? kFileEntrySizeOld : kFileEntrySize; }

const ArchiveDirRecord* archive_dir_at(const Archive* a, uint32_t offset) {
    // 64 bits make an offset such as 0xFFFFFFF8 fail the check instead of wrapping to a small sum.
    if (!a->dir_table || static_cast<uint64_t>(offset) + kDirRecordSize > a->dir_table_length) return nullptr;
    return reinterpret_cast<const ArchiveDirRecord*>(a->dir_table + offset);
}

const ArchiveDirRecord* archive_root(const Archive* a) { return archive_dir_at(a, 0); }

const ArchiveFileEntry* archive_dir_entry(const Archive* a, const ArchiveDirRecord* dir, uint32_t index) {
    if (!dir || index >= dir->entry_count) return nullptr;
    const uint64_t size = archive_entry_size(a);
    // Entries lie back to back from first_entry_offset: in version 1 (40 bytes), offset 80 and
    // index 2 give 160, accepted only if 200 bytes fit in the file table.
    const uint64_t at = static_cast<uint64_t>(dir->first_entry_offset) + size * index;
    if (at + size > a->file_table_length) return nullptr;
    return reinterpret_cast<const ArchiveFileEntry*>(a->file_table + at);
}

const ArchiveNameEntry* archive_name_at(const Archive* a, uint32_t offset) {
    const uint64_t table = a->header.table_size;
    // Names live from the block's start, so table_size bounds them; the 4-byte head must fit
    // before length is read, then both copies of 4 * length bytes.
    if (!a->name_table || static_cast<uint64_t>(offset) + 4 > table) return nullptr;
    const ArchiveNameEntry* n = reinterpret_cast<const ArchiveNameEntry*>(a->name_table + offset);
    if (static_cast<uint64_t>(offset) + 4 + 8ull * n->length > table) return nullptr;
    return n;
}

bool archive_entry_is_packed(const Archive* a, const ArchiveFileEntry* e) {
    // Entries below version 2 are 40 bytes with no packed_size, so the version test must come
    // first.
    return a->header.version >= 2 && e->packed_size != kStoredFileMark;
}
