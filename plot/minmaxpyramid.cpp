#include "plot/minmaxpyramid.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

MinMaxPyramid::MinMaxPyramid(int lanes, int64_t baseBinWidth, int64_t binCapacity)
    : lanes_(lanes), initialWidth_(baseBinWidth), baseWidth_(baseBinWidth), capacity_(binCapacity) {
    if (lanes < 1 || lanes > kMaxLanes || baseBinWidth < 1 || binCapacity < 2 ||
        (binCapacity & (binCapacity - 1)))
        throw std::invalid_argument("MinMaxPyramid: bad lanes, bin width or capacity");
    Clear();
}

void MinMaxPyramid::Clear() {
    levels_.assign(1, std::vector<std::vector<MinMax>>(static_cast<std::size_t>(lanes_)));
    baseWidth_ = initialWidth_;
    count_ = 0;
}

void MinMaxPyramid::Append(const unsigned char* const* lanes, std::size_t stride, int64_t rows) {
    const int64_t first = count_;
    for (int64_t done = 0; done < rows;) {
        auto bin = static_cast<std::size_t>(count_ / baseWidth_);
        if (static_cast<int64_t>(bin) >= capacity_) {
            Propagate(first);
            Coarsen();
            continue;
        }
        const int64_t n =
            std::min(rows - done, static_cast<int64_t>(bin + 1) * baseWidth_ - count_);
        const std::size_t skip = static_cast<std::size_t>(done) * stride;
        for (int lane = 0; lane < lanes_; ++lane) {
            std::vector<MinMax>& bins = Level(0, lane);
            if (bins.size() == bin) bins.emplace_back();
            bins[bin].Add(RangeOf(lanes[lane] + skip, stride, n));
        }
        count_ += n;
        done += n;
    }
    Propagate(first);
}

// Two running pairs, so the comparisons do not all wait on each other.
MinMax MinMaxPyramid::RangeOf(const unsigned char* p, std::size_t stride, int64_t n) {
    MinMax a, b;
    int64_t i = 0;
    for (; i + 2 <= n; i += 2, p += 2 * stride) {
        double x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, p + stride, 8);
        a.Add(x);
        b.Add(y);
    }
    if (i < n) {
        double x;
        std::memcpy(&x, p, 8);
        a.Add(x);
    }
    a.Add(b);
    return a;
}

// Rebuilds the bins of every coarser level that records from `fromRecord` on have touched, and
// adds levels until the coarsest holds one bin.
void MinMaxPyramid::Propagate(int64_t fromRecord) {
    for (std::size_t level = 1;; ++level) {
        const std::size_t childBins = levels_[level - 1][0].size();
        if (childBins <= 1) {
            levels_.resize(level);
            return;
        }
        if (levels_.size() == level) levels_.emplace_back(static_cast<std::size_t>(lanes_));
        const std::size_t bins = (childBins + 1) / 2;
        const auto from = static_cast<std::size_t>(fromRecord / (baseWidth_ << level));
        const bool odd = childBins & 1;
        for (int lane = 0; lane < lanes_; ++lane) {
            const MinMax* child = Level(level - 1, lane).data();
            std::vector<MinMax>& parent = Level(level, lane);
            if (parent.size() != bins) parent.resize(bins);
            MinMax* out = parent.data();
            const std::size_t whole = odd ? bins - 1 : bins;
            for (std::size_t i = from; i < whole; ++i) {
                MinMax m = child[2 * i];
                m.Add(child[2 * i + 1]);
                out[i] = m;
            }
            if (odd && from < bins) out[bins - 1] = child[2 * (bins - 1)];
        }
    }
}

// The finest level is full: the next one, already up to date, becomes the finest.
void MinMaxPyramid::Coarsen() {
    levels_.erase(levels_.begin());
    baseWidth_ *= 2;
}

MinMax MinMaxPyramid::Range(int lane, int64_t first, int64_t last) const {
    MinMax result;
    if (first < 0) first = 0;
    if (last > count_) last = count_;
    if (lane < 0 || lane >= lanes_ || first >= last) return result;
    // Half-open bin range at the finest level, walked up the levels as in a segment tree.
    auto lo = static_cast<std::size_t>(first / baseWidth_);
    auto hi = static_cast<std::size_t>((last - 1) / baseWidth_ + 1);
    for (std::size_t level = 0; lo < hi; ++level, lo >>= 1, hi >>= 1) {
        const std::vector<MinMax>& bins = levels_[level][static_cast<std::size_t>(lane)];
        if (lo & 1) result.Add(bins[lo++]);
        if (hi & 1) result.Add(bins[--hi]);
    }
    return result;
}

std::size_t MinMaxPyramid::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const auto& level : levels_)
        for (const auto& bins : level) bytes += bins.capacity() * sizeof(MinMax);
    return bytes;
}
