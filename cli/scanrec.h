// One scanrec run: the window's start-up, then the command through the window's own handlers
// (buScanStartClick, TimerTimer every 50 ms, the stop, the single shot, the service controls),
// with texts on standard error and the summary on standard output.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "cli/arguments.h"
#include "cli/console.h"
#include "device/device.h"
#include "platform/clock.h"
#include "platform/signalpipe.h"

struct ScanrecIo {
    Console& console;    // texts and progress (standard error)
    std::FILE* summary;  // the closing summary (standard output, or standard error)
    const SignalPipe& signals;
    // Waits up to the given milliseconds for the next tick; empty: on the signal pipe, so a
    // signal ends the wait at once. Tests move their clock here.
    std::function<void(int)> wait;
};

// `executablePath` names the online title and is where the default settings and board files
// lie. Returns the exit code.
int RunScanrec(const ScanrecOptions& options, Device& device, Clock& clock,
               const std::string& executablePath, ScanrecIo io);
