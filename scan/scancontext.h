// Everything the scan steps share: the two seams to the board and the clock, the front end they
// report to, the option table, the connection flag, the scan state and the record log. One
// instance lives as long as the program's connection.
#pragma once

#include <cstdint>
#include <string>

#include "device/device.h"
#include "device/options.h"
#include "platform/clock.h"
#include "scan/datatxt.h"
#include "scan/recordlog.h"
#include "scan/recordstream.h"
#include "scan/scanfrontend.h"
#include "scan/scanstate.h"

struct ScanContext {
    ScanContext(Device& d, Clock& c, ScanFrontEnd& f) : device(d), clock(c), front(f) {}

    Device& device;
    Clock& clock;
    ScanFrontEnd& front;

    OptionTable options;
    int32_t FOnline = 0;
    int64_t CounterFrequency = 0;  // counts per second, read once at start-up
    ScanState state;
    RecordLog log;
    std::string logPath = kDataTxtName;
    // Every batch the scan logs, for the consumers besides the log.
    RecordStream stream;
    // The record limit an endless scan gives the board: 0, none (the window's), or a count a
    // front end wants exactly.
    int32_t endlessRecordLimit = 0;
    // The board library's description as read at the scan's start.
    BoardDescriptionFile board;  // optional: receives every logged batch
};
