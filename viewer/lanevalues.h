// One lane's values over a --range, held whole: a spectrum and a step's figures need them all at
// once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/arguments.h"

// 2^25 records (256 MiB of values, as much again for the transform): nine minutes at the
// board's top rate; a longer stretch is refused with a word on --range.
inline constexpr int64_t kMaxLaneValues = int64_t{1} << 25;

struct LaneValues {
    std::vector<double> values;
    int64_t firstLine = 0, lastLine = 0;
    int exitCode = 0;  // of reading: 0, 1 (a malformed line ended the lines), 2 (nothing to use)
};

// `what` names the command in the word on a stretch too long ("a spectrum").
LaneValues ReadLaneValues(const scanview::Arguments& a, int lane, const std::string& what);
