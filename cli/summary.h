// The closing summary of a scanrec run as one JSON object. Numbers never depend on the locale;
// values that are not finite are written as strings ("inf", "-inf", "nan"), which JSON has no
// number for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RunSummary {
    std::string command;  // "endless", "single", "clear-users"
    int exitCode = 0;
    bool connected = false;
    int64_t recordsScanned = 0;
    int64_t recordsLogged = 0;
    int64_t recordsLost = 0;
    std::string lossReason;  // empty: nothing lost
    int64_t bytesDropped = 0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    std::string status;  // the last status word shown, 8 hex digits; empty: none
    // Single shot.
    std::optional<int32_t> bytesRead;
    double readTimeMs = 0.0;
    double megabytesPerSecond = 0.0;  // a megabyte is 1,000,000 bytes
    bool waitCancelled = false;
    // clear-users: the reset's result, 8 hex digits.
    std::string clearUsersResult;
};

std::string JsonString(const std::string& text);
std::string JsonNumber(double value);
std::string JsonSummary(const RunSummary& s);
