// One lane's values over a --range, held whole: a spectrum and a step's figures need them all at
// once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/arguments.h"
#include "viewer/mathcolumns.h"

// 2^21 records, about a minute and a half at the board's top rate: the values, the transform,
// the bins and the JSON report of them take about 110 bytes a record, so scanview stays within
// its 256 MiB. A longer stretch is refused with a word on --range.
inline constexpr int64_t kMaxLaneValues = int64_t{1} << 21;

struct LaneValues {
    std::vector<double> values;
    int64_t firstLine = 0, lastLine = 0;
    int exitCode = 0;  // of reading: 0, 1 (a malformed line ended the lines), 2 (nothing to use)
};

// `column` of `columns` (a derived lane's too). `what` names the command in the word on a
// stretch too long ("a spectrum").
LaneValues ReadLaneValues(const scanview::Arguments& a, MathColumns& columns, int column,
                          const std::string& what);
