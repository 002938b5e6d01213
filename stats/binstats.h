// What a span of values holds, mergeable bin by bin: extremes, mean, spread and the counts of
// values that are not finite. The plot's store, the log's readers and scanview's figures all
// keep their statistics in these, so they live below all three.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The most lanes a bin grid cuts at once.
inline constexpr int kMaxBinLanes = 64;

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
