// The plotted lanes of a record: its eight doubles in the order they lie in the record, named
// after the log column each one fills, or after the summary value it alone feeds.
#pragma once

#include <array>

#include "scan/scanrecord.h"

inline constexpr int kRecordLanes = 8;

struct RecordLane {
    int offset;
    const char* name;
};

inline constexpr std::array<RecordLane, kRecordLanes> kRecordLaneTable{{
    {kOffCol2, "Col 2"},
    {kOffSummaryA1, "A1"},
    {kOffCol3, "Col 3"},
    {kOffSummaryA2, "A2"},
    {kOffCol5, "Col 5"},
    {kOffCol4A3, "Col 4"},
    {kOffCol7, "Col 7"},
    {kOffCol6, "Col 6"},
}};
