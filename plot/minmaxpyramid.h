// The whole scan at bounded memory: per lane, the minimum and maximum of every bin of records, in
// levels whose bin width doubles from one to the next. When the finest level is full it is
// dropped and the next takes its place, so a scan of any length is held in at most twice
// `binCapacity` bins per lane, at a resolution that coarsens by halves as the scan grows.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

struct MinMax {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    bool Empty() const { return !(min <= max); }
    // NaN is skipped: it has no place on a y axis.
    void Add(double v) {
        if (v < min) min = v;
        if (v > max) max = v;
    }
    void Add(const MinMax& o) {
        if (o.min < min) min = o.min;
        if (o.max > max) max = o.max;
    }
};

class MinMaxPyramid {
  public:
    static constexpr int kMaxLanes = 64;

    // binCapacity: bins the finest level may hold before it is dropped; a power of two.
    MinMaxPyramid(int lanes, int64_t baseBinWidth, int64_t binCapacity);

    void Clear();
    // Adds records Count() .. Count() + rows - 1: record k's value of lane l is the double
    // (aligned or not) at lanes[l] + k * stride.
    void Append(const unsigned char* const* lanes, std::size_t stride, int64_t rows);

    int Lanes() const { return lanes_; }
    int64_t Count() const { return count_; }
    // Records per bin of the finest level held now.
    int64_t BaseBinWidth() const { return baseWidth_; }
    // Minimum and maximum over records [first, last) of a lane. Where a bin reaches past either
    // end, the whole bin counts: a value is never missed, at worst shown up to one bin early.
    MinMax Range(int lane, int64_t first, int64_t last) const;
    // Bytes held by the bins.
    std::size_t MemoryBytes() const;

    // Minimum and maximum of n doubles `stride` bytes apart.
    static MinMax RangeOf(const unsigned char* values, std::size_t stride, int64_t n);

  private:
    std::vector<MinMax>& Level(std::size_t level, int lane) { return levels_[level][lane]; }
    void Propagate(int64_t fromRecord);
    void Coarsen();

    int lanes_;
    int64_t initialWidth_;
    int64_t baseWidth_;
    int64_t capacity_;
    int64_t count_ = 0;
    // levels_[level][lane][bin]; bin i of level l covers records [i, i + 1) * baseWidth_ << l.
    std::vector<std::vector<std::vector<MinMax>>> levels_;
};
