// One account of a scan's records: what the board delivered, what reached the log, and every
// way a record or a byte went missing. A run is clean only when nothing went missing that could
// be seen; what the board's description does not declare cannot be seen, and stays unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    // Bytes of a record cut short by the end of its pull: the log cannot take it.
    int64_t partialBytes = 0;
    // Records pulled after the stop command, from what the board still held.
    int64_t drained = 0;
    // The stop's drain reached its bound while the board still delivered records.
    bool drainCut = false;
    // A pull of the stop's drain failed with this result: what the board held stayed there.
    std::optional<int32_t> drainFailed;
    // Every status word read during the scan, OR'd.
    int32_t statusBits = 0;
    // The status bits the board's description says mean a spool overflow; empty: undeclared.
    std::optional<int32_t> overflowBits;
    // Kept where the description declares a counter column: records the counter skipped (lost
    // before they reached the program) and records whose counter did not move on (invented:
    // never filled, or repeated).
    struct Counter {
        int64_t gaps = 0;
        int64_t repeats = 0;
    };
    std::optional<Counter> counter;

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
    // Empty: the board's description declares no overflow bits, so it cannot be seen.
    std::optional<bool> SpoolOverflowed() const {
        if (!overflowBits) return std::nullopt;
        return (statusBits & *overflowBits) != 0;
    }
    // Nothing that could be seen went missing.
    bool Lossless() const {
        return LostAtFile() == 0 && refusedPulls == 0 && droppedBytes == 0 && partialBytes == 0 &&
               !drainCut && !drainFailed && SpoolOverflowed() != true &&
               (!counter || (counter->gaps == 0 && counter->repeats == 0));
    }
};
