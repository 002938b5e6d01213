// One lane against another as a density picture: how many records fell on each pixel. Every
// record is counted (no sample, no line between successive records), so the picture is exact
// however many records there are; a record whose x or y is NaN or outside the range is counted
// apart.
#pragma once

#include <cstdint>
#include <vector>

struct XYRange {
    double x0 = 0, x1 = 1;  // left and right edge
    double y0 = 0, y1 = 1;  // bottom and top edge
};

// The smallest range holding every finite pair, widened where it is a point or a line (half a
// unit, or a millionth of the value, either side) so that each axis has a span.
class XYBounds {
  public:
    void Add(const double* x, const double* y, int64_t n, int64_t stride);
    bool Empty() const { return !(xMin <= xMax); }
    XYRange Range() const;

  private:
    double xMin = __builtin_inf(), xMax = -__builtin_inf();
    double yMin = __builtin_inf(), yMax = -__builtin_inf();
};

// The range widened about its centre on one axis so that a pixel spans as many units across as
// down in a picture of width x height pixels.
XYRange EqualScale(const XYRange& r, int width, int height);

class XYDensity {
  public:
    XYDensity(int width, int height, const XYRange& range);
    // Pairs (x[i * stride], y[i * stride]) for i < n. A value on the right or top edge falls on
    // the last column or the first row.
    void Add(const double* x, const double* y, int64_t n, int64_t stride);

    // Every count back to 0, the range kept: the next frame over the same picture.
    void Clear();

    int Width() const { return width_; }
    int Height() const { return height_; }
    const XYRange& Range() const { return range_; }
    // Row 0 is the top (the largest y).
    uint64_t Count(int column, int row) const {
        return counts_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(column)];
    }
    const std::vector<uint64_t>& Counts() const { return counts_; }
    uint64_t Outside() const { return outside_; }
    uint64_t Largest() const;

  private:
    int width_, height_;
    XYRange range_;
    double xScale_, yScale_;  // pixels per unit
    std::vector<uint64_t> counts_;
    uint64_t outside_ = 0;
};

// A count's colour on a logarithmic scale (0xffRRGGBB): white for none, then from a pale blue
// for one record through dark blue and red to yellow at `largest`.
uint32_t DensityColour(uint64_t count, uint64_t largest);
