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
    levels_.clear();
    AddLevel();
    baseWidth_ = initialWidth_;
    count_ = 0;
}

// Each level reserves all it may ever hold, so no vector grows beyond its bound by doubling.
void MinMaxPyramid::AddLevel() {
    const auto bins = static_cast<std::size_t>(std::max<int64_t>(1, capacity_ >> levels_.size()));
    levels_.emplace_back(static_cast<std::size_t>(lanes_));
    for (auto& lane : levels_.back()) lane.reserve(bins);
}

// Each bin takes the statistics of the records added to it since the last call as one more
// piece: the same pieces whether they are computed here or cut beforehand by BinGrid.
template <class PieceOf>
void MinMaxPyramid::AppendPieces(int64_t rows, PieceOf&& pieceOf) {
    const int64_t first = count_;
    std::size_t piece = 0;
    for (int64_t done = 0; done < rows;) {
        auto bin = static_cast<std::size_t>(count_ / baseWidth_);
        if (static_cast<int64_t>(bin) >= capacity_) {
            Propagate(first);
            Coarsen();
            continue;
        }
        const int64_t n =
            std::min(rows - done, static_cast<int64_t>(bin + 1) * baseWidth_ - count_);
        for (int lane = 0; lane < lanes_; ++lane) {
            Bins& bins = Level(0, lane);
            if (bins.size() == bin) bins.emplace_back();
            bins[bin].Add(pieceOf(piece, lane, done, n));
        }
        count_ += n;
        done += n;
        ++piece;
    }
    Propagate(first);
}

void MinMaxPyramid::Append(const unsigned char* const* lanes, std::size_t stride, int64_t rows) {
    AppendPieces(rows, [&](std::size_t, int lane, int64_t done, int64_t n) {
        return BinStats::Of(lanes[lane] + static_cast<std::size_t>(done) * stride, stride, n);
    });
}

void MinMaxPyramid::Append(const BinPieces& p) {
    const std::size_t lanes = static_cast<std::size_t>(lanes_);
    AppendPieces(p.rows, [&](std::size_t piece, int lane, int64_t, int64_t) -> const BinStats& {
        return p.stats[piece * lanes + static_cast<std::size_t>(lane)];
    });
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
        if (levels_.size() == level) AddLevel();
        const std::size_t bins = (childBins + 1) / 2;
        const auto from = static_cast<std::size_t>(fromRecord / (baseWidth_ << level));
        const bool odd = childBins & 1;
        for (int lane = 0; lane < lanes_; ++lane) {
            const BinStats* child = Level(level - 1, lane).data();
            Bins& parent = Level(level, lane);
            if (parent.size() != bins) parent.resize(bins);
            BinStats* out = parent.data();
            const std::size_t whole = odd ? bins - 1 : bins;
            for (std::size_t i = from; i < whole; ++i) {
                BinStats m = child[2 * i];
                m.Add(child[2 * i + 1]);
                out[i] = m;
            }
            if (odd && from < bins) out[bins - 1] = child[2 * (bins - 1)];
        }
    }
}

// The finest level is full: the next one, already up to date, becomes the finest. Every level
// moves one step finer into the buffer of the level it replaces, which is already as large as it
// now needs and already resident: fresh buffers would be new pages to fault in and copy anyway.
void MinMaxPyramid::Coarsen() {
    for (std::size_t level = 0; level + 1 < levels_.size(); ++level)
        for (int lane = 0; lane < lanes_; ++lane) {
            const Bins& coarser = Level(level + 1, lane);
            Level(level, lane).assign(coarser.begin(), coarser.end());
        }
    levels_.pop_back();
    baseWidth_ *= 2;
}

MinMax MinMaxPyramid::Range(int lane, int64_t first, int64_t last) const {
    return Stats(lane, first, last, false).Range();
}

BinStats MinMaxPyramid::Stats(int lane, int64_t first, int64_t last, bool moments) const {
    BinStats result;
    if (first < 0) first = 0;
    if (last > count_) last = count_;
    if (lane < 0 || lane >= lanes_ || first >= last) return result;
    // Half-open bin range at the finest level, walked up the levels as in a segment tree.
    auto lo = static_cast<std::size_t>(first / baseWidth_);
    auto hi = static_cast<std::size_t>((last - 1) / baseWidth_ + 1);
    for (std::size_t level = 0; lo < hi; ++level, lo >>= 1, hi >>= 1) {
        const Bins& bins = levels_[level][static_cast<std::size_t>(lane)];
        if (moments) {
            if (lo & 1) result.Add(bins[lo++]);
            if (hi & 1) result.Add(bins[--hi]);
        } else {
            if (lo & 1) result.AddExtremes(bins[lo++]);
            if (hi & 1) result.AddExtremes(bins[--hi]);
        }
    }
    return result;
}

std::size_t MinMaxPyramid::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const auto& level : levels_)
        for (const auto& bins : level) bytes += bins.capacity() * sizeof(BinStats);
    return bytes;
}

std::size_t MinMaxPyramid::UsedBytes() const {
    std::size_t bytes = 0;
    for (const auto& level : levels_)
        for (const auto& bins : level) bytes += bins.size() * sizeof(BinStats);
    return bytes;
}

std::size_t MinMaxPyramid::MaxMemoryBytes(int lanes, int64_t binCapacity) {
    std::size_t bins = 0;
    for (int64_t b = binCapacity; b >= 1; b >>= 1) bins += static_cast<std::size_t>(b);
    return bins * static_cast<std::size_t>(lanes) * sizeof(BinStats);
}
