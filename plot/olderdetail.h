// The live plot's view of records older than its ring: on each frame (GUI thread) it takes what
// the reader thread has read back from the log, checks it against the records the series holds
// and places it beside the ring; when the view reaches records held only as bins, it asks for
// them. Until they are placed, or when they cannot be (the reason in Note()), the series keeps
// its bins for them. No widget code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plot/olderrecords.h"
#include "plot/scanseries.h"
#include "scan/recordlog.h"

class OlderDetail {
  public:
    // Lines placed at most: those of one read.
    explicit OlderDetail(ScanSeries& series);

    // Where the log's whole lines are, asked on the GUI thread at each read; unset: no log.
    void SetLog(std::function<LogProgress()> progress) { progress_ = std::move(progress); }
    // A scan begins, or is joined: the series' record 0 is the scan's record `origin` (the log's
    // line origin + 1); what was asked or placed before is forgotten.
    void ScanBegins(int64_t origin);
    // One frame, for a view of records [x0, x1): true when the series' detail changed.
    bool Frame(double x0, double x1);
    // What the bins' label adds: that they are being read back, or why they cannot be.
    const std::string& Note() const { return note_; }
    // Waits for the read asked for to end (tests; an ordinary frame never waits).
    void WaitForRead();

  private:
    struct Asked {
        uint64_t ticket;
        int64_t first, last;  // series records
    };
    bool Place(OlderRecords read);

    ScanSeries& series_;
    OlderRecordReader reader_;
    std::function<LogProgress()> progress_;
    int64_t origin_ = 0;
    uint64_t ticket_ = 0;
    std::optional<Asked> asked_;
    std::optional<std::pair<int64_t, int64_t>> refused_;  // not asked again while the view stays
    std::optional<OlderRecords> arrived_;                 // taken by WaitForRead
    std::string note_;
};
