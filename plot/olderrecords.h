// The live plot's records older than its ring, read back from the log the scan is writing, the
// way scanview reads a log: a sparse line index built as the log grows, then the wanted lines
// parsed from the nearest indexed line on. A log line numbers a record only while the log has
// lost nothing, so a log with losses, one that is not a regular file, another file under the name
// or lines that do not match the records are refused, with the reason.
//
// Threads: OlderRecordReader runs the reads on a thread of its own. The GUI thread asks (Ask) and
// collects (Take); between the two a single mailbox guarded by a mutex is the only hand-over. A
// newer request supersedes an older one and cancels it while it runs; a result is taken on the
// GUI thread's own time (the plot's frame), so the scan's tick never waits for the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logtext/lineindex.h"
#include "plot/minmaxpyramid.h"
#include "scan/datatxt.h"
#include "scan/recordlog.h"

class ScanSeries;

// Lines [first, first + rows) of the log column by column (column c of line first + k at
// values[c * rows + k]), as logged; `refused`
// says why they are not there. `extremes` of lines [checkFrom, checkTo), per span of checkWidth
// lines and per column (span-major), let the reader's caller hold them against its records.
struct OlderRecords {
    uint64_t ticket = 0;
    int64_t first = 0, rows = 0;
    std::vector<double> values;
    int64_t checkFrom = 0, checkTo = 0, checkWidth = 1;
    std::vector<BinStats> extremes;
    std::string refused;
};

// The reading itself, on whatever thread calls it (one at a time).
class OlderRecordLog {
  public:
    static constexpr int64_t kMaxRecords = int64_t{1} << 20;

    OlderRecordLog() = default;
    ~OlderRecordLog();
    OlderRecordLog(const OlderRecordLog&) = delete;
    OlderRecordLog& operator=(const OlderRecordLog&) = delete;

    // Lines [first, last) (line 0: the scan's first record; at most kMaxRecords), of those
    // `written` says are whole. `checkWidth`: the extremes are taken per span of that many lines,
    // spans starting at `checkOrigin` plus a multiple of the width, over the whole spans inside
    // what was read.
    OlderRecords Read(const LogProgress& written, int64_t first, int64_t last, int64_t checkWidth,
                      int64_t checkOrigin = 0, const std::atomic<bool>* cancel = nullptr);
    // Lines indexed so far, and the offset just past them.
    int64_t IndexedLines() const { return lines_; }
    int64_t IndexedEnd() const { return end_; }

  private:
    std::string Open(const LogProgress& written);
    std::string Grow(const LogProgress& written, const std::atomic<bool>* cancel);
    void Close();

    int fd_ = -1;
    uint64_t device_ = 0, inode_ = 0, opening_ = 0;
    std::string path_;
    LineIndex index_;
    int64_t end_ = 0;    // the index covers the file up to here
    int64_t lines_ = 0;  // lines before end_
};

// Whether read-back lines agree with the records the series holds: per log column, the same
// counts of values and of non-finite ones, and the extremes equal up to the log's rounding
// (three decimals). Empty when they agree, else why not. `origin`: the scan's record number of
// the series' record 0.
std::string CheckAgainstSeries(const OlderRecords& read, const ScanSeries& series, int64_t origin);

class OlderRecordReader {
  public:
    OlderRecordReader();
    ~OlderRecordReader();

    // Reads lines [first, last) as OlderRecordLog::Read does, in place of any earlier request;
    // its result carries `ticket`.
    void Ask(uint64_t ticket, const LogProgress& written, int64_t first, int64_t last,
             int64_t checkWidth, int64_t checkOrigin = 0);
    // Drops what was asked and not yet taken (a new scan).
    void Cancel();
    // The newest result, once; none while the read runs.
    std::optional<OlderRecords> Take();
    // Waits until the request is answered, then takes its result (tests, and an orderly end).
    std::optional<OlderRecords> WaitAndTake();

  private:
    struct Request {
        uint64_t ticket = 0;
        LogProgress written;
        int64_t first = 0, last = 0, checkWidth = 1, checkOrigin = 0;
    };
    void Work();

    OlderRecordLog log_;  // only the worker thread touches it
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> asked_;
    std::optional<OlderRecords> answered_;
    bool busy_ = false;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};
