// Whether a log changed underneath its reader: cut short, replaced or removed (a new scan, a
// `mv` over it), or rewritten from its first line. What was read then mixes two files, so
// figures, exports and a loaded window say so instead of passing it off as the log.
#pragma once

#include <sys/types.h>

#include <string>

struct SourceIdentity {
    bool regular = false;  // only a regular file can be checked; a pipe is read as it comes
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::string head;  // the first bytes, up to the end of the first line
};

// The file's first bytes, up to and with the end of its first line.
std::string FirstLine(int fd);
// What the log open on `fd` is now.
SourceIdentity TakeIdentity(int fd);
// Empty when the file read through `fd` is still the one at `path`, as long as before and
// starting with the same line; else why not, in a few words.
std::string SourceChange(const std::string& path, int fd, const SourceIdentity& before);
