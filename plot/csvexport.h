// The project's one CSV form, for the plot's export of what it shows and scanview's export of a
// log: a header line (a field quoted where it holds a comma, a quote or a line end), then one
// line per record, numbers in their shortest exact form, locale-free. Files appear under their
// name only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/seriesviews.h"

// A header field as CSV reads it back.
std::string CsvField(const std::string& text);
// The fields, comma-separated and quoted where needed, with the line end.
std::string CsvHeaderLine(const std::vector<std::string>& fields);
// The shortest text that reads back to the same double ("inf", "-inf", "nan" where not finite).
void AppendCsvNumber(std::string& out, double v);

struct CsvResult {
    int64_t written = 0;  // record lines written
    int64_t notHeld = 0;  // records of the range older than the detail window
    std::string error;    // empty on success, else why no file was made
};

// One column: a lane of the series, its header, and its values as shown (value x scale + offset).
struct CsvColumn {
    int lane = 0;
    std::string header;
    double scale = 1, offset = 0;
};

// Writes the records [first, last) of `series` held in full detail (older ones are no longer
// held and are left out; the result says how many): first column `xName` (record number +
// xOrigin), a time column "time [s]" when `period` (seconds per record) is set, at that number
// of periods, then the columns given.
CsvResult WriteCsvColumns(const std::string& path, SeriesReadings series,
                          const std::vector<CsvColumn>& columns, int64_t first, int64_t last,
                          const std::string& xName, int64_t xOrigin, double period = 0);
