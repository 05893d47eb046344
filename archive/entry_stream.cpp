// The stream over one archived file: a packed file is unpacked whole when the
// stream opens, a stored one is read on demand at its place in the archive.
#include <climits>
#include <cstring>

#include "archive/archive.h"
#include "archive/kit_util.h"
#include "archive/plain.h"

namespace {

// The most bytes one byte of tokens can stand for: a three-byte
// back-reference copies up to 8195 bytes.
constexpr uint64_t kMaxExpansion = 2732;

uint32_t data_start(const Archive* a, const ArchiveFileEntry* e) { return a->header.data_area_offset + e->data_offset; }

// Whether the entry's bytes (its packed block, or the stored file) lie inside
// the archive file or image.
bool entry_inside(const Archive* a, const ArchiveFileEntry* e) {
    const uint64_t start = static_cast<uint64_t>(a->header.data_area_offset) + e->data_offset;
    const uint64_t length = archive_entry_is_packed(a, e) ? e->packed_size : e->size;
    return start + length <= a->file_length;
}

// Checks that the entry's bytes lie inside the archive and that its sizes are
// ones this stream can serve.
bool entry_fits(const Archive* a, const ArchiveFileEntry* e) {
    if (e->size > static_cast<uint32_t>(INT_MAX)) return false;
    if (archive_entry_is_packed(a, e)) {
        if (e->packed_size < kPackedBlockHeaderSize) return false;
        if (static_cast<uint64_t>(e->size) > (e->packed_size - kPackedBlockHeaderSize) * kMaxExpansion) return false;
    }
    return entry_inside(a, e);
}

// Unpacks a block (already unscrambled) of a packed entry, whose sizes must
// be the entry's.
bool unpack_entry(const Archive* a, const ArchiveFileEntry* e, const unsigned char* block, unsigned char* out) {
    uint32_t unpacked_size, packed_size;
    std::memcpy(&unpacked_size, block, 4);
    std::memcpy(&packed_size, block + 4, 4);
    if (unpacked_size != e->size || packed_size != e->packed_size) return false;
    return unpack_block(block, e->packed_size, out, e->size) == static_cast<int>(e->size);
}

void finish_pending(ArchiveEntryStream* s) {
    while (s->async && s->async_state != 0 && entry_stream_poll(s) == 0) kit_sleep_ms(1);
}

}  // namespace

int archive_file_location(Archive* a, const char* path, uint32_t* offset, uint32_t* size) {
    if (!a) return -1;
    archive_wait_load(a);
    const ArchiveFileEntry* e = archive_find_file(path, a);
    // A place outside the archive is no place: the caller would read past it.
    if (!e || !entry_inside(a, e)) return -1;
    if (offset) *offset = data_start(a, e);
    if (size) *size = e->size;
    return 0;
}

int entry_stream_open(ArchiveEntryStream* s, Archive* a, const char* path, int async) {
    if (!s || !a || !path) return -1;
    archive_wait_load(a);
    const ArchiveFileEntry* e = archive_find_file(path, a);
    if (!e || !entry_fits(a, e)) return -1;
    if (a->path[0] == 0) return -1;  // a caller's image has no file to read from
    std::memset(s, 0, sizeof *s);
    s->file = plain_open(a->path, 0, 1, 0);
    if (!s->file) return -1;
    s->archive = a;
    s->entry = e;
    s->async = async ? 1 : 0;
    if (!archive_entry_is_packed(a, e)) return 0;

    s->unpacked = static_cast<unsigned char*>(kit_alloc(e->size));
    if (!s->unpacked) goto fail;
    if (a->in_memory && a->image) {
        if (!unpack_entry(a, e, a->image + data_start(a, e), s->unpacked)) goto fail;
        return 0;
    }
    s->packed = static_cast<unsigned char*>(kit_alloc(e->packed_size));
    if (!s->packed) goto fail;
    s->read_offset = data_start(a, e);
    if (plain_seek(s->file, static_cast<int>(s->read_offset), 0) != 0) goto fail;
    if (s->async) {
        if (plain_read(s->packed, e->packed_size, 1, s->file) != 1) goto fail;
        s->async_state = 1;
        return 0;
    }
    if (read_and_unscramble(s->file, s->packed, e->packed_size, &a->key) != 0) goto fail;
    if (!unpack_entry(a, e, s->packed, s->unpacked)) goto fail;
    kit_free(s->packed);
    s->packed = nullptr;
    return 0;
fail:
    kit_free(s->unpacked);
    kit_free(s->packed);
    plain_close(s->file);
    std::memset(s, 0, sizeof *s);
    return -1;
}

int entry_stream_poll(ArchiveEntryStream* s) {
    if (!s || !s->async || s->async_state == 0) return 1;
    if (plain_idle_check(s->file) == 0) return 0;
    const Archive* a = s->archive;
    if (s->async_state == 1) {
        apply_archive_key(s->entry->packed_size, s->packed, s->read_offset, &a->key);
        if (!unpack_entry(a, s->entry, s->packed, s->unpacked)) s->failed = 1;
        kit_free(s->packed);
        s->packed = nullptr;
    } else {
        apply_archive_key(s->pending_length, s->pending_buffer, s->read_offset, &a->key);
        s->pending_buffer = nullptr;
        s->pending_length = 0;
    }
    s->async_state = 0;
    return 1;
}

uint32_t entry_stream_read(ArchiveEntryStream* s, void* buffer, uint32_t n) {
    if (!s || !s->entry) return 0;
    finish_pending(s);
    if (s->at_end) return 0;
    const uint32_t size = s->entry->size;
    const uint32_t position = static_cast<uint32_t>(s->position);
    if (position >= size) {
        s->at_end = 1;
        return 0;
    }
    if (s->failed) return 0;
    if (n > size - position) n = size - position;
    if (n == 0) return 0;
    const Archive* a = s->archive;
    if (s->unpacked) {
        std::memcpy(buffer, s->unpacked + position, n);
    } else if (a->in_memory && a->image) {
        std::memcpy(buffer, a->image + data_start(a, s->entry) + position, n);
    } else {
        s->read_offset = data_start(a, s->entry) + position;
        if (plain_tell(s->file) != static_cast<int>(s->read_offset) &&
            plain_seek(s->file, static_cast<int>(s->read_offset), 0) != 0)
            return 0;
        if (s->async) {
            if (plain_read(buffer, n, 1, s->file) != 1) return 0;
            s->pending_buffer = static_cast<unsigned char*>(buffer);
            s->pending_length = n;
            s->async_state = 2;
        } else if (read_and_unscramble(s->file, buffer, n, &a->key) != 0) {
            // The archive file has become shorter than its tables say.
            return 0;
        }
    }
    s->position = static_cast<int>(position + n);
    s->at_end = 0;
    return n;
}

int entry_stream_seek(ArchiveEntryStream* s, int offset, int origin) {
    if (!s || !s->entry) return 0;
    finish_pending(s);
    int64_t base = origin == 1 ? s->position : origin == 2 ? static_cast<int64_t>(s->entry->size) : 0;
    int64_t to = base + offset;
    if (to > static_cast<int64_t>(s->entry->size)) to = s->entry->size;
    if (to < 0) to = 0;
    s->position = static_cast<int>(to);
    s->at_end = 0;
    return 0;
}

int entry_stream_tell(ArchiveEntryStream* s) {
    if (!s) return -1;
    finish_pending(s);
    return s->position;
}

int entry_stream_eof(ArchiveEntryStream* s) {
    if (!s) return -1;
    finish_pending(s);
    return s->at_end ? -1 : 0;
}

int entry_stream_close(ArchiveEntryStream* s) {
    if (!s) return 0;
    finish_pending(s);
    kit_free(s->unpacked);
    kit_free(s->packed);
    if (s->file) plain_close(s->file);
    std::memset(s, 0, sizeof *s);
    return 0;
}
