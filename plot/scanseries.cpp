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
        ring_.emplace_back(new double[static_cast<std::size_t>(limits_.detailCapacity)]);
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

void ScanSeries::Append(const double* values, int64_t rows) {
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
    const unsigned char* sources[MinMaxPyramid::kMaxLanes];
    for (int lane = 0; lane < lanes; ++lane)
        sources[lane] = reinterpret_cast<const unsigned char*>(values + lane);
    pyramid_.Append(sources, sizeof(double) * static_cast<std::size_t>(lanes), rows);
}

void ScanSeries::AppendUnheld(const double* values, int64_t rows) {
    if (rows <= 0) return;
    const unsigned char* sources[MinMaxPyramid::kMaxLanes];
    for (int lane = 0; lane < Lanes(); ++lane)
        sources[lane] = reinterpret_cast<const unsigned char*>(values + lane);
    // What the ring holds stays held, as a placement.
    if (placedBegin_ < 0) {
        placedBegin_ = DetailBegin();
        placedEnd_ = Count();
    }
    pyramid_.Append(sources, sizeof(double) * static_cast<std::size_t>(Lanes()), rows);
}

namespace {

// Record by record: one pass over the source, one store stream per lane. Lanes is a constant
// for the record's eight doubles, so the inner loop unrolls.
template <int Lanes>
void CopyPacked(double* const* rings, int lanes, int64_t at, int64_t mask, const unsigned char* p,
                std::size_t stride, const int* offsets, int64_t n) {
    const int count = Lanes > 0 ? Lanes : lanes;
    int off[MinMaxPyramid::kMaxLanes];
    for (int lane = 0; lane < count; ++lane) off[lane] = offsets[lane];
    for (int64_t k = 0; k < n; ++k, p += stride) {
        const int64_t i = (at + k) & mask;
        for (int lane = 0; lane < count; ++lane) {
            double v;
            std::memcpy(&v, p + off[lane], 8);
            rings[lane][i] = v;
        }
    }
}

}  // namespace

void ScanSeries::AppendPacked(const unsigned char* first, std::size_t stride, const int* offsets,
                              int64_t rows) {
    if (rows <= 0) return;
    AllocateRing();
    EndPlacement();
    const int lanes = Lanes();
    double* rings[MinMaxPyramid::kMaxLanes];
    const unsigned char* sources[MinMaxPyramid::kMaxLanes];
    for (int lane = 0; lane < lanes; ++lane) {
        rings[lane] = ring_[static_cast<std::size_t>(lane)].get();
        sources[lane] = first + offsets[lane];
    }
    const int64_t kept = std::min(rows, limits_.detailCapacity);
    const unsigned char* last = first + static_cast<std::size_t>(rows - kept) * stride;
    const int64_t mask = limits_.detailCapacity - 1;
    if (lanes == 8)
        CopyPacked<8>(rings, lanes, Count() + rows - kept, mask, last, stride, offsets, kept);
    else
        CopyPacked<0>(rings, lanes, Count() + rows - kept, mask, last, stride, offsets, kept);
    pyramid_.Append(sources, stride, rows);
}

int64_t ScanSeries::DetailBegin() const {
    if (placedBegin_ >= 0) return placedBegin_;
    return std::max({int64_t{0}, appendedFrom_, Count() - limits_.detailCapacity});
}

double ScanSeries::Value(int lane, int64_t record) const {
    return ring_[static_cast<std::size_t>(lane)][record & (limits_.detailCapacity - 1)];
}

MinMax ScanSeries::Range(int lane, int64_t first, int64_t last) const {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, Count());
    MinMax m;
    if (first >= last || lane < 0 || lane >= Lanes()) return m;
    if (first < DetailBegin() || last > DetailEnd()) return pyramid_.Range(lane, first, last);
    // In detail: exact ends from the ring, whole bins between them from the pyramid.
    const int64_t w = pyramid_.BaseBinWidth();
    int64_t a = (first + w - 1) / w * w;
    int64_t b = last / w * w;
    if (b - a < 2 * w) a = b = last;
    const double* ring = ring_[static_cast<std::size_t>(lane)].get();
    const int64_t mask = limits_.detailCapacity - 1;
    for (int64_t x = first; x < a; ++x) m.Add(ring[x & mask]);
    if (a < b) m.Add(pyramid_.Range(lane, a, b));
    for (int64_t x = std::max(a, b); x < last; ++x) m.Add(ring[x & mask]);
    return m;
}

void ScanSeries::Envelope(int lane, double x0, double x1, int columns, MinMax* out) const {
    const double w = (x1 - x0) / columns;
    for (int c = 0; c < columns; ++c) {
        const auto first = static_cast<int64_t>(std::floor(x0 + c * w));
        const auto last = static_cast<int64_t>(std::ceil(x0 + (c + 1) * w));
        out[c] = Range(lane, first, std::max(last, first + 1));
    }
}

std::size_t ScanSeries::MemoryBytes() const {
    // The ring is allocated whole but filled in record order: only what records reached is in use.
    const auto filled =
        static_cast<std::size_t>(std::min<int64_t>(Count(), limits_.detailCapacity));
    return ring_.size() * filled * sizeof(double) + pyramid_.MemoryBytes();
}
