// The closing summary of a scanrec run: made from typed values, as one JSON object or as the
// text the window's summary box and read-time line show. Numbers never depend on the locale;
// values that are not finite are written as strings ("inf", "-inf", "nan"), which JSON has no
// number for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/recordledger.h"
#include "scan/recordlog.h"

struct RunSummary {
    std::string command;  // "endless", "single", "clear-users"
    std::string version;
    std::string logPath;          // as given on the command line
    std::string start, end;       // ISO 8601, UTC; empty: the recording never started
    double elapsedSeconds = 0.0;  // of the recording, on the program's clock
    int exitCode = 0;
    bool connected = false;
    std::string error;                 // the first failure, in the system's words; empty: none
    std::optional<int32_t> errorCode;  // the board library's result behind it, where there is one
    // Every delivered record was logged and the run ended well (exit code 0).
    bool lossless = false;
    int64_t recordsScanned = 0;
    RecordLedger ledger;
    LogHealth log;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    std::optional<int32_t> status;  // the last status word read while recording
    std::optional<int32_t> statusAfterStop;
    // The board's description: where it was found (empty: none), and what cannot be seen.
    std::string boardDescription;
    std::vector<std::string> unseen;
    // Stretches of a second or more without a record while recording.
    int64_t stalls = 0;
    double longestStallSeconds = 0.0;
    // Single shot.
    std::optional<int32_t> bytesRead;
    std::optional<double> readTimeMs;          // empty: the counter's frequency is unknown
    std::optional<double> megabytesPerSecond;  // a megabyte is 1,000,000 bytes
    bool waitCancelled = false;
    // clear-users.
    std::optional<int32_t> clearUsersResult;
};

std::string JsonNumber(double value);
std::string JsonSummary(const RunSummary& s);
// A wall-clock time as "2026-12-12T21:27:45.123Z".
std::string IsoUtc(int64_t unixMilliseconds);
