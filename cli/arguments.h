// scanrec's command line: the command, its options, and every value checked before the board
// is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scan/datatxt.h"

enum class Command { Endless, Single, ClearUsers, Help, Version };

struct ScanrecOptions {
    Command command = Command::Help;
    double seconds = 0.0;  // endless: how long to record
    bool strobe = false;
    bool physMem = false;
    std::optional<int> timeFactor;
    std::string settingsPath;  // empty: the window's, beside the executable
    std::string outPath = kDataTxtName;
    bool outToStdout = false;  // --out -
    std::optional<double> timeout;
    bool json = false;
    bool quiet = false;
};

struct ParsedArguments {
    ScanrecOptions options;
    std::string error;  // one line naming the bad value; empty when the line is good
};

// argv[0] is the program and is skipped.
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// A decimal number of seconds (digits with an optional fraction): not negative, not above
// kMaxSeconds. Empty for anything else.
std::optional<double> ParseSeconds(const std::string& text);
inline constexpr double kMaxSeconds = 1e9;  // about 31 years; far below the clock's range

std::string UsageText();
