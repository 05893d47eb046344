// The live table of stream operations through which the kit opens and reads
// every data file, and the switches that choose which set fills it.
#pragma once

#include <cstdint>

using StreamHandle = intptr_t;

struct FoundFileInfo;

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

extern StreamFunctionSet g_stream_functions;
extern const StreamFunctionSet kArchiveStreamFunctions;
extern const StreamFunctionSet kPlainStreamFunctions;
extern int g_archive_off;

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
