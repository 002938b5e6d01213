// XY density: every record counted on its pixel, the edges, NaN and records outside the range
// counted apart, the range of the data and its equal scaling, the colour scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/xydensity.h"

namespace {

TEST(XYDensity, CountsEveryRecordOnItsPixel) {
    // x and y on a grid of quarter pixels, so that the reference pixel is known without the
    // picture's own arithmetic: a 40 x 30 picture over [-10, 10] x [0, 3] has pixels 0.5 wide and
    // 0.1 high.
    const int w = 40, h = 30;
    XYDensity d(w, h, {-10, 10, 0, 3});
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> qx(0, 4 * w - 1), qy(0, 4 * h - 1);
    std::vector<double> pairs;
    std::vector<uint64_t> want(w * h);
    for (int i = 0; i < 200000; ++i) {
        const int a = qx(rng), b = qy(rng);
        // A quarter pixel in from the pixel's edge, so that rounding cannot move it.
        pairs.push_back(-10 + (a + 0.5) * 0.125);
        pairs.push_back(3 - (b + 0.5) * 0.025);
        ++want[static_cast<std::size_t>((b / 4) * w + a / 4)];
    }
    d.Add(pairs.data(), pairs.data() + 1, 100000, 2);  // two batches add up
    d.Add(pairs.data() + 200000, pairs.data() + 200001, 100000, 2);
    EXPECT_EQ(d.Counts(), want);
    EXPECT_EQ(d.Outside(), 0u);
    uint64_t largest = 0;
    for (uint64_t c : want) largest = std::max(largest, c);
    EXPECT_EQ(d.Largest(), largest);
}

TEST(XYDensity, EdgesNanAndOutside) {
    XYDensity d(4, 2, {0, 4, 0, 2});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    //                  x:  right edge, left/bottom, NaN, beyond, -inf, top-left
    const std::vector<double> x = {4, 0, nan, 4.0001, -inf, 0};
    const std::vector<double> y = {0, 0, 1, 1, 1, 2};
    d.Add(x.data(), y.data(), 6, 1);
    EXPECT_EQ(d.Count(3, 1), 1u);  // x = 4 on the last column, y = 0 on the bottom row
    EXPECT_EQ(d.Count(0, 1), 1u);
    EXPECT_EQ(d.Count(0, 0), 1u);  // y on the top edge: the first row
    EXPECT_EQ(d.Outside(), 3u);
}

// Finite values at the ends of the doubles: a span wider than the largest double, or so narrow
// that pixels per unit overflow, still puts every pair on a pixel of the picture.
TEST(XYDensity, ExtremeSpansCountEveryPairInsideThePicture) {
    const double most = std::numeric_limits<double>::max(), tiny = 1e-310;
    struct Case {
        std::vector<double> x, y;
        bool equal;
    };
    const Case cases[] = {
        {{9e307, -9e307, 0}, {0, 1, 2}, false},        {{9e307, -9e307, 0}, {0, 1, 2}, true},
        {{-most, most, 0}, {-most, most, 1}, false},   {{0, 1e-308, 5e-309}, {0, 1, 2}, false},
        {{0, tiny, tiny / 2}, {0, tiny, tiny}, false}, {{0, tiny, tiny / 2}, {-1, 1, 0}, true},
    };
    for (const Case& c : cases) {
        XYBounds b;
        b.Add(c.x.data(), c.y.data(), 3, 1);
        XYRange r = b.Range();
        if (c.equal) r = EqualScale(r, 40, 30);
        ASSERT_TRUE(std::isfinite(r.x0) && std::isfinite(r.x1) && std::isfinite(r.y0) &&
                    std::isfinite(r.y1));
        XYDensity d(40, 30, r);
        d.Add(c.x.data(), c.y.data(), 3, 1);
        EXPECT_EQ(d.Outside(), 0u) << c.x[1];
        uint64_t total = 0;
        for (uint64_t n : d.Counts()) total += n;
        EXPECT_EQ(total, 3u) << c.x[1];
        if (!c.equal) {
            // The data's own range: its smallest and largest values reach the picture's edges,
            // nothing collapsed onto one pixel.
            uint64_t left = 0, right = 0, top = 0, bottom = 0;
            for (int i = 0; i < 30; ++i) left += d.Count(0, i), right += d.Count(39, i);
            for (int i = 0; i < 40; ++i) top += d.Count(i, 0), bottom += d.Count(i, 29);
            EXPECT_TRUE(left && right && top && bottom) << c.x[1];
        }
    }
}

TEST(XYBounds, RangeOfFinitePairsWidenedWhereFlat) {
    XYBounds b;
    EXPECT_TRUE(b.Empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> xy = {1, 5, nan, 100, 3, 5, -2, 5};
    b.Add(xy.data(), xy.data() + 1, 4, 2);
    const XYRange r = b.Range();
    EXPECT_EQ(r.x0, -2);
    EXPECT_EQ(r.x1, 3);  // the NaN pair's y is left out too
    EXPECT_DOUBLE_EQ(r.y0, 5 - 5e-6);
    EXPECT_DOUBLE_EQ(r.y1, 5 + 5e-6);
}

TEST(XYBounds, EqualScaleGivesSquarePixelsAboutTheCentre) {
    // 10 units across 200 pixels, 1 unit down 100: y is widened to 5 units about 0.5.
    XYRange r = EqualScale({0, 10, 0, 1}, 200, 100);
    EXPECT_DOUBLE_EQ(r.x0, 0);
    EXPECT_DOUBLE_EQ(r.x1, 10);
    EXPECT_DOUBLE_EQ(r.y0, -2);
    EXPECT_DOUBLE_EQ(r.y1, 3);
    r = EqualScale({0, 1, -10, 10}, 100, 100);
    EXPECT_DOUBLE_EQ(r.x0, -9.5);
    EXPECT_DOUBLE_EQ(r.x1, 10.5);
    EXPECT_DOUBLE_EQ(r.y1, 10);
}

TEST(DensityColour, LogarithmicFromOneToTheLargest) {
    EXPECT_EQ(DensityColour(0, 1000), 0xffffffffu);
    EXPECT_EQ(DensityColour(1, 1000), 0xffaac8f0u);     // the palest of the scale
    EXPECT_EQ(DensityColour(1000, 1000), 0xffffe628u);  // its brightest
    EXPECT_EQ(DensityColour(1, 1), 0xffaac8f0u);        // one record's colour, however few
    // Ten records of a thousand lie a third of the way, where the dark blue stands.
    EXPECT_EQ(DensityColour(10, 1000), 0xff1428a0u);
}

}  // namespace
