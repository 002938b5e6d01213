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

// What a span of records holds, mergeable bin by bin. The finite values are kept as count, mean
// and the sum of squared deviations from it (merged by Chan's rule), not as a sum and a sum of
// squares, whose difference loses a small variation on a large offset. The mean is carried to
// twice a double's precision (mean + meanLo), so merging many bins adds no error of the order of
// the mean's last bit; the spread is held as the standard deviation itself, which (unlike a
// sum of squares) neither overflows nor vanishes for any finite values.
struct BinStats {
    double min = std::numeric_limits<double>::infinity();  // of the finite values
    double max = -std::numeric_limits<double>::infinity();
    double mean = 0;  // of the finite values
    double meanLo = 0;
    double dev = 0;  // population standard deviation of the finite values
    int64_t finite = 0;
    int64_t nan = 0;
    int64_t posInf = 0;
    int64_t negInf = 0;

    // Every value that is not NaN.
    int64_t Count() const { return finite + posInf + negInf; }
    bool Empty() const { return Count() == 0 && nan == 0; }
    // Minimum and maximum of all values but NaN, infinities included.
    MinMax Range() const;

    void Add(double v);
    void Add(const BinStats& o);
    // The same for all but the mean and the deviations, which stay unset: what a picture needs,
    // several times cheaper (no divisions).
    void AddExtremes(double v);
    void AddExtremes(const BinStats& o);
    // A value that is not finite, counted by its kind.
    void CountNonFinite(double v) {
        if (v != v)
            ++nan;
        else if (v > 0)
            ++posInf;
        else
            ++negInf;
    }
    // The values of n doubles `stride` bytes apart.
    static BinStats Of(const unsigned char* values, std::size_t stride, int64_t n);
    // The same for several lanes at once, out[l] from lanes[l]: the lanes' sums are independent
    // chains, so taken side by side they do not wait on each other. The same bits as Of.
    static void OfLanes(const unsigned char* const* lanes, int laneCount, std::size_t stride,
                        int64_t n, BinStats* out);
    // All but the mean and the deviations of n adjacent doubles, in one branch-free pass where all
    // are finite.
    static BinStats ExtremesOf(const double* values, int64_t n);
};

// Count, extremes, mean, RMS, population standard deviation and peak-to-peak of what a span
// holds, NaN left out of all but `nan`; an infinity makes the figures it enters infinite or NaN.
struct Measures {
    int64_t count = 0, nan = 0;
    double min = NAN, max = NAN, mean = NAN, rms = NAN, std = NAN, pp = NAN;
};
Measures Measure(const BinStats& s);

// The statistics of a stretch of records cut where the pyramid's bins will cut them, made from
// the records and the number of the first alone, so on any thread: added in order
// (MinMaxPyramid::Append with pieces), they cost a step per bin instead of one per record, and
// the bins come out the same to the last bit, as the same pieces are merged in the same order.
struct BinPieces {
    int64_t first = -1;  // the first record's number; -1: none made
    int64_t rows = 0;
    int lanes = 0;
    std::vector<BinStats> stats;  // piece by piece, a lane's after another; reused, so often longer

    bool Fit(int64_t at, int64_t n, int lanesWanted) const {
        return first == at && rows == n && lanes == lanesWanted;
    }
};

// Where a pyramid's bins fall for records appended from its start: fixed by its limits alone.
struct BinGrid {
    int64_t initialWidth = 1;
    int64_t capacity = 2;

    // The width of the bin record x goes into: the finest level is dropped (the width doubles)
    // once it would need a bin beyond its capacity.
    int64_t WidthAt(int64_t x) const {
        int64_t w = initialWidth;
        while (x / w >= capacity) w *= 2;
        return w;
    }
    // The pieces of records first .. first + rows - 1, laid out as for MinMaxPyramid::Append.
    void Cut(const unsigned char* const* lanes, int laneCount, std::size_t stride, int64_t first,
             int64_t rows, BinPieces& out) const;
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
