#include "plot/scanseries.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

ScanSeries::ScanSeries(int lanes, Limits limits)
    : limits_(limits), pyramid_(lanes, limits.baseBinWidth, limits.binCapacity) {
    const int64_t d = limits.detailCapacity;
    if (d < 1 || (d & (d - 1))) throw std::invalid_argument("ScanSeries: bad detail capacity");
}

void ScanSeries::Clear() {
    pyramid_.Clear();
}

void ScanSeries::Append(const double* values, int64_t rows) {
    if (rows <= 0) return;
    const int lanes = Lanes();
    if (ring_.empty())
        // Not zeroed: pages are only touched as records arrive.
        for (int lane = 0; lane < lanes; ++lane)
            ring_.emplace_back(new double[static_cast<std::size_t>(limits_.detailCapacity)]);
    const int64_t mask = limits_.detailCapacity - 1;
    int64_t x = Count();
    for (int64_t r = 0; r < rows; ++r, ++x) {
        const double* row = values + r * lanes;
        for (int lane = 0; lane < lanes; ++lane)
            ring_[static_cast<std::size_t>(lane)][x & mask] = row[lane];
    }
    pyramid_.Append(values, rows);
}

int64_t ScanSeries::DetailBegin() const {
    return std::max<int64_t>(0, Count() - limits_.detailCapacity);
}

double ScanSeries::Value(int lane, int64_t record) const {
    return ring_[static_cast<std::size_t>(lane)][record & (limits_.detailCapacity - 1)];
}

MinMax ScanSeries::Range(int lane, int64_t first, int64_t last) const {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, Count());
    MinMax m;
    if (first >= last || lane < 0 || lane >= Lanes()) return m;
    if (first < DetailBegin()) return pyramid_.Range(lane, first, last);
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
    return ring_.size() * static_cast<std::size_t>(limits_.detailCapacity) * sizeof(double) +
           pyramid_.MemoryBytes();
}
