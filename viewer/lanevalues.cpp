/*
 * Collects one column of the rows StreamRange delivers into one vector, together with the first
 * and last line read and the reading's exit code.
 */
#include "viewer/lanevalues.h"

#include "scan/datatxt.h"
#include "viewer/say.h"
#include "viewer/streamrange.h"

LaneValues ReadLaneValues(const scanview::Arguments& a, MathColumns& columns, int column,
                          const std::string& what) {
    const int stride = columns.Columns();
    LaneValues r;
    bool tooLong = false;
    r.exitCode = StreamRange(
        a,
        [&](const LineBlock& b, int64_t first, int64_t n) {
            // A block that would take the total past kMaxLaneValues stops the stream before any of
            // its rows are added, so values never exceed the limit, and the word is said once
            // after streaming ends.
            if (static_cast<int64_t>(r.values.size()) + n > kMaxLaneValues) {
                tooLong = true;
                return false;
            }
            // Rows gives Columns() doubles per line, so line i's value of the column sits at i *
            // stride + column.
            const double* v = columns.Rows(b, first, n);
            for (int64_t i = 0; i < n; ++i) r.values.push_back(v[i * stride + column]);
            return true;
        },
        r.firstLine, r.lastLine, {}, columns.Lead());
    if (tooLong)
        Say(a.file + ": " + what + " takes at most " + std::to_string(kMaxLaneValues) +
            " lines; choose them with --range FROM:TO");
    return r;
}
