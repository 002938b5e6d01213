#include "analysis/xydensity.h"

#include <algorithm>
#include <cmath>
#include <limits>

void XYBounds::Add(const double* x, const double* y, int64_t n, int64_t stride) {
    for (int64_t i = 0; i < n; ++i) {
        const double a = x[i * stride], b = y[i * stride];
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        xMin = std::min(xMin, a);
        xMax = std::max(xMax, a);
        yMin = std::min(yMin, b);
        yMax = std::max(yMax, b);
    }
}

namespace {

void Widen(double& lo, double& hi) {
    if (hi > lo) return;
    const double d = lo == 0 ? 0.5 : std::abs(lo) * 1e-6;
    lo -= d;
    hi += d;
}

}  // namespace

XYRange XYBounds::Range() const {
    XYRange r{xMin, xMax, yMin, yMax};
    if (Empty()) return {};
    Widen(r.x0, r.x1);
    Widen(r.y0, r.y1);
    return r;
}

XYRange EqualScale(const XYRange& r, int width, int height) {
    // In half units, so that a span between the largest doubles of either sign stays finite;
    // the edges are held within them.
    const double perX = (r.x1 / 2 - r.x0 / 2) / width, perY = (r.y1 / 2 - r.y0 / 2) / height;
    constexpr double kMost = std::numeric_limits<double>::max();
    XYRange e = r;
    if (perX > perY) {
        const double mid = r.y0 / 2 + r.y1 / 2, half = perX * height;
        e.y0 = std::max(-kMost, mid - half);
        e.y1 = std::min(kMost, mid + half);
    } else {
        const double mid = r.x0 / 2 + r.x1 / 2, half = perY * width;
        e.x0 = std::max(-kMost, mid - half);
        e.x1 = std::min(kMost, mid + half);
    }
    return e;
}

// Pixels per half unit: halves keep the span of any two finite values finite. A span so narrow
// that this overflows is divided by instead (slower, and only for such a picture).
XYDensity::XYDensity(int width, int height, const XYRange& range)
    : width_(width),
      height_(height),
      range_(range),
      xScale_(width / (range.x1 / 2 - range.x0 / 2)),
      yScale_(height / (range.y1 / 2 - range.y0 / 2)),
      counts_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

void XYDensity::Add(const double* x, const double* y, int64_t n, int64_t stride) {
    const double x0 = range_.x0, x1 = range_.x1, y0 = range_.y0, y1 = range_.y1;
    const double x0h = x0 / 2, y1h = y1 / 2;
    const double xScale = xScale_, yScale = yScale_;
    const double xSpan = x1 / 2 - x0h, ySpan = y1h - y0 / 2;
    const bool scaled = std::isfinite(xScale) && std::isfinite(yScale);
    const int lastColumn = width_ - 1, lastRow = height_ - 1;
    uint64_t outside = 0;
    uint64_t* counts = counts_.data();
    for (int64_t i = 0; i < n; ++i) {
        const double a = x[i * stride], b = y[i * stride];
        // Compared as values, so that the range's own edges are inside whatever the rounding of
        // the scale; NaN fails every comparison and lands outside. One branch for the four.
        if (!((a >= x0) & (a <= x1) & (b >= y0) & (b <= y1))) {
            ++outside;
            continue;
        }
        // Both at least 0 and at most a pixel past the last: the casts stay in range.
        const double across = scaled ? (a / 2 - x0h) * xScale : (a / 2 - x0h) / xSpan * width_;
        const double down = scaled ? (y1h - b / 2) * yScale : (y1h - b / 2) / ySpan * height_;
        const int column = std::min(lastColumn, static_cast<int>(across));
        const int row = std::min(lastRow, static_cast<int>(down));
        ++counts[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(column)];
    }
    outside_ += outside;
}

void XYDensity::Clear() {
    std::fill(counts_.begin(), counts_.end(), 0);
    outside_ = 0;
}

uint64_t XYDensity::Largest() const {
    return counts_.empty() ? 0 : *std::max_element(counts_.begin(), counts_.end());
}

uint32_t DensityColour(uint64_t count, uint64_t largest) {
    if (count == 0) return 0xffffffffu;
    // 0 at one record, 1 at the largest count; where no pixel holds more than one, one record's
    // colour (the top of the scale, a yellow, was all but invisible on white).
    const double t =
        largest > 1 ? std::log(static_cast<double>(count)) / std::log(static_cast<double>(largest))
                    : 0.0;
    // Pale blue, dark blue, red, yellow.
    static constexpr double kStops[4][3] = {
        {170, 200, 240}, {20, 40, 160}, {210, 30, 30}, {255, 230, 40}};
    const double at = std::clamp(t, 0.0, 1.0) * 3;
    const int i = std::min(2, static_cast<int>(at));
    const double f = at - i;
    uint32_t rgb = 0xff000000u;
    for (int c = 0; c < 3; ++c) {
        const double v = kStops[i][c] + (kStops[i + 1][c] - kStops[i][c]) * f;
        rgb |= static_cast<uint32_t>(std::lround(v)) << (16 - 8 * c);
    }
    return rgb;
}
