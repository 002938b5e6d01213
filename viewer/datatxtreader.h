// Reads a recorded log ("Data.Txt": seven columns separated by tabs, CR LF or LF line ends) into
// a plot series, one lane per column. Locale-free (std::from_chars), read in large blocks. A
// malformed line stops the reading: the lines before it are kept and the error names it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plot/scanseries.h"
#include "scan/datatxt.h"

struct DataTxt {
    std::unique_ptr<ScanSeries> series;  // the lines read; set whenever the file could be read
    int64_t lines = 0;                   // lines read into the series
    std::string error;                   // empty when the whole file was read
    // Nothing can be shown: the file is missing, unreadable or holds no line.
    bool Unusable() const { return lines == 0 && !error.empty(); }
};

DataTxt ReadDataTxt(const std::string& path);
