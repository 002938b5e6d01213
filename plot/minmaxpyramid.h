// The whole scan at bounded memory: per lane, the statistics of every bin of records (minimum,
// maximum, count, sum and sum of squares of the finite values, NaN and infinity counts), in levels
// whose bin width doubles from one to the next. When the finest level is full it is dropped and
// the next takes its place, so a scan of any length is held in at most twice `binCapacity` bins
// per lane, at a resolution that coarsens by halves as the scan grows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/hugepages.h"
#include "stats/binstats.h"

class MinMaxPyramid {
  public:
    static constexpr int kMaxLanes = kMaxBinLanes;

    // binCapacity: bins the finest level may hold before it is dropped; a power of two.
    MinMaxPyramid(int lanes, int64_t baseBinWidth, int64_t binCapacity);

    void Clear();
    // Adds records Count() .. Count() + rows - 1: record k's value of lane l is the double
    // (aligned or not) at lanes[l] + k * stride.
    void Append(const unsigned char* const* lanes, std::size_t stride, int64_t rows);
    // The same from their pieces, cut by Grid() with `first` at Count().
    void Append(const BinPieces& pieces);
    BinGrid Grid() const { return {initialWidth_, capacity_}; }

    int Lanes() const { return lanes_; }
    int64_t Count() const { return count_; }
    // Records per bin of the finest level held now.
    int64_t BaseBinWidth() const { return baseWidth_; }
    // Minimum and maximum over records [first, last) of a lane. Where a bin reaches past either
    // end, the whole bin counts: a value is never missed, at worst shown up to one bin early.
    MinMax Range(int lane, int64_t first, int64_t last) const;
    // The statistics of records [first, last) rounded outwards to whole bins of the finest level:
    // exact where both ends lie on bin boundaries (or at Count()). Without `moments`, mean and
    // m2 are left unset (BinStats::AddExtremes).
    BinStats Stats(int lane, int64_t first, int64_t last, bool moments = true) const;
    // Bytes held by the bins, spare capacity included.
    std::size_t MemoryBytes() const;
    // Bytes of the bins in use: what has been written, and so is resident.
    std::size_t UsedBytes() const;
    // The most MemoryBytes() can reach with these limits.
    static std::size_t MaxMemoryBytes(int lanes, int64_t binCapacity);

  private:
    // A level of the finest bins reaches megabytes: it takes pages as it fills.
    using Bins = std::vector<BinStats, HugePageAllocator<BinStats>>;
    Bins& Level(std::size_t level, int lane) { return levels_[level][lane]; }
    template <class PieceOf>
    void AppendPieces(int64_t rows, PieceOf&& pieceOf);
    void Propagate(int64_t fromRecord);
    void Coarsen();
    void AddLevel();

    int lanes_;
    int64_t initialWidth_;
    int64_t baseWidth_;
    int64_t capacity_;
    int64_t count_ = 0;
    // levels_[level][lane][bin]; bin i of level l covers records [i, i + 1) * baseWidth_ << l.
    // Level l never holds more than capacity_ >> l bins, and reserves exactly that many.
    std::vector<std::vector<Bins>> levels_;
};
