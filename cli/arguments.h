// scanrec's command line: the command, its options, and every value checked before the board
// is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scan/datatxt.h"

enum class Command { Endless, Single, ClearUsers, Help, Version, ShowSettings, SetSettings };

struct ScanrecOptions {
    Command command = Command::Help;
    // endless: how long to record and how many records; neither: until a signal. Whichever limit
    // comes first ends the recording.
    std::optional<double> seconds;
    std::optional<int64_t> records;
    bool strobe = false;
    bool physMem = false;
    std::optional<int> timeFactor;
    std::string settingsPath;            // empty: the window's, beside the executable
    std::string outPath = kDataTxtName;  // as given; "-" for standard output
    bool outToStdout = false;            // --out -
    std::optional<double> timeout;
    bool json = false;
    std::string jsonPath;  // --json=FILE: the summary to this file; empty: standard output
    // A stretch without a record longer than this while recording fails the run (exit 4).
    std::optional<double> maxStall;
    bool quiet = false;
    // --set KEY=VALUE, in order: the key as the settings file spells it.
    std::vector<std::pair<std::string, std::string>> settingsToSet;
};

struct ParsedArguments {
    ScanrecOptions options;
    std::string error;  // one line naming the bad value; empty when the line is good
};

// argv[0] is the program and is skipped.
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// A duration in seconds: a decimal number (digits with an optional fraction) with an optional
// unit, "ms", "s", "m" or "h" (a bare number is seconds); not negative, not above kMaxSeconds.
// Empty for anything else.
std::optional<double> ParseDuration(const std::string& text);
inline constexpr double kMaxSeconds = 1e9;  // about 31 years; far below the clock's range
// A record count: whole, at least 1, at most kMaxRecords.
std::optional<int64_t> ParseRecordCount(const std::string& text);
inline constexpr int64_t kMaxRecords = int64_t{1} << 53;

std::string UsageText();
// Whether the command line asks for a JSON summary, looked for also where it could not be parsed
// (so a usage error gets its summary too): the file ("" = standard output), or empty.
std::optional<std::string> JsonRequested(const std::vector<std::string>& args);
