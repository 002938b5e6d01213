#include "analysis/xydensity.h"

#include <algorithm>
#include <cmath>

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
    const double perX = (r.x1 - r.x0) / width, perY = (r.y1 - r.y0) / height;
    XYRange e = r;
    if (perX > perY) {
        const double mid = r.y0 / 2 + r.y1 / 2, half = perX * height / 2;
        e.y0 = mid - half;
        e.y1 = mid + half;
    } else {
        const double mid = r.x0 / 2 + r.x1 / 2, half = perY * width / 2;
        e.x0 = mid - half;
        e.x1 = mid + half;
    }
    return e;
}

XYDensity::XYDensity(int width, int height, const XYRange& range)
    : width_(width),
      height_(height),
      range_(range),
      xScale_(width / (range.x1 - range.x0)),
      yScale_(height / (range.y1 - range.y0)),
      counts_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

void XYDensity::Add(const double* x, const double* y, int64_t n, int64_t stride) {
    const double x0 = range_.x0, x1 = range_.x1, y0 = range_.y0, y1 = range_.y1;
    const double xScale = xScale_, yScale = yScale_;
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
        const int column = std::min(lastColumn, static_cast<int>((a - x0) * xScale));
        const int row = std::min(lastRow, static_cast<int>((y1 - b) * yScale));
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
    // 0 at one record, 1 at the largest count.
    const double t =
        largest > 1 ? std::log(static_cast<double>(count)) / std::log(static_cast<double>(largest))
                    : 1.0;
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
