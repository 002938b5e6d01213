// Everything the scan steps share: the two seams to the board and the clock, the front end they
// report to, the option table, the connection flag, the scan state, the scan buffer and the
// record stream with its two first consumers, the record log and the summary's values. One
// instance lives as long as the program's connection. From outside the scan steps it is only
// configured (paths, limits, the log's output) and subscribed to.
#pragma once

#include <array>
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
#include "scan/summaryvalues.h"

struct ScanContext {
    ScanContext(Device& d, Clock& c, ScanFrontEnd& f) : device(d), clock(c), front(f) {
        // In this order: the summary's values follow what the log took of the same batch.
        stream.Subscribe(log);
        stream.Subscribe(summary);
    }
    ScanContext(const ScanContext&) = delete;
    ScanContext& operator=(const ScanContext&) = delete;

    Device& device;
    Clock& clock;
    ScanFrontEnd& front;

    OptionTable options;
    int32_t FOnline = 0;
    int64_t CounterFrequency = 0;  // counts per second, read once at start-up
    ScanState state;
    // Both acquisition paths read into it from its first byte; the stream's batches point
    // into it.
    alignas(8) std::array<unsigned char, kScanBufferBytes> buffer{};
    RecordLog log;
    SummaryValuesFeed summary{log};
    std::string logPath = kDataTxtName;
    // Every batch the scan pulls, to the log, the summary's values and whoever else subscribes.
    RecordStream stream;
    // The record limit an endless scan gives the board: 0, none (the window's), or a count a
    // front end wants exactly.
    int32_t endlessRecordLimit = 0;
    // The board library's description as read at the scan's start.
    BoardDescriptionFile board;
};
