// The stream slots of the archive-aware set: the table of files it holds
// open, each read from an archive or as a plain file, its lock, and the start
// and end of the archive layer.
#include <cstring>

#include "archive/kit_util.h"
#include "archive/plain.h"
#include "archive/routed.h"

OpenFileSlot* g_open_files[kMaxOpenFiles];
int g_open_file_count = 0;
KitLock* g_archive_lock = nullptr;
int g_archive_layer_ready = 0;

namespace {

// The record of a handle; null for a bad one. Only handles with their tag
// bits are taken.
OpenFileSlot* slot_of(StreamHandle h) {
    const uint64_t v = static_cast<uint64_t>(h);
    if ((v & ~static_cast<uint64_t>(0x0FFFFFFFu)) != kOpenFileHandleTag) return nullptr;
    const uint32_t index = static_cast<uint32_t>(v & 0x0FFFFFFFu);
    if (index >= static_cast<uint32_t>(kMaxOpenFiles)) return nullptr;
    return g_open_files[index];
}

void make_ready() {
    g_archive_lock = lock_init();
    sweep_archive_cache();
    g_archive_layer_ready = 1;
}

}  // namespace

int archive_layer_init() {
    if (g_archive_layer_ready) return -1;
    make_ready();
    return 0;
}

int archive_layer_terminate() {
    if (!g_archive_layer_ready) return -1;
    sweep_archive_cache();
    lock_delete(g_archive_lock);
    g_archive_lock = nullptr;
    g_archive_layer_ready = 0;
    return 0;
}

StreamHandle routed_open(const char* path, int cache, int blocking, int async) {
    if (!g_archive_layer_ready) make_ready();
    if (!path) return 0;
    lock_enter(g_archive_lock);
    if (g_open_file_count >= kMaxOpenFiles) {
        lock_leave(g_archive_lock);
        kit_log("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int index = 0;
    while (index < kMaxOpenFiles && g_open_files[index]) ++index;
    if (index >= kMaxOpenFiles) {
        lock_leave(g_archive_lock);
        return 0;
    }
    OpenFileSlot* slot = static_cast<OpenFileSlot*>(kit_alloc(sizeof(OpenFileSlot)));
    if (!slot) {
        lock_leave(g_archive_lock);
        kit_log("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    std::memset(slot, 0, sizeof *slot);
    g_open_files[index] = slot;

    char inner[kPathCapacity];
    bool opened = false;
    if (find_archive_for_path(path, &slot->cache_index, nullptr, inner) == 0) {
        // Once an archive lies on the path, a file it lacks cannot be opened.
        slot->kind = 1;
        ArchiveCacheEntry* e = g_archive_cache[slot->cache_index];
        if (e && entry_stream_open(&slot->entry_stream, &e->archive, inner, async) == 0) {
            opened = true;
        } else {
            release_cached_archive(slot->cache_index);
        }
    } else {
        slot->kind = 0;
        slot->plain_stream = plain_open(path, cache, 1, async);
        opened = slot->plain_stream != 0;
    }
    if (!opened) {
        kit_free(slot);
        g_open_files[index] = nullptr;
        lock_leave(g_archive_lock);
        return 0;
    }
    g_open_file_count += 1;
    lock_leave(g_archive_lock);
    return static_cast<StreamHandle>(static_cast<uint64_t>(index) | kOpenFileHandleTag);
}

int routed_close(StreamHandle h) {
    // After the layer has ended its lock is gone: nothing is closed.
    if (!g_archive_layer_ready) return -1;
    lock_enter(g_archive_lock);
    OpenFileSlot* slot = slot_of(h);
    if (!slot) {
        lock_leave(g_archive_lock);
        return -1;
    }
    if (slot->kind == 0) {
        plain_close(slot->plain_stream);
    } else {
        release_cached_archive(slot->cache_index);
        entry_stream_close(&slot->entry_stream);
    }
    kit_free(slot);
    g_open_files[static_cast<uint64_t>(h) & 0x0FFFFFFFu] = nullptr;
    g_open_file_count -= 1;
    lock_leave(g_archive_lock);
    return 0;
}

int routed_tell(StreamHandle h) {
    OpenFileSlot* slot = slot_of(h);
    if (!slot) return -1;
    return slot->kind == 0 ? plain_tell(slot->plain_stream) : entry_stream_tell(&slot->entry_stream);
}

int routed_seek(StreamHandle h, int offset, int origin) {
    OpenFileSlot* slot = slot_of(h);
    if (!slot) return -1;
    return slot->kind == 0 ? plain_seek(slot->plain_stream, offset, origin)
                           : entry_stream_seek(&slot->entry_stream, offset, origin);
}

unsigned routed_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h) {
    OpenFileSlot* slot = slot_of(h);
    if (!slot) return static_cast<unsigned>(-1);
    if (slot->kind == 0) return plain_read(buf, elem_size, count, slot->plain_stream);
    if (elem_size == 0) return 0;
    uint64_t want = static_cast<uint64_t>(elem_size) * count;
    if (want > 0xFFFFFFFFull) want = 0xFFFFFFFFull;
    // The bytes of a partial last element are consumed but not counted.
    return entry_stream_read(&slot->entry_stream, buf, static_cast<uint32_t>(want)) / elem_size;
}

int routed_eof(StreamHandle h) {
    OpenFileSlot* slot = slot_of(h);
    if (!slot) return -1;
    return slot->kind == 0 ? plain_eof(slot->plain_stream) : entry_stream_eof(&slot->entry_stream);
}

int routed_idle_check(StreamHandle h) {
    OpenFileSlot* slot = slot_of(h);
    if (!slot) return -1;
    return slot->kind == 0 ? plain_idle_check(slot->plain_stream) : entry_stream_poll(&slot->entry_stream);
}
