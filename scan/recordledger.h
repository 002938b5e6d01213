// One account of a scan's records: what the board delivered, what reached the log, and every
// way a record or a byte went missing. A run is clean only when nothing went missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/recorderstatus.h"

struct RecordLedger {
    // Records of pulls the scan took (each pull's whole 72-byte records), logged or not.
    int64_t delivered = 0;
    int64_t logged = 0;  // lines that reached the log
    // Delivered but not logged, by the reason the log gave (e.g. "No space left on device").
    struct Loss {
        std::string reason;
        int64_t records = 0;
    };
    std::vector<Loss> lostAtFile;
    // Pulls whose byte count the buffer cannot hold: none of their data is trusted.
    int64_t refusedPulls = 0;
    int64_t refusedBytes = 0;
    // Pulled while the recorder reported no record size to count them by.
    int64_t droppedBytes = 0;
    // Records pulled after the stop command, from what the board still held.
    int64_t drained = 0;
    // The stop's drain reached its limit with its last pull still full: records stayed behind.
    bool drainCut = false;
    // Every status word read during the scan, OR'd (recorderstatus.h says what the bits mean).
    int32_t statusBits = 0;

    int64_t LostAtFile() const {
        int64_t n = 0;
        for (const Loss& l : lostAtFile) n += l.records;
        return n;
    }
    void AddLoss(const std::string& reason, int64_t records) {
        if (records <= 0) return;
        for (Loss& l : lostAtFile) {
            if (l.reason == reason) {
                l.records += records;
                return;
            }
        }
        lostAtFile.push_back({reason, records});
    }
    bool SpoolOverflowed() const;
    bool Lossless() const {
        return LostAtFile() == 0 && refusedPulls == 0 && droppedBytes == 0 && !drainCut &&
               !SpoolOverflowed();
    }
};

inline bool RecordLedger::SpoolOverflowed() const {
    return (statusBits & kStatusSpoolOverflow) != 0;
}
