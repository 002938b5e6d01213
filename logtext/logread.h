// Reads a log's lines once, in file order, handing them on block by block. A regular file is
// split at line boundaries into blocks parsed on all cores and handed on in order; a pipe or a
// FIFO is read as it comes, on one. Memory is a few blocks per core, whatever the file's length.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "logtext/lineblock.h"

struct LogReadOptions {
    int64_t from = 0;         // file offset of the first line to read (a line start)
    int64_t linesBefore = 0;  // lines of the file before `from`
    int64_t size = -1;        // a regular file is read up to here; -1: its size now
    int threads = 0;          // 0: one per core
    int64_t blockBytes = 0;   // bytes per block or read; 0: the default (tests split texts)
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(int64_t offset)> progress;  // after each block, the offset reached
    // Done to each block on the core that parsed it, before the sink sees it: `text` holds the
    // block's lines as read, from block.offset on (a text export's formatting).
    std::function<void(const char* text, LineBlock& block)> prepare;
    // Done to each block on the core that parsed it once the lines before it are known (with
    // `linesBefore` counted in), before the sink sees it: the bins of a plot store.
    std::function<void(LineBlock& block, int64_t linesBefore)> counted;
};

struct LogRead {
    int64_t lines = 0;     // lines handed on
    int64_t end = 0;       // file offset just past them
    std::string error;     // "line N: why", or why reading failed; empty when all was read
    bool cut = false;      // the text ended in a line without its line end, left out
    bool stopped = false;  // the sink or `cancel` stopped the reading
};

// `sink` gets each block with the number of lines before it; it returns false to stop.
using LineSink = std::function<bool(const LineBlock& block, int64_t linesBefore)>;

LogRead ReadLogLines(int fd, const LogReadOptions& options, const LineSink& sink);

// Reads up to `want` bytes at `offset`, retrying short reads; the bytes read, or -1 (errno set).
int64_t ReadAt(int fd, char* out, int64_t want, int64_t offset);
