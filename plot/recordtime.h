// The time on the plot's x axis. Records are numbered from the axis' origin (1 as the log's lines,
// or 0); the first number, record 1 (or 0), is sampled at t = 0, as a scan starts there.
#pragma once

#include <cstdint>

// Periods from t = 0 to record index `r` (0: the series' first), numbered from `xOrigin` on.
inline double RecordPeriods(double r, int64_t xOrigin) {
    const int64_t first = xOrigin > 0 ? 1 : 0;
    return r + static_cast<double>(xOrigin - first);
}

inline double RecordTime(double r, int64_t xOrigin, double period) {
    return RecordPeriods(r, xOrigin) * period;
}
