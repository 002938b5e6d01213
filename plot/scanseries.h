// What a plot holds of a scan: every record of a recent window in full detail (a ring per lane)
// and the whole scan as a min/max pyramid. Memory is bounded whatever the scan's length:
// lanes x detailCapacity doubles for the ring, under lanes x 2 x binCapacity bins of statistics
// for the pyramid (with the defaults, 8 MiB a lane for the ring and under 9 MiB a lane for the
// pyramid: 153 MiB at most for the live plot's nine lanes). Older records read back from the log
// add up to detailCapacity records of the log's lanes while a view of them is held.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/hugepages.h"
#include "plot/minmaxpyramid.h"

class ScanSeries {
  public:
    struct Limits {
        int64_t detailCapacity = int64_t{1} << 20;  // records held in full; a power of two
        int64_t baseBinWidth = 16;                  // records per bin until the pyramid coarsens
        int64_t binCapacity = int64_t{1} << 16;     // bins of the finest level; a power of two
    };

    ScanSeries(int lanes, Limits limits);
    explicit ScanSeries(int lanes) : ScanSeries(lanes, Limits{}) {}

    // Forgets every record; the next one appended is record 0.
    void Clear();
    // Appends `rows` records, each Lanes() doubles side by side. `pieces`, where they were cut
    // by Grid() for these records at Count(), spare the pyramid its pass over the records.
    void Append(const double* values, int64_t rows, const BinPieces* pieces = nullptr);
    BinGrid Grid() const { return pyramid_.Grid(); }

    // A file viewer's detail window, anywhere in the series: records [first, first + rows) in
    // place of the last ones, read back from its file as the view zooms in. A call that starts
    // where the previous one ended adds to it; at most detailCapacity records in all.
    void PlaceDetail(int64_t first, const double* values, int64_t rows);

    // A live plot's older detail, beside the ring of the latest records: records [first, first +
    // rows) read back from the log, lane by lane (lane l's record first + k at values[l * rows +
    // k]) for the first `heldLanes` lanes (the others are not in the log and stay bins there).
    // Replaces any older detail placed before; at most detailCapacity records are kept. Where it
    // reaches the ring's first record the two are one detail window, and records leaving the ring
    // then stay held in it; otherwise the older records are the detail window and the ring's are
    // drawn as bins until ForgetOlder().
    void PlaceOlder(int64_t first, const double* values, int64_t rows, int heldLanes);
    void ForgetOlder();
    bool HasOlder() const { return olderBegin_ >= 0; }
    // The first record of the ring of the latest records.
    int64_t RingBegin() const;

    // Appends to the pyramid alone, for a caller that can read records back and place them
    // itself: none of them is held in full; the records held before stay held.
    void AppendUnheld(const double* values, int64_t rows, const BinPieces* pieces = nullptr);

    int Lanes() const { return pyramid_.Lanes(); }
    int64_t DetailCapacity() const { return limits_.detailCapacity; }
    int64_t Count() const { return pyramid_.Count(); }
    // The first record still held in full detail; Count() when there are none.
    int64_t DetailBegin() const;
    // The end of the records held in full: Count() unless placed.
    int64_t DetailEnd() const;
    bool HasDetail(int64_t record) const { return record >= DetailBegin() && record < DetailEnd(); }
    // The same for one lane: older detail holds only the lanes the log holds.
    bool HasDetail(int lane, int64_t record) const;
    // A record's value; only for records with HasDetail(lane, record).
    double Value(int lane, int64_t record) const;
    // Minimum and maximum of a lane over records [first, last): exact where the records are held
    // in full, else from the pyramid's bins, which may reach a bin beyond either end.
    MinMax Range(int lane, int64_t first, int64_t last) const;
    // The statistics of records [first, last): exact from Covered(first, last).first to its
    // .second, the span rounded outwards to whole bins where it reaches before ExactFrom().
    // Without `moments`, mean and m2 are left unset: what a picture needs, cheaper.
    BinStats Stats(int lane, int64_t first, int64_t last, bool moments = true) const;
    // Records before this one are held only as whole bins of the pyramid; from here on every
    // record can be told apart (the ring, and the one bin that holds the records just before it).
    int64_t ExactFrom() const;
    // Records per bin of the pyramid's finest level: how finely records before ExactFrom() are
    // held.
    int64_t BinWidth() const { return pyramid_.BaseBinWidth(); }
    // The same at the other end: Count(), unless a placed detail window ends before the last
    // record; records from here on are held only as whole bins again.
    int64_t ExactTo() const;
    // The records Stats and Range actually cover for [first, last).
    std::pair<int64_t, int64_t> Covered(int64_t first, int64_t last) const;

    // Where pixel columns split the records: the records of column c of a view [x0, x1) in
    // `columns` columns are [Boundary(x0 + c*w), Boundary(x0 + (c+1)*w)), w = (x1 - x0) / columns.
    // A record belongs to the column its middle falls into; before ExactFrom() boundaries snap to
    // the nearest bin edge. So every record counts in exactly one column, the first and the last
    // included, and the hover can name exactly the records a column draws.
    int64_t Boundary(double x) const;
    // Per pixel column, the statistics of the records it covers (as Boundary splits them), all
    // but mean and m2.
    void Columns(int lane, double x0, double x1, int columns, BinStats* out) const;
    // One column's: records [from, to), all but mean and m2.
    BinStats Column(int lane, int64_t from, int64_t to) const;
    // The same as minimum and maximum, NaN left out.
    void Envelope(int lane, double x0, double x1, int columns, MinMax* out) const;

    // Rising crossings of `level` over records [first, last) held in detail, with a hysteresis of
    // `band` below it: their number and the records of the first and the last.
    struct Crossings {
        int64_t count = 0, first = -1, last = -1;
    };
    Crossings RisingCrossings(int lane, int64_t first, int64_t last, double level,
                              double band) const;

    // The bytes the store uses: the ring as far as records have filled it, and the pyramid with
    // what it has reserved.
    std::size_t MemoryBytes() const;
    // The same without the pyramid's reserve: what records have touched, so what is resident.
    std::size_t UsedBytes() const;
    // The most MemoryBytes() can reach with these limits, whatever the scan's length, without
    // older detail; older detail of `lanes` lanes adds at most MaxOlderBytes().
    static std::size_t MaxMemoryBytes(int lanes, const Limits& limits);
    static std::size_t MaxOlderBytes(int lanes, const Limits& limits);

  private:
    std::size_t OlderBytes() const;
    void AllocateRing();
    // All but mean and m2 of records [from, to), all held in the ring.
    BinStats RingExtremes(int lane, int64_t from, int64_t to) const;
    void EndPlacement();
    void AppendToPyramid(const double* values, int64_t rows, const BinPieces* pieces);
    // The held values of records [from, from + n) of a lane, as far as they lie side by side in
    // one store: n is cut to that run.
    const double* Run(int lane, int64_t from, int64_t& n) const;
    // Records [begin, end) of a lane that can be told apart (on the pyramid's bin edges, end
    // Count() where the held records reach the last).
    std::pair<int64_t, int64_t> ExactSpan(int lane) const;
    bool OlderJoined() const { return olderBegin_ >= 0 && olderEnd_ >= RingBegin(); }
    bool LaneInOlder(int lane) const { return olderBegin_ >= 0 && lane < olderLanes_; }
    // Before the ring overwrites records [RingBegin(), newBegin), joined older detail keeps them.
    void KeepLeavingRecords(int64_t newBegin);

    Limits limits_;
    std::vector<HugePageArray<double>> ring_;  // allocated at the first record
    MinMaxPyramid pyramid_;
    int64_t placedBegin_ = -1, placedEnd_ = 0;
    int64_t appendedFrom_ = 0;  // the ring's records before this were overwritten by a placement
    // Older detail: records [olderBegin_, olderEnd_) of the first olderLanes_ lanes, indexed as
    // the ring is (record & (detailCapacity - 1)); allocated at the first placement.
    std::vector<HugePageArray<double>> older_;
    int64_t olderBegin_ = -1, olderEnd_ = 0;
    int olderLanes_ = 0;
};
