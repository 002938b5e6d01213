// The plot's view model on numbers alone: zoom and pan against the series' ends, the rate from
// frames on a manual time line, the followed window moving by whole columns, the trigger in a
// lane's units and what a trigger puts in view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plot/plotviewmodel.h"
#include "plot/scanseries.h"

namespace {

using VM = PlotViewModel;

struct ZoomCase {
    const char* what;
    ViewRange view;
    double factor, around;
    int64_t count;
    ViewRange expected;
};

TEST(PlotViewModel, ZoomKeepsItsPointAndStaysWithinTheSeries) {
    const ZoomCase cases[] = {
        {"in around the middle", {0, 1000}, 2, 500, 10000, {250, 750}},
        {"in around a third keeps the third",
         {300, 600},
         3,
         400,
         10000,
         {366.666666666666667, 466.66666666666667}},
        {"no deeper than the least span", {100, 120}, 100, 110, 10000, {106, 114}},
        {"out no wider than the series", {100, 200}, 0.01, 150, 1000, {0, 1000}},
        {"out near the start stops at 0", {10, 110}, 0.5, 60, 1000, {0, 200}},
        {"out near the end stops at the end", {800, 1000}, 0.5, 1000, 1000, {600, 1000}},
        {"a short series is the least span", {0, 3}, 0.1, 1, 3, {0, 8}},
        {"a factor of 0 changes nothing", {5, 50}, 0, 20, 1000, {5, 50}},
        {"a NaN factor changes nothing", {5, 50}, std::nan(""), 20, 1000, {5, 50}},
    };
    for (const ZoomCase& c : cases) {
        const ViewRange r = VM::Zoomed(c.view, c.factor, c.around, c.count);
        EXPECT_DOUBLE_EQ(r.x0, c.expected.x0) << c.what;
        EXPECT_DOUBLE_EQ(r.x1, c.expected.x1) << c.what;
    }
}

TEST(PlotViewModel, PanKeepsTheSpanWithinTheSeries) {
    const struct {
        const char* what;
        ViewRange view;
        double records;
        int64_t count;
        ViewRange expected;
    } cases[] = {
        {"right", {100, 200}, 30, 1000, {130, 230}},
        {"left past the start", {100, 200}, -500, 1000, {0, 100}},
        {"right past the end", {100, 200}, 5000, 1000, {900, 1000}},
        {"a series shorter than the view stays at 0", {0, 100}, 40, 30, {0, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VM::Panned(c.view, c.records, c.count), c.expected) << c.what;
    EXPECT_EQ(VM::All(0), (ViewRange{0, VM::kMinSpan}));
    EXPECT_EQ(VM::All(12345), (ViewRange{0, 12345}));
    EXPECT_EQ(VM::ClampCursor(-3, 100), 0.0);
    EXPECT_EQ(VM::ClampCursor(500, 100), 99.5);
    EXPECT_EQ(VM::ClampCursor(5, 0), 0.0);
}

// Frames every 40 ms on a manual time line, the series growing at `perSecond`.
struct Frames {
    VM& model;
    int64_t ms = 0;
    int64_t count = 0;
    void Run(int frames, int64_t perSecond) {
        for (int i = 0; i < frames; ++i) {
            ms += 40;
            count += perSecond * 40 / 1000;
            model.SampleRate(ms, count);
        }
    }
};

TEST(PlotViewModel, RateIsKnownAfterHalfASecondAndFollowsAChangeWithinTwoSeconds) {
    VM m;
    m.SampleRate(0, 0);  // no records yet: no rate started
    Frames f{m, 1000, 0};
    f.count = 800;
    m.SampleRate(f.ms, f.count);
    f.Run(12, 20000);  // 480 ms after the first record
    EXPECT_EQ(m.Rate(), 0);
    f.Run(1, 20000);
    EXPECT_DOUBLE_EQ(m.Rate(), 20000);
    f.Run(100, 20000);
    EXPECT_DOUBLE_EQ(m.Rate(), 20000);
    f.Run(20, 2000);  // 0.8 s at the new rate: still between the two
    EXPECT_GT(m.Rate(), 2000);
    EXPECT_LT(m.Rate(), 20000);
    f.Run(40, 2000);
    EXPECT_DOUBLE_EQ(m.Rate(), 2000);

    m.RestartRate();  // another clock: the rate stays until the new samples tell
    m.SampleRate(5, f.count);
    EXPECT_DOUBLE_EQ(m.Rate(), 2000);
    m.ForgetScan();
    EXPECT_EQ(m.Rate(), 0);
    EXPECT_EQ(m.FollowSpan(3), VM::kMinSpan);
    EXPECT_EQ(m.FollowSpan(500), 500);
}

TEST(PlotViewModel, FollowedViewEndsInTheLastColumnAndMovesByWholeColumns) {
    VM m;
    ASSERT_FALSE(m.SetWindowSeconds(0));
    ASSERT_TRUE(m.SetWindowSeconds(1));
    Frames f{m};
    f.Run(100, 20000);
    const double span = m.FollowSpan(f.count);
    EXPECT_DOUBLE_EQ(span, 20000);
    const int columns = 300;
    const double w = span / columns;
    for (int64_t count : {80000, 80001, 80066, 80067, 123457}) {
        const ViewRange r = m.Follow(span, count, columns);
        EXPECT_DOUBLE_EQ(r.Span(), span) << count;
        EXPECT_GE(r.x1, static_cast<double>(count)) << count;
        EXPECT_LT(r.x1, static_cast<double>(count) + w) << count;
        EXPECT_DOUBLE_EQ(r.x0 / w, std::round(r.x0 / w)) << count;  // whole columns
        EXPECT_DOUBLE_EQ(m.FollowOvershoot(), r.x1 - static_cast<double>(count)) << count;
    }
    // Within 3 % the span stays, so the drawn columns keep their records; beyond, it changes.
    EXPECT_DOUBLE_EQ(m.Follow(span * 1.02, 90000, columns).Span(), span);
    EXPECT_DOUBLE_EQ(m.Follow(span * 1.05, 90000, columns).Span(), span * 1.05);
    // A scan shorter than the view starts at record 0 and reaches no further.
    VM fresh;
    const ViewRange r = fresh.Follow(1000, 200, columns);
    EXPECT_EQ(r, (ViewRange{0, 1000}));
    EXPECT_EQ(fresh.FollowOvershoot(), 0);
}

TEST(PlotViewModel, TriggerSetInALanesUnitsSearchesTheRecordedValues) {
    const struct {
        const char* what;
        double scale, offset;
        TriggerEdge shownEdge;
        double level, hysteresis;
        TriggerEdge edge;
    } cases[] = {
        {"unscaled", 1, 0, TriggerEdge::Rising, 5, 0.5, TriggerEdge::Rising},
        {"scaled and offset", 0.001, 2, TriggerEdge::Falling, 3000, 500, TriggerEdge::Falling},
        {"a negative scale turns rising into falling", -2, 10, TriggerEdge::Rising, -5, -1.5,
         TriggerEdge::Falling},
        {"and falling into rising", -2, 10, TriggerEdge::Falling, -5, -1.5, TriggerEdge::Rising},
        {"either stays either", -2, 10, TriggerEdge::Either, -5, -1.5, TriggerEdge::Either},
    };
    for (const auto& c : cases) {
        TriggerSettings shown;
        shown.lane = 3;
        shown.edge = c.shownEdge;
        shown.pre = 0.25;
        shown.mode = TriggerMode::Single;
        shown.level = c.level * c.scale + c.offset;
        shown.hysteresis = 0.5 * std::abs(c.scale);
        const TriggerSettings t = TriggerInRecordUnits(shown, c.scale, c.offset);
        EXPECT_NEAR(t.level, c.level, 1e-9) << c.what;
        EXPECT_NEAR(t.hysteresis, 0.5, 1e-12) << c.what;
        EXPECT_EQ(t.edge, c.edge) << c.what;
        EXPECT_EQ(t.lane, 3) << c.what;
        EXPECT_EQ(t.pre, 0.25) << c.what;
        EXPECT_EQ(t.mode, TriggerMode::Single) << c.what;
    }
}

// A saw rising 0..99 every 100 records on lane 0, appended up to `to`.
void AppendSaw(ScanSeries& s, int64_t to) {
    std::vector<double> rows;
    for (int64_t x = s.Count(); x < to; ++x) rows.push_back(static_cast<double>(x % 100));
    s.Append(rows.data(), static_cast<int64_t>(rows.size()));
}

TEST(PlotViewModel, TriggerShowsItsWindowAndAutoFreeRunsPastItsTimeout) {
    using What = VM::Triggered::What;
    TriggerSettings t;
    t.level = 50;
    t.pre = 0.25;
    for (TriggerMode mode : {TriggerMode::Auto, TriggerMode::Normal}) {
        t.mode = mode;
        ScanSeries s(1, {1 << 16, 4, 1 << 10});
        VM m;
        m.SetTrigger(true, t, 0);
        AppendSaw(s, 300);
        VM::Triggered r = m.SearchTrigger(s, 40);
        ASSERT_EQ(r.what, What::Show);
        EXPECT_EQ(r.point, 250);  // the last complete window's
        EXPECT_EQ(r.x0, 240);     // a quarter of the window before it
        EXPECT_FALSE(m.FreeRunning());
        // The level is no longer crossed: Auto free-runs once its timeout (at the assumed rate,
        // before one is known) has passed; Normal holds what it showed.
        std::vector<double> flat(30000, 0.0);
        s.Append(flat.data(), static_cast<int64_t>(flat.size()));
        r = m.SearchTrigger(s, 40);
        EXPECT_EQ(r.what, mode == TriggerMode::Auto ? What::Follow : What::Show);
        EXPECT_EQ(m.FreeRunning(), mode == TriggerMode::Auto);
        m.RearmTrigger(s.Count());
        r = m.SearchTrigger(s, 40);
        EXPECT_EQ(r.what, mode == TriggerMode::Auto ? What::Follow : What::Hold);
    }
}

}  // namespace
