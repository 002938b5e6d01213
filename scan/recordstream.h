// A scan's records as one stream: its begin (what a consumer needs to read the records), its
// batches of whole records in the order they were pulled, and its end (with the ledger). The
// scan steps only publish; every consumer subscribes: the record log first (the scan context
// subscribes it, and the end closes it), then the summary's A1-A3, the live plot's feed, and any
// later one (derived lanes, a capture writer, a remote view). Subscribers are called in the
// order they subscribed.
//
// Threads: none. The stream is published by the scan steps on the thread that runs them (the
// window's GUI thread, scanrec's main thread) and each subscriber is called there, inside the
// tick: it copies what it keeps and returns at once. The live plot's feed (plot/recordfeed.h)
// is the one hand-over from the tick to the plot's own timers; no consumer polls the scan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "scan/datatxt.h"
#include "scan/recordledger.h"

struct ScanBegin {
    int32_t recordSize = 0;  // as the recorder reported it; records are 72 bytes whatever it says
    std::span<const RecordLane> lanes = kRecordLaneTable;
    // The log column that counts records, where the board's description declares one.
    std::optional<int> counterColumn;
    // Records of this scan published before the subscriber joined: its first batch starts
    // with record number `joinedAt` of the scan (0 for a subscriber there from the start).
    int64_t joinedAt = 0;
};

// Records 0 .. count - 1 of `buffer` (a 4-byte lead, then 72-byte records) are the scan's
// records `first` .. first + count - 1. The buffer is reused once the call returns.
struct RecordBatch {
    const unsigned char* buffer = nullptr;
    int32_t count = 0;
    int64_t first = 0;
};

struct ScanEnd {
    RecordLedger ledger;
};

class RecordSubscriber {
  public:
    virtual ~RecordSubscriber() = default;
    virtual void Begin(const ScanBegin& begin) = 0;
    virtual void Batch(const RecordBatch& batch) = 0;
    virtual void End(const ScanEnd&) {}
};

class RecordStream {
  public:
    // A subscriber that joins during a scan is told that scan's begin at once, with where it
    // joined. Subscribing twice changes nothing.
    void Subscribe(RecordSubscriber& subscriber);
    void Unsubscribe(RecordSubscriber& subscriber);

    void PublishBegin(const ScanBegin& begin);
    // Nothing for count <= 0 or outside a scan.
    void PublishBatch(const unsigned char* buffer, int32_t count);
    void PublishEnd(const RecordLedger& ledger);

    bool InScan() const { return current_.has_value(); }
    int64_t Published() const { return published_; }  // records of the current scan

  private:
    std::vector<RecordSubscriber*> subscribers_;
    std::optional<ScanBegin> current_;
    int64_t published_ = 0;
};
