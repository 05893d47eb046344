// The archive-aware stream set: files opened through it are read from the
// directory archive that lies on their path, or as plain files when none does.
// Also the cache of opened archives and the directory search through them.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/stream.h"

struct KitLock;

// ---- Open files ------------------------------------------------------------------

constexpr int kMaxOpenFiles = 0x8000;
constexpr uint32_t kOpenFileHandleTag = 0xF0000000u;
constexpr uint32_t kOpenFileHandleTagMask = 0xF0000000u;

struct OpenFileSlot {
    int kind;  // 1 read from an archive, 0 a plain file
    StreamHandle plain_stream;
    int cache_index;
    ArchiveEntryStream entry_stream;
};

extern OpenFileSlot* g_open_files[kMaxOpenFiles];
extern int g_open_file_count;
extern KitLock* g_archive_lock;
extern int g_archive_layer_ready;

StreamHandle routed_open(const char* path, int cache, int blocking, int async);
int routed_close(StreamHandle h);
int routed_tell(StreamHandle h);
int routed_seek(StreamHandle h, int offset, int origin);
unsigned routed_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h);
int routed_eof(StreamHandle h);
int routed_idle_check(StreamHandle h);

// ---- The path to an archive, and the cache of opened archives --------------------------

constexpr int kMaxOpenArchives = 4096;

struct ArchiveCacheEntry {
    int ref_count;
    Archive archive;
    char path[kPathCapacity];  // the candidate as it was asked for: the key
};

extern ArchiveCacheEntry* g_archive_cache[kMaxOpenArchives];
extern int g_open_archive_count;
extern char g_last_archive_path[kPathCapacity];
extern int g_last_archive_prefix_length;
extern int g_last_archive_slot;

// Writes the full path of `path`, in upper case, to destination, which must
// hold kPathCapacity bytes. 0, or -1 when it cannot be made.
int normalize_full_path(char* destination, const char* path);
// Finds the archive on the path to a file and opens it through the cache.
// archive_path and inner_path (each may be null) are written whole, so each
// must hold kPathCapacity bytes. 0, or -1 when no archive is found.
int find_archive_for_path(const char* path, int* cache_index, char* archive_path, char* inner_path);
int open_cached_archive(int hint, const char* archive_path);
void sweep_archive_cache();
// Gives back one reference on a cache entry (never below 0; nothing for an
// empty slot).
void release_cached_archive(int cache_index);

// ---- Directory search ----------------------------------------------------------------

struct ArchiveFindState {
    Archive* archive;
    char pattern[kPathCapacity];
    const ArchiveDirRecord* dir;
    int next_index;
};

struct RoutedFindRecord {
    int kind;  // 1 in an archive, 0 a plain search
    int cache_index;
    intptr_t search;
};

intptr_t routed_find_first(const char* pattern, FoundFileInfo* info);
int routed_find_next(intptr_t find, FoundFileInfo* info);
int routed_find_close(intptr_t find);

ArchiveFindState* archive_find_first(Archive* archive, const char* path, FoundFileInfo* info);
int archive_find_next_match(ArchiveFindState* state, FoundFileInfo* info);
int split_dir_and_name(const char* path, const Archive* archive, char* name, char* dir);
int match_wildcard(const char* name, const char* pattern, const Archive* archive);
