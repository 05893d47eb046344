// The kit's plain-file layer: files of the operating system, read whole
// elements at a time. Paths are kit paths (Shift-JIS, "\" or "/"); a name
// that does not exist exactly is looked for without regard to the case of
// its letters, component by component, as Windows does.
#pragma once

#include <string>

#include "archive/stream.h"

StreamHandle plain_open(const char* path, int cache, int blocking, int async);
int plain_close(StreamHandle h);
int plain_tell(StreamHandle h);
int plain_seek(StreamHandle h, int offset, int origin);
unsigned plain_read(void* buf, unsigned elem_size, unsigned count, StreamHandle h);
// -1 once a read has met the end of the file (until the next seek), else 0.
int plain_eof(StreamHandle h);
int plain_idle_check(StreamHandle h);
int plain_set_dir(const char* path);
// The current directory in the kit's character set (kPathCapacity bytes of
// room); -1 when it does not fit.
int plain_get_dir(char* buf);
intptr_t plain_find_first(const char* pattern, FoundFileInfo* info);
int plain_find_next(intptr_t find, FoundFileInfo* info);
int plain_find_close(intptr_t find);

// Reads what has changed in the directories whose names are kept. A walk
// that asks plain_may_exist many times calls this once before.
void plain_names_refresh();
// False only when the file certainly does not exist (its directory is known
// and holds no such name in any case); true otherwise. watched: the answer
// came from a listing that is watched for changes.
bool plain_may_exist(const char* kit_path, bool* watched = nullptr);
// Grows whenever a watched listing is dropped after a change; answers given
// from watched listings hold while it stays the same.
uint64_t plain_names_generation();

// The number of plain streams open at the moment.
int plain_open_stream_count();

// A Windows FILETIME (100 ns since 1601-01-01 UTC) as a local date; 0 or -1.
int filetime_to_local_date(uint64_t filetime, FileDateTime* out);

// The operating-system path that a kit path names: the exact path when it
// exists, else the one found without regard to case. False when none exists.
bool plain_resolve_path(const char* kit_path, std::string& os_path);
