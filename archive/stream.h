// The live table of stream operations through which the kit opens and reads
// every data file, and the switches that choose which set fills it.
#pragma once

#include <climits>
#include <cstdint>

// Room for a full path, the current directory, a search pattern or a path
// inside an archive, with its NUL: whatever the operating system can open.
// A path that does not fit is not looked for in archives.
constexpr int kPathCapacity = PATH_MAX;

// 0 means that nothing was opened. Meaningful only to the set that opened it.
using StreamHandle = intptr_t;

// A local date and time.
struct FileDateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// One match of a directory search.
struct FoundFileInfo {
    char name[260];  // without its directory
    int is_directory;
    uint32_t size_low;
    uint32_t size_high;
    FileDateTime created;
    FileDateTime last_written;
};

struct StreamFunctionSet {
    StreamHandle (*open)(const char* path, int cache, int blocking, int async);
    int (*close)(StreamHandle h);
    int (*tell)(StreamHandle h);
    int (*seek)(StreamHandle h, int offset, int origin);
    unsigned (*read)(void* buf, unsigned elem_size, unsigned count, StreamHandle h);
    int (*eof)(StreamHandle h);
    int (*idle_check)(StreamHandle h);
    int (*set_dir)(const char* path);
    int (*get_dir)(char* buf);
    intptr_t (*find_first)(const char* pattern, FoundFileInfo* info);
    int (*find_next)(intptr_t find, FoundFileInfo* info);
    int (*find_close)(intptr_t find);
};

// The six operations through which an opened stream (or a block of memory)
// is read.
struct StreamAccessOps {
    int (*tell)(StreamHandle h);
    int (*seek)(StreamHandle h, int offset, int origin);
    unsigned (*read)(void* buf, unsigned elem_size, unsigned count, StreamHandle h);
    int (*eof)(StreamHandle h);
    int (*idle_check)(StreamHandle h);
    int (*close)(StreamHandle h);
};

constexpr int kMaxExtensionLength = 64;

struct ArchiveExtension {
    char text[kMaxExtensionLength];  // without the dot; empty: "ARC"
    int length;
};

extern StreamFunctionSet g_stream_functions;
extern const StreamFunctionSet kArchiveStreamFunctions;
extern const StreamFunctionSet kPlainStreamFunctions;
extern int g_archive_off;
extern ArchiveExtension g_archive_extension;
extern StreamAccessOps g_file_stream_access;
extern StreamAccessOps g_memory_stream_access;

int install_stream_functions(const StreamFunctionSet* set);
int builtin_stream_functions_installed();
int archive_use(int on);
int archive_set_extension(const char* extension);
int archive_layer_init();
int archive_layer_terminate();

StreamHandle stream_open(const char* path, int cache, int blocking, int async);
int stream_close(StreamHandle h);
int stream_tell(StreamHandle h);
int stream_seek(StreamHandle h, int offset, int origin);
unsigned stream_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h);
int stream_eof(StreamHandle h);
int stream_idle_check(StreamHandle h);
int stream_set_dir(const char* path);
int stream_get_dir(char* buf);

StreamFunctionSet* stream_function_table();
StreamAccessOps* file_stream_access();
StreamAccessOps* memory_stream_access();

// A stream over a block of memory that the caller keeps alive; read through
// g_memory_stream_access. 0 when it cannot be made.
StreamHandle memory_stream_open(const void* data, uint32_t size);

// The directory slots of the archive-aware set.
int routed_set_dir(const char* path);
int routed_get_dir(char* buf);  // buf holds kPathCapacity bytes
