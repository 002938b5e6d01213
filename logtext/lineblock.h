// The whole lines of one stretch of a log, parsed: the unit the readers hand on, in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hugepages.h"
#include "scan/datatxt.h"
#include "stats/binstats.h"

struct LineBlock {
    int64_t offset = 0;  // in the file, of the first line
    int64_t lines = 0;   // whole lines parsed
    // lines x kDataTxtColumns at its start; reused, so often longer
    std::vector<double, HugePageAllocator<double>> rows;
    int64_t end = 0;    // in the file, just past the last line parsed
    std::string error;  // set: line `lines + 1` of the block is malformed
    bool cut = false;   // the text ends in a line without its line end (not parsed)
    // What a reader's work on each block made of its lines (an export's text, on the parsing
    // core): line i's part ends at madeEnds[i]. Reused, so `made` is often longer.
    std::vector<char, HugePageAllocator<char>> made;
    std::vector<uint32_t> madeEnds;
    // The statistics of a plot store's bins over these lines, where a reader cut them on the
    // parsing core (first: -1 where none did).
    BinPieces pieces;
};

// Parses the lines of text[begin, size) that start before `stop`: `text` holds the file's bytes
// from `base` on, and reaches far enough past `stop` to end the last of them (a line longer
// than the log's longest is an error). A line whose end the text does not reach is `cut`.
void ParseLineBlock(const char* text, int64_t base, int64_t begin, int64_t stop, int64_t size,
                    LineBlock& out);

// The length a UTF-8 byte-order mark at the start of a file takes (0 or 3).
int ByteOrderMark(const char* text, int64_t size);
