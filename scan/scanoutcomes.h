// What the scan steps report, typed, the moment it happens: the front ends (the window, scanrec,
// the tests) turn these into what they show. Nothing here is text meant for a reader except the
// reasons the operating system gave; every result code is the board library's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "device/boarddescription.h"
#include "scan/recordledger.h"
#include "scan/recordlog.h"
#include "scan/summaryvalues.h"

// --- connection (start-up) ---
struct BootStarted {};  // the first initialisation failed: the firmware is booted once
struct BootFailed {
    int32_t code;
};
struct InitFailed {
    int32_t code;  // of the initialisation that decided
};
// The resource check failed after the board came up: the program ends.
struct ResourceCheckFailed {};
struct WentOnline {
    std::string executableName;
};

// --- start ---
// Another process's scan writes the log: this scan was not started, the board not touched.
struct LogLocked {
    std::string path;
    int holder;  // its process id
};
struct ScanStarting {};
// What the board library's description says, read at each start (or why there is none).
struct BoardDescribed {
    BoardDescriptionFile file;
};
struct ConfigRefused {
    int32_t results;  // the configuration writes' results, OR'd
};
struct StartStatusRead {
    int32_t status;
};
struct RecordSizeRead {
    int32_t recordSize;
};
// The run command went out: whatever it answered, the scan can now be stopped.
struct RecorderRunning {};
struct RunRefused {
    int32_t results;  // the status and size reads', the strobe and run writes' results, OR'd
};
struct RecorderArmed {};
struct PhysMemProbed {
    int32_t result;
    bool available;
};
// The scan's log was opened (or not: `log` says why).
struct LogOpened {
    std::string path;
    LogHealth log;
};
struct EndlessRecording {};

// --- tick and drain ---
struct StatusPolled {
    int32_t status;
    int32_t result;
};
// A pull the scan took: its records were counted and handed to the log.
struct Pulled {
    int32_t bytes;
    int32_t records;         // whole 72-byte records handed to the log
    int64_t recordsScanned;  // the scan's count so far, by the recorder's record size
    bool drain;              // after the stop command
    std::string logPath;
    LogHealth log;     // after this batch
    bool lossChanged;  // the log lost records, or its reason changed, with this batch
    bool causeChanged;
    SummaryValues last{};  // of the last record logged so far
};
struct PullDropped {
    int32_t recordSize;
    int64_t droppedBytes;  // this scan's, so far
};
struct PullRefused {
    int32_t bytes;
};
struct PullFailed {
    int32_t code;
};
// A pull of the stop's drain failed: the scan ends, and what the board held stays there.
struct DrainFailed {
    int32_t code;
};

// --- stop ---
struct StopStarting {};
struct StopRefused {
    int32_t result;
    RecordLedger ledger{};  // the scan's account so far: the recorder may still be recording
};
struct ScanStopped {
    int64_t recordsScanned;
    SummaryValues last;  // of the last record logged
    std::string logPath;
    LogHealth log;     // after the close
    bool lossChanged;  // the close found a loss not yet reported
    RecordLedger ledger;
};

// --- single shot ---
struct ShotBegins {};
struct ShotWaitStarting {};
// One pass of the wait: the count as read, then the status with the passes so far.
struct ShotCountPolled {
    int32_t count;
};
struct ShotStatusPolled {
    int32_t status;
    int32_t loops;
};
struct ShotWaitCancelled {};
struct ShotCounted {
    int32_t count;
};
struct ShotCountRefused {
    int32_t results;
};
// The timed read: bytes as the library returned them, counts of the clock between the samples
// around the call.
struct ShotRead {
    int32_t bytes;
    int64_t counts;
    int64_t counterFrequency;
};
struct ShotEnded {
    int32_t bytes;
    std::optional<int32_t> records;  // empty: the read was refused (more than the buffer)
    std::string logPath;
    LogHealth log;
    RecordLedger ledger;
    SummaryValues last{};  // of the last record logged
};

// --- recorder disarmed without a scan's stop (a front end leaving the board stopped) ---
struct RecorderDisarmed {
    int32_t result;
};

using ScanOutcome =
    std::variant<BootStarted, BootFailed, InitFailed, ResourceCheckFailed, WentOnline, LogLocked,
                 ScanStarting, BoardDescribed, ConfigRefused, StartStatusRead, RecordSizeRead,
                 RecorderRunning, RunRefused, RecorderArmed, PhysMemProbed, LogOpened,
                 EndlessRecording, StatusPolled, Pulled, PullDropped, PullRefused, PullFailed,
                 DrainFailed, StopStarting, StopRefused, ScanStopped, ShotBegins, ShotWaitStarting,
                 ShotCountPolled, ShotStatusPolled, ShotWaitCancelled, ShotCounted,
                 ShotCountRefused, ShotRead, ShotEnded, RecorderDisarmed>;

// The two controls that act on the board whatever the connection or scan state.
struct TimeFactorWritten {
    int32_t factor;
    int32_t result;
};
struct ServiceUsersCleared {
    int32_t result;
};
