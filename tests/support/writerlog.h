// Logs as the writer writes them ("%5i", "%.3f", two tabs, CR LF), of any length, written
// straight to a file without holding them: `fill(line, values)` gives line `line`'s seven values
// in the columns' order (the first one as an integer).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/datatxt.h"
#include "scan/recordformat.h"

template <class Fill>
bool WriteWriterLog(const std::string& path, int64_t lines, Fill&& fill, const char* mode = "wb") {
    std::FILE* out = std::fopen(path.c_str(), mode);
    if (!out) return false;
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t used = 0;
    unsigned char record[kRecordBytes] = {};
    double values[kDataTxtColumns];
    bool ok = true;
    for (int64_t k = 0; k < lines && ok; ++k) {
        fill(k, values);
        for (int c = 0; c < kDataTxtColumns; ++c) {
            const DataTxtColumn& col = kDataTxtColumnTable[static_cast<std::size_t>(c)];
            if (col.isInt) {
                const auto v = static_cast<int32_t>(values[c]);
                std::memcpy(record + col.offset, &v, sizeof v);
            } else {
                std::memcpy(record + col.offset, &values[c], sizeof(double));
            }
        }
        if (buffer.size() - used < kMaxRecordLineChars + kFormatScratch) {
            ok = std::fwrite(buffer.data(), 1, used, out) == used;
            used = 0;
        }
        used = static_cast<std::size_t>(FormatRecordLine(record, buffer.data() + used) -
                                        buffer.data());
    }
    ok = ok && std::fwrite(buffer.data(), 1, used, out) == used;
    return std::fclose(out) == 0 && ok;
}
