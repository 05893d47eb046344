// Directory archives: one scrambled file that stands in for a directory tree
// of the data folder. This header holds the on-disk records, the opened
// archive, the lookups inside it, the packed-block decoder and the stream over
// one archived file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/stream.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the archive records are read in place and need a little-endian host"
#endif

// ---- Format constants ---------------------------------------------------------

constexpr uint16_t kArchiveMagic = 0x5844;  // the format's magic number
constexpr int kArchiveMaxVersion = 4;
constexpr int kArchiveKeyLength = 12;
constexpr uint32_t kStoredFileMark = 0xFFFFFFFFu;  // packed_size of a stored file
constexpr uint32_t kRootParent = 0xFFFFFFFFu;      // parent_offset of the root
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kArchiveHeaderSizeOld = 24;  // versions 0 to 3
constexpr uint32_t kArchiveHeaderSizeV4 = 28;
constexpr uint32_t kFileEntrySizeOld = 40;  // versions 0 and 1
constexpr uint32_t kFileEntrySize = 44;     // from version 2
constexpr uint32_t kDirRecordSize = 16;
constexpr uint32_t kPackedBlockHeaderSize = 9;
constexpr int kArchivePathCapacity = kPathCapacity;

// The built-in scrambling values. They are part of the file format, not a
// secret: an archive is read only with the values it was written with.
constexpr unsigned char kArchiveKeyFill = 0xA7;
extern const unsigned char kSecondArchiveKey[kArchiveKeyLength];

// Which bytes begin a double-byte character in names.
enum CharSet {
    kCharSetDefault = 0,
    kCharSetShiftJis = 1,  // code page 932
    kCharSetHangul = 2,    // 949
    kCharSetBig5 = 3,      // 950
    kCharSetGbk = 4,       // 936
};

// ---- On-disk records (little-endian, read in place) ---------------------------

struct ArchiveHeader {
    uint16_t magic;
    uint16_t version;
    uint32_t table_size;
    uint32_t data_area_offset;
    uint32_t table_offset;
    uint32_t file_table_offset;  // from the start of the table block
    uint32_t dir_table_offset;   // from the start of the table block
    uint32_t code_page;          // version 4 only; 0 below
};
static_assert(sizeof(ArchiveHeader) == 28, "header layout");

#pragma pack(push, 1)
struct ArchiveFileEntry {
    uint32_t name_offset;  // in the table block
    uint32_t attributes;   // 0x10: a directory
    uint64_t creation_time;
    uint64_t access_time;
    uint64_t write_time;
    uint32_t data_offset;  // file: from the data area; directory: in the directory table
    uint32_t size;
    uint32_t packed_size;  // from version 2 only: kStoredFileMark for a stored file
};
static_assert(sizeof(ArchiveFileEntry) == 44, "file entry layout");

struct ArchiveDirRecord {
    uint32_t unused;
    uint32_t parent_offset;       // in the directory table; kRootParent at the root
    uint32_t entry_count;
    uint32_t first_entry_offset;  // in the file table
};
static_assert(sizeof(ArchiveDirRecord) == 16, "directory record layout");

struct ArchiveNameEntry {
    uint16_t length;  // in 4-byte units
    uint16_t sum;
    // followed by upper_name[4 * length] and name[4 * length]
};

struct PackedBlockHeader {
    uint32_t unpacked_size;
    uint32_t packed_size;  // the whole block, these 9 bytes included
    uint8_t escape;
};
#pragma pack(pop)

// ---- The opened archive ---------------------------------------------------------

struct ArchiveKey {
    unsigned char bytes[kArchiveKeyLength];
};

// A zeroed record is a closed archive. No field points into the record, so an
// open record may be copied to another place and used there.
struct Archive {
    ArchiveHeader header;
    int char_set;
    StreamHandle file;           // file mode: the archive file
    unsigned char* image;        // memory modes: the whole archive, unscrambled
    unsigned char* table_block;  // unscrambled table block
    unsigned char* file_table;
    unsigned char* dir_table;
    unsigned char* name_table;
    const ArchiveDirRecord* current_dir;
    char path[kArchivePathCapacity];
    ArchiveKey key;
    int in_memory;
    int caller_image;
    uint32_t image_length;
    int load_pending;
    StreamHandle load_stream;
    // Bounds of what was read, checked on every access.
    uint32_t file_length;        // of the archive file or image
    uint32_t file_table_length;  // bytes from file_table to the end of the table block
    uint32_t dir_table_length;   // bytes from dir_table to the end of the table block
};

void make_archive_key(const char* key_string, ArchiveKey* key);
void apply_archive_key(uint32_t n, void* buffer, uint32_t file_offset, const ArchiveKey* key);
// Reads n bytes at the stream's position and unscrambles them by that
// position. 0, or -1 when fewer than n bytes could be read.
int read_and_unscramble(StreamHandle stream, void* buffer, uint32_t n, const ArchiveKey* key);

int archive_reset(Archive* archive);
int archive_open_file(Archive* archive, const char* path, const char* key_string);
int archive_open_whole(Archive* archive, const char* path, const char* key_string, int background);
int archive_poll_load(Archive* archive);
// Finishes a pending whole-file load.
void archive_wait_load(Archive* archive);
int archive_open_memory(Archive* archive, void* image, uint32_t length, const char* key_string);
int archive_close(Archive* archive);
int archive_close_reset(Archive* archive);
unsigned char* archive_image(Archive* archive);

// Bounded views of the tables; null when the record lies outside them.
uint32_t archive_entry_size(const Archive* archive);
const ArchiveDirRecord* archive_dir_at(const Archive* archive, uint32_t offset);
const ArchiveDirRecord* archive_root(const Archive* archive);
const ArchiveFileEntry* archive_dir_entry(const Archive* archive, const ArchiveDirRecord* dir, uint32_t index);
const ArchiveNameEntry* archive_name_at(const Archive* archive, uint32_t offset);
inline const unsigned char* archive_upper_name(const ArchiveNameEntry* n) {
    return reinterpret_cast<const unsigned char*>(n) + 4;
}
inline const char* archive_kept_name(const ArchiveNameEntry* n) {
    return reinterpret_cast<const char*>(n) + 4 + 4u * n->length;
}
// Whether an entry is stored packed (never below version 2).
bool archive_entry_is_packed(const Archive* archive, const ArchiveFileEntry* entry);

// ---- Name lookup -----------------------------------------------------------------

struct SearchName {
    unsigned char name[1024];
    uint16_t sum;
    uint16_t length;  // in 4-byte units
};

int make_search_name(const char* s, SearchName* out, const Archive* archive, int* byte_length);
int archive_enter_dir(Archive* archive, const SearchName* name);
int archive_change_dir(Archive* archive, const char* path, int restore, SearchName* last);
const ArchiveFileEntry* archive_find_file(const char* path, Archive* archive);
bool search_name_matches(const Archive* archive, const ArchiveNameEntry* entry, const SearchName* name);

// ---- Packed blocks ------------------------------------------------------------------

// Unpacks one block of block_length bytes into destination (capacity bytes).
// Without a destination, gives the header's unpacked size. -1 for a block
// that is short, whose sizes do not fit, or whose tokens run past either end
// or reach before the start of the output.
int unpack_block(const void* block, uint32_t block_length, void* destination, uint32_t capacity);

// ---- The stream over one archived file -------------------------------------------

struct ArchiveEntryStream {
    Archive* archive;
    const ArchiveFileEntry* entry;
    unsigned char* unpacked;
    unsigned char* packed;
    StreamHandle file;
    int at_end;
    int position;
    int async;
    int async_state;  // 0 none, 1 packed block pending, 2 stored read pending
    uint32_t read_offset;
    unsigned char* pending_buffer;
    uint32_t pending_length;
    int failed;  // a background read or unpacking went wrong: reads give 0
};

int archive_file_location(Archive* archive, const char* path, uint32_t* offset, uint32_t* size);
int entry_stream_open(ArchiveEntryStream* stream, Archive* archive, const char* path, int async);
uint32_t entry_stream_read(ArchiveEntryStream* stream, void* buffer, uint32_t n);
int entry_stream_seek(ArchiveEntryStream* stream, int offset, int origin);
int entry_stream_tell(ArchiveEntryStream* stream);
int entry_stream_eof(ArchiveEntryStream* stream);
int entry_stream_poll(ArchiveEntryStream* stream);
int entry_stream_close(ArchiveEntryStream* stream);
