// A file written whole at once under its name (written aside, then renamed),
// so that a test that sees the file sees all of it. Nothing but system
// calls: a forked child may use it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline bool write_whole(const std::string& path, const std::string& text) {
    const std::string aside = path + ".part";
    const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written && rename(aside.c_str(), path.c_str()) == 0;
}
