// What "Data.Txt" is, in one place: its name, its seven columns and the record bytes each one
// shows, the longest line the writer can write, and the names of the record's plotted values.
// The writer, scanview's reader, the plot and the tests all take it from here.
#pragma once

#include <array>
#include <cstddef>

#include "scan/scanrecord.h"

// Relative: the log lands in the working directory.
inline constexpr const char* kDataTxtName = "Data.Txt";

inline constexpr int kDataTxtColumns = 7;

struct DataTxtColumn {
    int offset;        // of its value in the 72-byte record
    bool isInt;        // "%5i" of a 32-bit integer; the others are "%.3f" of a double
    const char* name;  // as a lane, a CSV header, a JSON key
};

// In the order the columns stand on a line.
inline constexpr std::array<DataTxtColumn, kDataTxtColumns> kDataTxtColumnTable{{
    {kOffInt, true, "Col 1"},
    {kOffCol2, false, "Col 2"},
    {kOffCol3, false, "Col 3"},
    {kOffCol4A3, false, "Col 4"},
    {kOffCol5, false, "Col 5"},
    {kOffCol6, false, "Col 6"},
    {kOffCol7, false, "Col 7"},
}};

// Two tabs between columns, CR LF at the end (a reader also takes a bare LF).
inline constexpr const char* kDataTxtSeparator = "\t\t";
inline constexpr const char* kDataTxtLineEnd = "\r\n";

// Longest "%.3f" text: "-" and the 309 integer digits of DBL_MAX, then ".000".
inline constexpr int kMaxFixed3Chars = 1 + 309 + 4;
// "-2147483648" is the longest "%5i" text.
inline constexpr int kMaxInt5Chars = 11;
// The longest line the writer writes: seven columns, six double-tab gaps, CR LF.
inline constexpr int kMaxRecordLineChars = kMaxInt5Chars + 6 * (2 + kMaxFixed3Chars) + 2;
// The same without its line end: the longest line a reader has to take.
inline constexpr std::size_t kDataTxtMaxLine = kMaxRecordLineChars - 2;

// The record's eight doubles as the plot shows them, in the order they lie in the record: each
// named after the log column it fills, or after the summary value it alone feeds (A1, A2).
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
