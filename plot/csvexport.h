// The visible records of a plot as CSV: a header line, then one line per record held in full
// detail, numbers in their shortest exact form, locale-free. Records older than the detail
// window are no longer held and are left out; the result says how many.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/scanseries.h"

struct CsvResult {
    int64_t written = 0;  // record lines written
    int64_t notHeld = 0;  // records of the range older than the detail window
    std::string error;    // empty on success, else why the file is incomplete
};

// One column: a lane of the series, its header, and its values as shown (value x scale + offset).
struct CsvColumn {
    int lane = 0;
    std::string header;
    double scale = 1, offset = 0;
};

// Writes records [first, last) of `series`: first column `xName` (record number + xOrigin), a
// time column "time [s]" when `period` (seconds per record) is set, then the columns given.
CsvResult WriteCsvColumns(const std::string& path, const ScanSeries& series,
                          const std::vector<CsvColumn>& columns, int64_t first, int64_t last,
                          const std::string& xName, int64_t xOrigin, double period = 0);

// Every lane as stored, named by `names`.
CsvResult WriteCsv(const std::string& path, const ScanSeries& series,
                   const std::vector<std::string>& names, int64_t first, int64_t last,
                   const std::string& xName, int64_t xOrigin);
