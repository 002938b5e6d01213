// The log line a record must become, made without the program's formatter: the C library's
// snprintf ("%5i", then "%.3f" per column; valid in the C locale), the sign-bit names for
// non-finite values, two tabs between columns, CR LF. Header-only and free of the program's
// code, so the unit tests, the fuzzer, the benchmark and the end-to-end reference all check
// against this one oracle.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace reference {

// The log's columns by byte offset in a record: the sequence number, then the six doubles in the
// order they are written.
inline constexpr int kIntColumn = 0;
inline constexpr int kDoubleColumns[6] = {4, 20, 44, 36, 60, 52};
// The same line as one printf format, for records whose values are all finite.
inline constexpr const char* kLineFormat =
    "%5i\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\r\n";

inline std::string Fixed3(double v) {
    if (std::isinf(v)) return std::signbit(v) ? "-INF" : "+INF";
    if (std::isnan(v)) return std::signbit(v) ? "-NAN" : "+NAN";
    char text[400];  // DBL_MAX has 309 integer digits
    const int n = std::snprintf(text, sizeof text, "%.3f", v);
    return std::string(text, static_cast<std::size_t>(n));
}

inline std::string Int5(int32_t v) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%5i", v);
    return std::string(text, static_cast<std::size_t>(n));
}

// The line of the 72 record bytes at `record`.
inline std::string RecordLine(const unsigned char* record) {
    int32_t first;
    std::memcpy(&first, record + kIntColumn, sizeof first);
    std::string line = Int5(first);
    for (const int offset : kDoubleColumns) {
        double v;
        std::memcpy(&v, record + offset, sizeof v);
        line += "\t\t" + Fixed3(v);
    }
    return line + "\r\n";
}

}  // namespace reference
