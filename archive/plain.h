// The kit's plain-file layer: files of the operating system, read whole
// elements at a time.
#pragma once

#include "archive/stream.h"

StreamHandle plain_open(const char* path, int cache, int blocking, int async);
int plain_close(StreamHandle h);
int plain_tell(StreamHandle h);
int plain_seek(StreamHandle h, int offset, int origin);
unsigned plain_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h);
int plain_eof(StreamHandle h);
int plain_idle_check(StreamHandle h);
int plain_set_dir(const char* path);
int plain_get_dir(char* buf);
intptr_t plain_find_first(const char* pattern, FoundFileInfo* info);
int plain_find_next(intptr_t find, FoundFileInfo* info);
int plain_find_close(intptr_t find);
