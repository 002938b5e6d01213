// The plot's lanes of a record, the same in the live plot and in scanview: the log's seven
// columns in their order, then the two record values only the summary uses (live only, as the
// log does not hold them). Offsets, kinds and names all come from the log's definition.
#pragma once

#include <array>

#include "scan/datatxt.h"

struct PlotLane {
    int offset;  // in the 72-byte record
    bool isInt;  // a 32-bit integer; the others are doubles
    const char* name;
};

inline constexpr int kPlotLanes = kDataTxtColumns + 2;

inline constexpr std::array<PlotLane, kPlotLanes> kPlotLaneTable = [] {
    std::array<PlotLane, kPlotLanes> lanes{};
    int n = 0;
    for (const DataTxtColumn& c : kDataTxtColumnTable) lanes[n++] = {c.offset, c.isInt, c.name};
    // The record's doubles no column shows, in record order.
    for (const RecordLane& r : kRecordLaneTable) {
        bool inLog = false;
        for (const DataTxtColumn& c : kDataTxtColumnTable) inLog |= c.offset == r.offset;
        if (!inLog) lanes[n++] = {r.offset, false, r.name};
    }
    return lanes;
}();
static_assert(kPlotLaneTable[kPlotLanes - 1].name != nullptr, "two record values beside the log");
