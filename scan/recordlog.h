// The record log: a subscriber of the scan's record stream that turns each batch into "Data.Txt"
// lines. Unlike a bare stream it knows when data was lost (the file could not be opened, or a
// write failed) and says so, while the scan goes on. The scan's end closes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "scan/recordstream.h"
#include "scan/scanrecord.h"

// What the operator must be told about this scan's log.
struct LogHealth {
    bool openFailed = false;     // OpenScanLog could not create or empty the file
    bool writeFailed = false;    // a write (or the sync at the close) did not reach the file
    int64_t recordsWritten = 0;  // lines that reached the file since OpenScanLog
    int64_t recordsLost = 0;     // records handed in since OpenScanLog that did not
    std::string reason;          // strerror text of the first failure
    std::string lastReason;      // the same of the latest, which later losses are counted under
    bool syncFailed = false;     // the written lines may not be on the disk
    bool Lost() const { return openFailed || writeFailed; }
};

// Where the log's whole lines are, for a reader of the file while it is written: every line up to
// `end` has reached the file (the writes of a batch return before the tick does).
struct LogProgress {
    std::string path;     // empty: no file to read again (standard output, or none opened)
    uint64_t device = 0;  // the file the log writes, to tell it from another under the name
    uint64_t inode = 0;
    int64_t begin = 0;     // offset of the scan's first line
    int64_t end = 0;       // just past the last whole line written
    int64_t lines = 0;     // records written since the scan's first line
    int64_t lost = 0;      // records handed in and not written: lines no longer number records
    uint64_t opening = 0;  // counts OpenScanLog: a new scan's lines start afresh, in the same file
    std::string why;       // with no path: why there is no file to read
};

class RecordLog final : public RecordSubscriber {
  public:
    RecordLog();
    ~RecordLog() override;  // flushes and closes an open log
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    // The stream: the log is opened as a step of its own (its outcome is reported where the
    // start reaches it), takes every batch, and is closed by the scan's end.
    void Begin(const ScanBegin&) override {}
    void Batch(const RecordBatch& batch) override { LogScanRecords(batch.buffer, batch.count); }
    void End(const ScanEnd&) override { CloseScanLog(); }

    // Every scan start: the losses of an earlier scan are not this one's, whether or not this
    // scan gets as far as opening its log.
    void ForgetLosses();
    // Creates `path`, takes its write lock, and only then empties it; afterwards a log is open,
    // or none when that failed (a log another process holds locked is left as it is). With an
    // output descriptor set, that descriptor is written as it is instead: not emptied, not locked.
    void OpenScanLog(const std::string& path = "Data.Txt");
    // Every later scan writes to a duplicate of `fd` (standard output); -1 goes back to the path.
    void SetOutputDescriptor(int fd) { outputFd_ = fd; }
    bool WritesDescriptor() const { return outputFd_ >= 0; }
    // Set: writes to a pipe, FIFO, socket or terminal wait for their reader only until a stop is
    // asked for (and a second more); after that the batch, and the scan's later ones, are lost,
    // so a reader that stopped reading never holds the stop. Unset: they wait for ever.
    void SetStopRequested(std::function<bool()> stopRequested) {
        stopRequested_ = std::move(stopRequested);
    }
    // From OpenScanLog to CloseScanLog: records handed in count as logged or lost.
    bool InScan() const;
    // Writes records 0..count-1 of `buffer` (a scan buffer: a 4-byte lead, then records); count
    // is clipped to what a scan buffer holds.
    // Nothing happens for count <= 0 or with no log open. A batch that fails is cut back to its
    // last whole line and counted as lost; the next batch is tried again.
    void LogScanRecords(const unsigned char* buffer, int32_t count);
    // Syncs the file's data to the disk and closes; afterwards no log is open. A failing sync
    // or close is a loss like a failed write.
    void CloseScanLog();
    bool IsOpen() const;

    const LogHealth& Health() const { return health_; }
    // Of the scan's log, open or closed since.
    LogProgress Progress() const;
    // One line for the operator, e.g. "Data.Txt: No space left on device - 812 records not
    // logged"; empty while nothing was lost.
    std::string LossText() const;

    // The process that holds `path`'s write lock (a scan writing it), or 0 when none does.
    // Only for a process that holds no lock on the file itself: the descriptor it opens and
    // closes would drop that lock (the locks belong to the process, not to a descriptor).
    static int LockHolder(const std::string& path);

  private:
    void NoteLateFailure(int error);
    void NoteOpenFailure(const std::string& reason);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int outputFd_ = -1;
    uint64_t openings_ = 0;
    std::function<bool()> stopRequested_;
    LogHealth health_;
};

// The operator's line for a log's losses (RecordLog::LossText); empty while nothing was lost.
std::string LossText(const std::string& path, const LogHealth& health);
