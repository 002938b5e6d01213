#include "plot/scanseries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

ScanSeries::ScanSeries(int lanes, Limits limits)
    : limits_(limits), pyramid_(lanes, limits.baseBinWidth, limits.binCapacity) {
    const int64_t d = limits.detailCapacity;
    if (d < 1 || (d & (d - 1))) throw std::invalid_argument("ScanSeries: bad detail capacity");
}

void ScanSeries::Clear() {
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
    if (placedBegin_ < 0) return;
    // A placement up to the last record goes on with the records appended to it.
    appendedFrom_ = placedEnd_ == Count() ? placedBegin_ : Count();
    placedBegin_ = -1;
}

void ScanSeries::PlaceDetail(int64_t first, const double* values, int64_t rows) {
    if (placedBegin_ < 0 || first != placedEnd_) placedBegin_ = placedEnd_ = first;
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
    EndPlacement();
    const int lanes = Lanes();
    const int64_t mask = limits_.detailCapacity - 1;
    const int64_t x = Count();
    // Only the last detailCapacity rows can stay in the ring.
    const int64_t kept = std::min(rows, limits_.detailCapacity);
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
        placedBegin_ = DetailBegin();
        placedEnd_ = Count();
    }
    AppendToPyramid(values, rows, pieces);
}

int64_t ScanSeries::DetailBegin() const {
    if (placedBegin_ >= 0) return placedBegin_;
    return std::max({int64_t{0}, appendedFrom_, Count() - limits_.detailCapacity});
}

double ScanSeries::Value(int lane, int64_t record) const {
    return ring_[static_cast<std::size_t>(lane)][record & (limits_.detailCapacity - 1)];
}

int64_t ScanSeries::ExactFrom() const {
    const int64_t d = DetailBegin(), w = pyramid_.BaseBinWidth();
    return (d + w - 1) / w * w;
}

int64_t ScanSeries::ExactTo() const {
    const int64_t end = DetailEnd();
    if (end >= Count()) return Count();
    const int64_t w = pyramid_.BaseBinWidth();
    return std::max(ExactFrom(), end / w * w);
}

std::pair<int64_t, int64_t> ScanSeries::Covered(int64_t first, int64_t last) const {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, Count());
    if (first >= last) return {first, first};
    const int64_t exact = ExactFrom(), exactTo = ExactTo(), w = pyramid_.BaseBinWidth();
    if (first < exact || first > exactTo) first = first / w * w;
    if (last < exact || last > exactTo) last = std::min(Count(), (last + w - 1) / w * w);
    return {first, last};
}

MinMax ScanSeries::Range(int lane, int64_t first, int64_t last) const {
    return Stats(lane, first, last, false).Range();
}

BinStats ScanSeries::Stats(int lane, int64_t first, int64_t last, bool moments) const {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, Count());
    BinStats m;
    if (first >= last || lane < 0 || lane >= Lanes()) return m;
    const auto add = [&](const BinStats& b) { moments ? m.Add(b) : m.AddExtremes(b); };
    const int64_t exact = ExactFrom(), w = pyramid_.BaseBinWidth();
    // Past a placed detail window: whole bins again.
    if (const int64_t exactTo = ExactTo(); last > exactTo) {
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
    if (b - a < 2 * w) a = b = last;
    const double* ring = ring_[static_cast<std::size_t>(lane)].get();
    const int64_t mask = limits_.detailCapacity - 1;
    // The ends record by record: for the moments as one chunk, so one division serves them all.
    const auto ends = [&](int64_t from, int64_t to) {
        if (from >= to) return;
        if (!moments) {
            m.AddExtremes(RingExtremes(lane, from, to));
            return;
        }
        double chunk[64];
        for (int64_t x = from; x < to;) {
            int n = 0;
            for (; x < to && n < 64; ++x) chunk[n++] = ring[x & mask];
            m.Add(BinStats::Of(reinterpret_cast<const unsigned char*>(chunk), sizeof(double), n));
        }
    };
    ends(first, a);
    if (a < b) add(pyramid_.Stats(lane, a, b, moments));
    ends(std::max(a, b), last);
    return m;
}

int64_t ScanSeries::Boundary(double x) const {
    const double middle = std::ceil(x - 0.5);
    if (!(middle > 0)) return 0;
    const int64_t count = Count();
    if (middle >= static_cast<double>(count)) return count;
    auto b = static_cast<int64_t>(middle);
    const int64_t exact = ExactFrom(), exactTo = ExactTo();
    const int64_t w = pyramid_.BaseBinWidth();
    if (b < exact) b = std::min(exact, (b + w / 2) / w * w);
    if (b > exactTo) b = std::min(count, std::max(exactTo, (b + w / 2) / w * w));
    return b;
}

BinStats ScanSeries::RingExtremes(int lane, int64_t from, int64_t to) const {
    BinStats m;
    if (from >= to) return m;  // also before the ring is allocated
    const double* ring = ring_[static_cast<std::size_t>(lane)].get();
    const int64_t mask = limits_.detailCapacity - 1;
    // In runs that do not wrap around the ring.
    while (from < to) {
        const int64_t i = from & mask;
        const int64_t run = std::min(to - from, limits_.detailCapacity - i);
        m.AddExtremes(BinStats::ExtremesOf(ring + i, run));
        from += run;
    }
    return m;
}

BinStats ScanSeries::Column(int lane, int64_t from, int64_t to) const {
    // Up to this many records a column reads the ring straight through: a stream the cache
    // prefetches, where the pyramid's bins would each be a miss.
    constexpr int64_t kStreamed = 1024;
    if (from >= DetailBegin() && to <= DetailEnd() && to - from <= kStreamed)
        return RingExtremes(lane, from, to);
    return Stats(lane, from, to, false);
}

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
    first = std::max(first, DetailBegin());
    last = std::min(last, DetailEnd());
    const double* ring = ring_.empty() ? nullptr : ring_[static_cast<std::size_t>(lane)].get();
    const int64_t mask = limits_.detailCapacity - 1;
    bool armed = false;
    for (int64_t x = first; x < last; ++x) {
        const double v = ring[x & mask];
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
    return ring_.size() * filled * sizeof(double) + pyramid_.MemoryBytes();
}

std::size_t ScanSeries::UsedBytes() const {
    const auto filled =
        static_cast<std::size_t>(std::min<int64_t>(Count(), limits_.detailCapacity));
    return ring_.size() * filled * sizeof(double) + pyramid_.UsedBytes();
}

std::size_t ScanSeries::MaxMemoryBytes(int lanes, const Limits& limits) {
    return static_cast<std::size_t>(lanes) * static_cast<std::size_t>(limits.detailCapacity) *
               sizeof(double) +
           MinMaxPyramid::MaxMemoryBytes(lanes, limits.binCapacity);
}
