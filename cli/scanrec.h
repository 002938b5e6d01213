// One scanrec run: the window's start-up, then the command through the same scan and service
// code as the window (its tick every tick period, the stop, the single shot), with the outcomes
// on standard error and the summary on standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "device/device.h"
#include "platform/clock.h"
#include "platform/signalpipe.h"

struct ScanrecIo {
    Console& console;    // what the scan reports, and progress (standard error)
    std::FILE* summary;  // the closing summary (standard output, or standard error)
    const SignalPipe& signals;
    // Waits up to the given milliseconds for the next tick; empty: on the signal pipe, so a
    // signal ends the wait at once. Tests move their clock here.
    std::function<void(int)> wait;
    // Milliseconds since 1970 for the summary's start and end; empty: the system clock.
    std::function<int64_t()> wallClock;
    // The descriptor `--out -` writes to.
    int standardOutput = 1;
};

// `executablePath` names the online title and is where the default settings and board files
// lie. Returns the exit code.
// The JSON summary of a run refused for its command line: the same keys as the command's run.
// `board`: the description beside the library loaded (no board call is made for it).
std::string UsageErrorJson(const ScanrecOptions& parsed, const std::vector<std::string>& args,
                           const std::string& error, const BoardDescriptionFile& board);

int RunScanrec(const ScanrecOptions& options, Device& device, Clock& clock,
               const std::string& executablePath, ScanrecIo io);
