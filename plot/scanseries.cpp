/*
 * Holds each scan record twice: per lane in a ring of detailCapacity doubles indexed by record &
 * (detailCapacity - 1), and for the whole scan in a min/max pyramid. Append writes to both.
 * PlaceDetail overwrites ring slots with a file's records from anywhere in the scan, and
 * PlaceOlder fills a second store, indexed the same way, with records from before the ring. The
 * placement bounds, appendedFrom_ and the older bounds decide which store DetailBegin, DetailEnd,
 * HasDetail, Value and Run read each record from. Stats, Columns and Range combine exact reads of
 * held records with pyramid bins outside ExactSpan.
 */
#include "plot/scanseries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

// The power-of-two rule lets record & (capacity - 1) serve as the ring index; 1 << 20 gives a mask
// of twenty one-bits.
ScanSeries::ScanSeries(int lanes, Limits limits)
    : limits_(limits), pyramid_(lanes, limits.baseBinWidth, limits.binCapacity) {
    const int64_t d = limits.detailCapacity;
    if (d < 1 || (d & (d - 1))) throw std::invalid_argument("ScanSeries: bad detail capacity");
}

// The ring stays allocated; its old values cannot be reached because Count, and with it every
// detail bound, starts from 0 again.
void ScanSeries::Clear() {
    ForgetOlder();
    pyramid_.Clear();
    placedBegin_ = -1;
    appendedFrom_ = 0;
}

void ScanSeries::AllocateRing() {
    if (!ring_.empty()) return;
    // Not zeroed: pages are only touched as records arrive.
    for (int lane = 0; lane < Lanes(); ++lane)
        ring_.push_back(
            MakeHugePageArray<double>(static_cast<std::size_t>(limits_.detailCapacity)));
}

// New records go to the ring's end again.
void ScanSeries::EndPlacement() {
    // Example: a placement [1000, 2000) with Count 2000 keeps the ring held from 1000, and records
    // 2000 onward join it. A placement that ends before Count is dropped, and the ring is held
    // only from Count.
    if (placedBegin_ < 0) return;
    // A placement up to the last record goes on with the records appended to it.
    appendedFrom_ = placedEnd_ == Count() ? placedBegin_ : Count();
    placedBegin_ = -1;
}

void ScanSeries::PlaceDetail(int64_t first, const double* values, int64_t rows) {
    // A call that does not continue at placedEnd_ starts a new placement at first.
    if (placedBegin_ < 0 || first != placedEnd_) placedBegin_ = placedEnd_ = first;
    // This keeps a placement within detailCapacity records. With capacity 2^20, a placement from 0
    // that has reached 1000000 takes at most 48576 more rows.
    rows = std::min(rows, placedBegin_ + limits_.detailCapacity - placedEnd_);
    if (rows <= 0) return;
    AllocateRing();
    const int64_t mask = limits_.detailCapacity - 1;
    for (int lane = 0; lane < Lanes(); ++lane) {
        double* ring = ring_[static_cast<std::size_t>(lane)].get();
        for (int64_t k = 0; k < rows; ++k) ring[(first + k) & mask] = values[k * Lanes() + lane];
    }
    placedEnd_ = first + rows;
}

// Without pieces that fit, each lane's source is its first value, and the row stride of Lanes()
// doubles lets the pyramid step through the rows.
void ScanSeries::AppendToPyramid(const double* values, int64_t rows, const BinPieces* pieces) {
    if (pieces && pieces->Fit(Count(), rows, Lanes())) {
        pyramid_.Append(*pieces);
        return;
    }
    const unsigned char* sources[MinMaxPyramid::kMaxLanes];
    for (int lane = 0; lane < Lanes(); ++lane)
        sources[lane] = reinterpret_cast<const unsigned char*>(values + lane);
    pyramid_.Append(sources, sizeof(double) * static_cast<std::size_t>(Lanes()), rows);
}

void ScanSeries::Append(const double* values, int64_t rows, const BinPieces* pieces) {
    if (rows <= 0) return;
    AllocateRing();
    // The placement is ended before writing, so the appended records land at the ring's end and
    // the bounds move with them.
    EndPlacement();
    const int lanes = Lanes();
    const int64_t mask = limits_.detailCapacity - 1;
    const int64_t x = Count();
    // The new begin is the ring's first record after this append, so joined older detail copies
    // the records about to be overwritten first.
    if (OlderJoined()) {
        // A batch never comes near the ring's size; one that did would pass records by both.
        if (rows >= limits_.detailCapacity)
            ForgetOlder();
        else
            KeepLeavingRecords(std::max(appendedFrom_, x + rows - limits_.detailCapacity));
    }
    // Only the last detailCapacity rows can stay in the ring.
    const int64_t kept = std::min(rows, limits_.detailCapacity);
    // Example: with capacity 1024 and 3000 rows, only rows 1976 to 2999 are written.
    for (int lane = 0; lane < lanes; ++lane) {
        double* ring = ring_[static_cast<std::size_t>(lane)].get();
        const double* v = values + (rows - kept) * lanes + lane;
        for (int64_t k = rows - kept; k < rows; ++k, v += lanes) ring[(x + k) & mask] = *v;
    }
    AppendToPyramid(values, rows, pieces);
}

void ScanSeries::AppendUnheld(const double* values, int64_t rows, const BinPieces* pieces) {
    if (rows <= 0) return;
    // What the ring holds stays held, as a placement.
    if (placedBegin_ < 0) {
        // The ring's held records become a placement, so DetailEnd stays where it was and the
        // appended records count as unheld.
        placedBegin_ = DetailBegin();
        placedEnd_ = Count();
    }
    AppendToPyramid(values, rows, pieces);
}

void ScanSeries::PlaceOlder(int64_t first, const double* values, int64_t rows, int heldLanes) {
    // The store stays: a view that moves on among older records reuses its pages.
    olderBegin_ = -1;
    olderEnd_ = 0;
    olderLanes_ = 0;
    heldLanes = std::clamp(heldLanes, 0, Lanes());
    // The row count before trimming is the per-lane stride: lane l's values start at values + l *
    // stride.
    const int64_t stride = rows;
    // Records before 0 are dropped, together with their values.
    if (first < 0) {
        values -= first;
        rows += first;
        first = 0;
    }
    // The ring holds the rest as it came.
    const int64_t end = std::min({first + rows, RingBegin(), Count()});
    // Example: first 0 and 3000000 rows, capacity 2^20, ring from 5000000: end is 3000000, and the
    // last 1048576 records, from 1951424, are kept.
    if (end - first > limits_.detailCapacity) {
        values += end - limits_.detailCapacity - first;
        first = end - limits_.detailCapacity;
    }
    if (end <= first || heldLanes == 0) return;
    // Stores are only added here, so a later call with fewer lanes reuses existing ones.
    for (auto lane = static_cast<int>(older_.size()); lane < heldLanes; ++lane)
        older_.push_back(
            MakeHugePageArray<double>(static_cast<std::size_t>(limits_.detailCapacity)));
    const int64_t mask = limits_.detailCapacity - 1;
    for (int lane = 0; lane < heldLanes; ++lane) {
        double* store = older_[static_cast<std::size_t>(lane)].get();
        const double* from = values + lane * stride;
        // In runs that do not wrap around the store.
        for (int64_t x = first; x < end;) {
            const int64_t i = x & mask;
            const int64_t run = std::min(end - x, limits_.detailCapacity - i);
            std::memcpy(store + i, from + (x - first),
                        static_cast<std::size_t>(run) * sizeof(double));
            x += run;
        }
    }
    olderBegin_ = first;
    olderEnd_ = end;
    olderLanes_ = heldLanes;
}

void ScanSeries::ForgetOlder() {
    // Its pages go back: a view of the live end keeps only the ring.
    older_.clear();
    olderBegin_ = -1;
    olderEnd_ = 0;
    olderLanes_ = 0;
}

// Copies the older lanes' ring records from where the store ends, but not before the ring's start,
// up to newBegin. The store shares the ring's index space, so new records overwrite its oldest
// slots, and olderBegin_ moves up to keep at most detailCapacity records.
void ScanSeries::KeepLeavingRecords(int64_t newBegin) {
    const int64_t mask = limits_.detailCapacity - 1;
    for (int lane = 0; lane < olderLanes_; ++lane) {
        const double* ring = ring_[static_cast<std::size_t>(lane)].get();
        double* store = older_[static_cast<std::size_t>(lane)].get();
        for (int64_t x = std::max(olderEnd_, RingBegin()); x < newBegin; ++x)
            store[x & mask] = ring[x & mask];
    }
    olderEnd_ = std::max(olderEnd_, newBegin);
    olderBegin_ = std::max(olderBegin_, olderEnd_ - limits_.detailCapacity);
}

// Example: 1500000 records with capacity 2^20 give 451424, unless a placement put appendedFrom_
// later.
int64_t ScanSeries::RingBegin() const {
    return std::max({int64_t{0}, appendedFrom_, Count() - limits_.detailCapacity});
}

int64_t ScanSeries::DetailBegin() const {
    // The placement wins over older detail, and older detail wins over the ring.
    if (placedBegin_ >= 0) return placedBegin_;
    if (olderBegin_ >= 0) return olderBegin_;
    return RingBegin();
}

int64_t ScanSeries::DetailEnd() const {
    if (placedBegin_ >= 0) return placedEnd_;
    // Older detail that is not joined ends the detail window at olderEnd_; the ring's records are
    // then read as bins.
    if (olderBegin_ >= 0 && !OlderJoined()) return olderEnd_;
    return Count();
}

bool ScanSeries::HasDetail(int lane, int64_t record) const {
    // Lanes the older store lacks are held only in the ring.
    if (olderBegin_ < 0 || LaneInOlder(lane)) return HasDetail(record);
    return record >= RingBegin() && record < Count();
}

double ScanSeries::Value(int lane, int64_t record) const {
    const int64_t i = record & (limits_.detailCapacity - 1);
    // The older store is read only for records it holds that lie before the ring; a lane it lacks
    // reads NaN there.
    if (olderBegin_ >= 0 && record >= olderBegin_ && record < olderEnd_ && record < RingBegin())
        return lane < olderLanes_ ? older_[static_cast<std::size_t>(lane)][i] : NAN;
    return ring_[static_cast<std::size_t>(lane)][i];
}

const double* ScanSeries::Run(int lane, int64_t from, int64_t& n) const {
    const int64_t i = from & (limits_.detailCapacity - 1);
    n = std::min(n, limits_.detailCapacity - i);
    // A run in the older store stops where the ring takes over.
    const int64_t olderTo = std::min(olderEnd_, RingBegin());
    if (LaneInOlder(lane) && from >= olderBegin_ && from < olderTo) {
        n = std::min(n, olderTo - from);
        return older_[static_cast<std::size_t>(lane)].get() + i;
    }
    return ring_[static_cast<std::size_t>(lane)].get() + i;
}

// The start rounds up and the end rounds down to bin edges. Example with w 16: begin 1000 becomes
// 1008, and end 5000 short of Count becomes 4992; an end at Count stays Count.
std::pair<int64_t, int64_t> ScanSeries::ExactSpan(int lane) const {
    int64_t begin = DetailBegin(), end = DetailEnd();
    if (olderBegin_ >= 0 && !LaneInOlder(lane)) {
        begin = RingBegin();
        end = Count();
    }
    const int64_t w = pyramid_.BaseBinWidth();
    const int64_t exact = (begin + w - 1) / w * w;
    if (end >= Count()) return {exact, Count()};
    return {exact, std::max(exact, end / w * w)};
}

int64_t ScanSeries::ExactFrom() const {
    // Uses lane 0's span.
    return ExactSpan(0).first;
}

int64_t ScanSeries::ExactTo() const {
    return ExactSpan(0).second;
}

std::pair<int64_t, int64_t> ScanSeries::Covered(int64_t first, int64_t last) const {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, Count());
    if (first >= last) return {first, first};
    const int64_t exact = ExactFrom(), exactTo = ExactTo(), w = pyramid_.BaseBinWidth();
    // Example with w 16 and the exact span from 1008: first 5 becomes 0, and last 20 becomes 32
    // unless Count is smaller.
    if (first < exact || first > exactTo) first = first / w * w;
    if (last < exact || last > exactTo) last = std::min(Count(), (last + w - 1) / w * w);
    return {first, last};
}

MinMax ScanSeries::Range(int lane, int64_t first, int64_t last) const {
    return Stats(lane, first, last, false).Range();
}

// The part past exactTo and the part before exact come from the pyramid. Inside the exact span,
// whole bins come from the pyramid and the records at each end are read one by one.
BinStats ScanSeries::Stats(int lane, int64_t first, int64_t last, bool moments) const {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, Count());
    BinStats m;
    if (first >= last || lane < 0 || lane >= Lanes()) return m;
    const auto add = [&](const BinStats& b) { moments ? m.Add(b) : m.AddExtremes(b); };
    const auto [exact, exactTo] = ExactSpan(lane);
    const int64_t w = pyramid_.BaseBinWidth();
    // Past a placed detail window: whole bins again.
    if (last > exactTo) {
        const int64_t from = std::max(first, exactTo);
        add(pyramid_.Stats(lane, from, last, moments));
        last = from;
        if (first >= last) return m;
    }
    // Whole bins up to where the ring takes over; whole bins between exact ends from the ring.
    if (first < exact) {
        add(pyramid_.Stats(lane, first, std::min(last, exact), moments));
        first = exact;
        if (first >= last) return m;
    }
    int64_t a = (first + w - 1) / w * w;
    int64_t b = last / w * w;
    // With fewer than two whole bins, every record is read: a = b = last makes the first ends call
    // cover [first, last) and the second cover nothing. Example with w 16, first 1010, last 1100:
    // records 1010 to 1023 and 1088 to 1099 are read, and 1024 to 1088 comes from the pyramid.
    if (b - a < 2 * w) a = b = last;
    // The ends record by record: for the moments as one chunk, so one division serves them all.
    const auto ends = [&](int64_t from, int64_t to) {
        if (from >= to) return;
        if (!moments) {
            m.AddExtremes(RingExtremes(lane, from, to));
            return;
        }
        // Sixty-four values at a time are turned into statistics and merged with m.Add.
        double chunk[64];
        for (int64_t x = from; x < to;) {
            int n = 0;
            for (; x < to && n < 64; ++x) chunk[n++] = Value(lane, x);
            m.Add(BinStats::Of(reinterpret_cast<const unsigned char*>(chunk), sizeof(double), n));
        }
    };
    ends(first, a);
    if (a < b) add(pyramid_.Stats(lane, a, b, moments));
    ends(std::max(a, b), last);
    return m;
}

int64_t ScanSeries::Boundary(double x) const {
    // Record k's middle is k + 0.5, so ceil(x - 0.5) is the first record whose middle is at or
    // past x. Example: x 10.3 gives 10, with record 9 (middle 9.5) before it; x 10.5 also gives
    // 10. !(middle > 0) also maps NaN to 0.
    const double middle = std::ceil(x - 0.5);
    if (!(middle > 0)) return 0;
    const int64_t count = Count();
    if (middle >= static_cast<double>(count)) return count;
    auto b = static_cast<int64_t>(middle);
    const int64_t exact = ExactFrom(), exactTo = ExactTo();
    const int64_t w = pyramid_.BaseBinWidth();
    // The boundary snaps to the nearest bin edge, a half rounding up, without crossing into the
    // exact span.
    if (b < exact) b = std::min(exact, (b + w / 2) / w * w);
    if (b > exactTo) b = std::min(count, std::max(exactTo, (b + w / 2) / w * w));
    return b;
}

BinStats ScanSeries::RingExtremes(int lane, int64_t from, int64_t to) const {
    BinStats m;
    if (from >= to) return m;  // also before the ring is allocated
    // In runs that do not wrap around a store.
    while (from < to) {
        int64_t run = to - from;
        const double* v = Run(lane, from, run);
        m.AddExtremes(BinStats::ExtremesOf(v, run));
        from += run;
    }
    return m;
}

BinStats ScanSeries::Column(int lane, int64_t from, int64_t to) const {
    // Up to this many records a column reads the ring straight through: a stream the cache
    // prefetches, where the pyramid's bins would each be a miss.
    constexpr int64_t kStreamed = 1024;
    if (from < to && HasDetail(lane, from) && HasDetail(lane, to - 1) && to - from <= kStreamed)
        return RingExtremes(lane, from, to);
    return Stats(lane, from, to, false);
}

// Each column's end boundary is the next column's start, so no record is counted twice or skipped.
void ScanSeries::Columns(int lane, double x0, double x1, int columns, BinStats* out) const {
    const double w = (x1 - x0) / columns;
    int64_t from = Boundary(x0);
    for (int c = 0; c < columns; ++c) {
        const int64_t to = Boundary(x0 + (c + 1) * w);
        out[c] = Column(lane, from, to);
        from = to;
    }
}

void ScanSeries::Envelope(int lane, double x0, double x1, int columns, MinMax* out) const {
    std::vector<BinStats> stats(static_cast<std::size_t>(std::max(columns, 0)));
    Columns(lane, x0, x1, columns, stats.data());
    for (int c = 0; c < columns; ++c) out[c] = stats[static_cast<std::size_t>(c)].Range();
}

ScanSeries::Crossings ScanSeries::RisingCrossings(int lane, int64_t first, int64_t last,
                                                  double level, double band) const {
    Crossings c;
    // A lane the older store lacks is scanned only from RingBegin; other lanes are scanned only
    // within the detail window.
    if (olderBegin_ >= 0 && !LaneInOlder(lane)) {
        first = std::max(first, RingBegin());
    } else {
        first = std::max(first, DetailBegin());
        last = std::min(last, DetailEnd());
    }
    last = std::min(last, Count());
    // After a crossing, another counts only once the value has gone below level - band. Example
    // with level 1 and band 0.1: 0.95 then 1.2 is no crossing, but 0.85 then 1.0 is. NaN neither
    // arms nor counts.
    bool armed = false;
    for (int64_t x = first; x < last; ++x) {
        const double v = Value(lane, x);
        if (v < level - band) {
            armed = true;
        } else if (armed && v >= level) {
            armed = false;
            if (c.count++ == 0) c.first = x;
            c.last = x;
        }
    }
    return c;
}

std::size_t ScanSeries::MemoryBytes() const {
    // The ring is allocated whole but filled in record order: only what records reached is in use.
    const auto filled =
        static_cast<std::size_t>(std::min<int64_t>(Count(), limits_.detailCapacity));
    // Before the ring is allocated, ring_.size() is 0, so the ring adds nothing.
    return ring_.size() * filled * sizeof(double) + pyramid_.MemoryBytes() + OlderBytes();
}

std::size_t ScanSeries::UsedBytes() const {
    const auto filled =
        static_cast<std::size_t>(std::min<int64_t>(Count(), limits_.detailCapacity));
    return ring_.size() * filled * sizeof(double) + pyramid_.UsedBytes() + OlderBytes();
}

std::size_t ScanSeries::OlderBytes() const {
    if (olderBegin_ < 0) return 0;
    // Counts the span held in the older store for its olderLanes_ lanes.
    return static_cast<std::size_t>(olderLanes_) *
           static_cast<std::size_t>(olderEnd_ - olderBegin_) * sizeof(double);
}

std::size_t ScanSeries::MaxMemoryBytes(int lanes, const Limits& limits) {
    // Counts every ring slot of every lane, plus the pyramid's most.
    return static_cast<std::size_t>(lanes) * static_cast<std::size_t>(limits.detailCapacity) *
               sizeof(double) +
           MinMaxPyramid::MaxMemoryBytes(lanes, limits.binCapacity);
}

std::size_t ScanSeries::MaxOlderBytes(int lanes, const Limits& limits) {
    return static_cast<std::size_t>(lanes) * static_cast<std::size_t>(limits.detailCapacity) *
           sizeof(double);
}
