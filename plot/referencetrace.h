// A reference trace: what the view showed when the operator held it, or a recorded log loaded
// from its file, kept to be drawn faintly under the live lanes and compared with them. Its lanes
// are the plot's first lanes in order (a log's seven columns are the plot's first seven). It is
// aligned by one of its records, its anchor: at the live trigger point while one is shown, or at
// a live record the operator picks. Memory is bounded whatever the records held: at most
// kMaxSamples a lane, every Stride()-th record where there were more. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plot/minmaxpyramid.h"
#include "plot/seriesviews.h"

class ReferenceTrace {
  public:
    static constexpr int64_t kMaxSamples = int64_t{1} << 19;  // 4 MiB a lane

    enum class Align { Trigger, Record };

    // Starts a reference of `lanes` lanes from `source` (what the read-out names it by); rows
    // come with Add, in record order, each standing for `step` records.
    void Begin(int lanes, std::string source, int64_t step = 1);
    // One record's values, the reference's lanes side by side. A reference that reaches
    // kMaxSamples keeps every other sample from then on.
    void Add(const double* row);
    void Clear();

    bool Empty() const { return records_ == 0; }
    int Lanes() const { return lanes_; }
    int64_t Records() const { return records_; }  // in the reference's own numbering
    int64_t Stride() const { return stride_; }
    const std::string& Source() const { return source_; }

    // The reference's record that aligns (0: its first).
    void SetAnchor(int64_t record) { anchor_ = record; }
    int64_t Anchor() const { return anchor_; }
    void AlignAtTrigger() { align_ = Align::Trigger; }
    void AlignAtRecord(double liveRecord);
    Align Alignment() const { return align_; }
    double AlignedRecord() const { return record_; }
    // The live trigger point shown now (negative: none); used while aligned at the trigger.
    void SetTriggerPoint(double record) { trigger_ = record; }
    // The live record the anchor lies at now; NaN while aligned at the trigger and none is shown.
    double LiveAnchor() const;
    bool Placed() const { return !Empty() && LiveAnchor() == LiveAnchor(); }

    // The reference's value at live record position x: between samples on the line joining
    // them; NaN outside the reference or while not placed.
    double At(int lane, double x) const;
    // The samples lying at live records [x0, x1): their extremes (Empty() when none).
    MinMax Range(int lane, double x0, double x1) const;

  private:
    double Sample(int lane, int64_t k) const {
        return samples_[static_cast<std::size_t>(k * lanes_ + lane)];
    }
    int64_t Samples() const { return static_cast<int64_t>(samples_.size()) / std::max(lanes_, 1); }

    int lanes_ = 0;
    std::string source_;
    std::vector<double> samples_;  // every stride_-th record, lanes side by side
    int64_t records_ = 0;
    int64_t stride_ = 1;
    int64_t step_ = 1;  // records an Add stands for
    int64_t anchor_ = 0;
    Align align_ = Align::Record;
    double record_ = 0;
    double trigger_ = -1;
};

// Live minus reference over live records [first, last) of a lane: where both have a value (the
// live record held in full, the reference placed there), NaN left out. At most kMaxCompared
// records are compared, evenly spread, where the span holds more: the read-out follows every
// frame, so its cost stays that of a few columns of drawing whatever the span.
struct ReferenceDifference {
    static constexpr int64_t kMaxCompared = int64_t{1} << 14;
    int64_t count = 0;
    double mean = 0, rms = 0, min = 0, max = 0;
};
ReferenceDifference CompareWithReference(SeriesReadings series, const ReferenceTrace& reference,
                                         int lane, int64_t first, int64_t last);

// Holds records [first, last) of a series' first `lanes` lanes as `reference`: every record where
// all are held in full and no more than kMaxSamples, else kHeldBins samples each the mean of the
// records it stands for (a picture's worth, taken at once on the GUI thread). `anchor`: the
// series' record that aligns (the trigger point shown, or `first`); the reference is placed
// where it was taken.
inline constexpr int64_t kHeldBins = int64_t{1} << 14;
void HoldView(SeriesReadings series, int lanes, int64_t first, int64_t last, int64_t anchor,
              double triggerShown, ReferenceTrace& reference);

// Loads a recorded log (Data.Txt's lines) as `reference`, anchored at its line `anchorLine`
// (0: the first). Empty on success, else why not (the reference is then left empty).
std::string LoadReferenceLog(const std::string& path, int64_t anchorLine,
                             ReferenceTrace& reference);
