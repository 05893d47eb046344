// Writing a whole file so that a crash, a full disk or a power loss never
// leaves it short or mixed, and reading the head of a file without waiting on
// whatever lies at its path.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes a record to a file atomically: a temporary file of its own name in
// the same folder, checked, flushed and renamed over the old one, which keeps
// its mode. A symbolic link is written through to the file it leads to and
// stays a link. Only a regular file that may be written is replaced; one that
// no one may write is kept even for root. 0 or -1 (the old file stays).
//
// The temporary is "<file name>.<pid>.<n>.tmp" beside the file written (beside
// the file a link leads to). Before it writes, write_file_atomic removes the
// temporaries of the same file that earlier runs left there when they were
// killed: one named with this process's pid, and one whose last change is
// older than kStaleTempAgeMinutes when no process here has its pid or the
// process that has it started more than a second after the temporary was
// last written (the pid was reused). So a running writer in this process's
// pid namespace, whichever program it is, never loses its temporary, and no
// temporary changed within kStaleTempAgeMinutes is removed but one named
// with this process's pid. A writer in another pid namespace sharing the
// folder has no such guarantee: its temporary may be removed once it sits
// unchanged that long, or at once when its pid is the same number as this
// process's. Its write then fails (-1) and the old file stays whole.
// After the rename the folder itself is synced, so the new file survives a
// power loss; a failure of that sync does not fail the write, the new file is
// in place.
int write_file_atomic(const char* path, const void* data, size_t size);

// How long a temporary stays untouched before it may count as left over.
constexpr int kStaleTempAgeMinutes = 10;

// Syncs the entries of a folder to disk; 0 or -1.
int sync_folder(const char* folder);
// For tests only: the folder sync that write_file_atomic calls after the
// rename, with the path of the folder that holds the file written. It is
// sync_folder unless a test puts its own in (and puts sync_folder back).
extern int (*g_folder_sync_hook)(const char* folder);

// The wall clock in nanoseconds since the epoch, against which the age of a
// temporary is measured.
int64_t wall_clock_ns();
// For tests only: the clock write_file_atomic reads; wall_clock_ns unless a
// test puts its own in (and puts wall_clock_ns back).
extern int64_t (*g_wall_clock_hook)();

// Reads up to size bytes. Gives the number of bytes read, -1 when the file
// does not exist, -2 when it exists but cannot be read; anything but a regular
// file at the path counts as unreadable and is never waited on.
long read_file_prefix(const char* path, void* data, size_t size);
