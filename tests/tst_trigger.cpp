// The live plot's trigger over a synthetic feed, batch by batch as the hand-over delivers:
// each edge kind, hysteresis against noise, the pre-trigger position, the hold-off while a
// window fills, Single's hold and re-arm, Auto's free-run count, records that left the ring.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "plot/scanseries.h"
#include "plot/trigger.h"

namespace {

using Signal = std::function<double(int64_t)>;

// Feeds `records` of the signal in batches, searching after each, and returns every newly shown
// trigger point in order.
std::vector<int64_t> ShownTriggers(const Signal& f, const TriggerSettings& t, int64_t window,
                                   int64_t records, int64_t batch = 37) {
    ScanSeries s(2, {4096, 4, 256});
    TriggerSearch search;
    search.Configure(t);
    std::vector<int64_t> shown;
    std::vector<double> rows;
    for (int64_t at = 0; at < records; at += batch) {
        rows.clear();
        const int64_t n = std::min(batch, records - at);
        for (int64_t x = at; x < at + n; ++x) {
            rows.push_back(-1);  // lane 0 stays put: the trigger watches lane 1
            rows.push_back(f(x));
        }
        s.Append(rows.data(), n);
        search.Search(s, window);
        if (search.Shown() >= 0 && (shown.empty() || shown.back() != search.Shown()))
            shown.push_back(search.Shown());
    }
    return shown;
}

double Saw(int64_t x) {
    return static_cast<double>(x % 100);
}

// A triangle from -1 to 1 and back every 200 records, with uniform noise of +-0.2 around it.
double NoisyTriangle(int64_t x) {
    static const std::vector<double> noise = [] {
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(-0.2, 0.2);
        std::vector<double> n(4000);
        for (double& v : n) v = u(rng);
        return n;
    }();
    const double phase = static_cast<double>(x % 200) / 100.0;  // 0 .. 2
    const double tri = phase < 1 ? -1 + 2 * phase : 3 - 2 * phase;
    return tri + noise[static_cast<std::size_t>(x % 4000)];
}

struct EdgeCase {
    const char* name;
    Signal signal;
    TriggerEdge edge;
    double level, hysteresis;
    std::vector<int64_t> want;  // the first shown trigger points
};

class EdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTest, ShowsEachTriggerOnceItsWindowIsComplete) {
    const EdgeCase& c = GetParam();
    TriggerSettings t;
    t.lane = 1;
    t.edge = c.edge;
    t.level = c.level;
    t.hysteresis = c.hysteresis;
    t.pre = 0.5;
    t.mode = TriggerMode::Normal;
    std::vector<int64_t> got = ShownTriggers(c.signal, t, 40, 620);
    got.resize(std::min(got.size(), c.want.size()));
    EXPECT_EQ(got, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeTest,
    testing::Values(EdgeCase{"rising", Saw, TriggerEdge::Rising, 50, 0, {50, 150, 250, 350, 450}},
                    // The saw falls from 99 to 0 between records 99 and 100.
                    EdgeCase{
                        "falling", Saw, TriggerEdge::Falling, 50, 0, {100, 200, 300, 400, 500}},
                    EdgeCase{"either", Saw, TriggerEdge::Either, 50, 0, {50, 100, 150, 200, 250}},
                    // Armed only below 50 - 30: record 20 arms, 50 fires as before.
                    EdgeCase{"rising_hysteresis", Saw, TriggerEdge::Rising, 50, 30, {50, 150, 250}},
                    // A level the signal reaches but never passes from below: nothing.
                    EdgeCase{"never", Saw, TriggerEdge::Rising, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Noise around the level: without hysteresis it fires several times per edge (here with a short
// window, so the hold-off does not hide it), with hysteresis once per edge, near the true crossing.
TEST(Trigger, HysteresisFiresOncePerEdgeThroughNoise) {
    TriggerSettings t;
    t.lane = 1;
    t.level = 0;
    t.mode = TriggerMode::Normal;
    t.pre = 0;
    for (const double hysteresis : {0.0, 0.5}) {
        SCOPED_TRACE(hysteresis);
        t.hysteresis = hysteresis;
        const std::vector<int64_t> shown = ShownTriggers(NoisyTriangle, t, 2, 2000);
        if (hysteresis == 0) {
            EXPECT_GT(shown.size(), 10u);
            continue;
        }
        ASSERT_EQ(shown.size(), 10u);  // ten rising edges in 2,000 records
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(static_cast<double>(shown[i]), 50.0 + 200.0 * i, 12.0);
    }
}

TEST(Trigger, PreTriggerPositionPlacesTheWindow) {
    struct Case {
        double pre;
        int64_t window, t, start;
    };
    for (const Case c :
         {Case{0, 100, 500, 500}, Case{0.25, 100, 500, 475}, Case{0.5, 41, 500, 479},
          Case{1, 100, 500, 400}, Case{1.7, 100, 500, 400}, Case{-3, 100, 500, 500}}) {
        TriggerSearch s;
        TriggerSettings t;
        t.pre = c.pre;
        s.Configure(t);
        EXPECT_EQ(s.WindowStart(c.t, c.window), c.start) << c.pre;
    }
    // The window is shown once its last record arrived: with pre 0.25 of 100, 75 after t.
    TriggerSettings t;
    t.lane = 1;
    t.level = 50;
    t.pre = 0.25;
    t.mode = TriggerMode::Normal;
    ScanSeries s(2, {4096, 4, 256});
    TriggerSearch search;
    search.Configure(t);
    std::vector<double> rows;
    for (int64_t x = 0; x < 200; ++x) rows.insert(rows.end(), {0.0, Saw(x)});
    s.Append(rows.data(), 124);  // records 0 .. 123: the window of 50 ends at 124
    search.Search(s, 100);
    EXPECT_EQ(search.Pending(), 50);
    EXPECT_EQ(search.Shown(), -1);
    s.Append(rows.data() + 248, 1);
    search.Search(s, 100);
    EXPECT_EQ(search.Shown(), 50);
}

TEST(Trigger, SingleHoldsTheFirstWindowUntilRearmedAndAutoCountsSinceTheLastTrigger) {
    TriggerSettings t;
    t.lane = 1;
    t.level = 50;
    t.mode = TriggerMode::Single;
    EXPECT_EQ(ShownTriggers(Saw, t, 40, 620), (std::vector<int64_t>{50}));

    ScanSeries s(2, {4096, 4, 256});
    TriggerSearch search;
    search.Configure(t);
    std::vector<double> rows;
    for (int64_t x = 0; x < 1000; ++x) rows.insert(rows.end(), {0.0, x < 400 ? Saw(x) : 10.0});
    s.Append(rows.data(), 300);
    search.Search(s, 40);
    EXPECT_TRUE(search.Held());
    EXPECT_EQ(search.State(), TriggerState::Stopped);
    EXPECT_EQ(search.Shown(), 50);
    // Re-armed with 300 records here: the edges at 150 and 250 were before; the next is 350.
    search.Rearm(s.Count());
    search.Search(s, 40);
    EXPECT_EQ(search.State(), TriggerState::Armed);
    EXPECT_EQ(search.Shown(), -1);
    s.Append(rows.data() + 600, 100);
    search.Search(s, 40);
    EXPECT_EQ(search.Shown(), 350);
    EXPECT_EQ(search.State(), TriggerState::Stopped);

    // Auto: the flat signal from 400 on triggers nothing; the count of records searched since
    // the mode changed is what the window's timeout compares with.
    t.mode = TriggerMode::Auto;
    search.Configure(t, s.Count());
    s.Append(rows.data() + 800, 600);
    search.Search(s, 40);
    EXPECT_EQ(search.Shown(), -1);
    EXPECT_EQ(search.State(), TriggerState::Armed);
    EXPECT_EQ(search.SinceTrigger(), 1000 - 400);
}

// A re-arm or a new edge in Normal mode forgets the window shown and waits for the next event
// after the moment it was asked for, though older records were not searched yet.
TEST(Trigger, ReArmingOrANewEdgeWaitsForTheNextEventFromNow) {
    struct Case {
        const char* name;
        bool rearm;  // else the edge changes to falling
        int64_t want;
    };
    for (const Case c : {Case{"re-arm", true, 350}, Case{"falling edge", false, 400}}) {
        TriggerSettings t;
        t.lane = 1;
        t.level = 50;
        t.mode = TriggerMode::Normal;
        ScanSeries s(2, {4096, 4, 256});
        TriggerSearch search;
        search.Configure(t);
        std::vector<double> rows;
        for (int64_t x = 0; x < 600; ++x) rows.insert(rows.end(), {0.0, Saw(x)});
        s.Append(rows.data(), 100);
        search.Search(s, 40);
        EXPECT_EQ(search.State(), TriggerState::Triggered) << c.name;
        s.Append(rows.data() + 200, 220);  // records 100 .. 319 arrive, not searched yet
        if (c.rearm) {
            search.Rearm(s.Count());
        } else {
            t.edge = TriggerEdge::Falling;
            search.Configure(t, s.Count());
        }
        EXPECT_EQ(search.State(), TriggerState::Armed) << c.name;
        search.Search(s, 40);
        EXPECT_EQ(search.Shown(), -1) << c.name;
        s.Append(rows.data() + 640, 110);  // to 429: one window complete after the re-arm
        search.Search(s, 40);
        EXPECT_EQ(search.Shown(), c.want) << c.name;
    }
}

// Records that left the detail ring before they were searched are skipped, not read stale; a
// cleared series starts the search again.
TEST(Trigger, SkipsRecordsNoLongerHeldAndRestartsWithANewScan) {
    TriggerSettings t;
    t.lane = 1;
    t.level = 50;
    t.mode = TriggerMode::Normal;
    ScanSeries s(2, {256, 4, 64});
    TriggerSearch search;
    search.Configure(t);
    std::vector<double> rows;
    for (int64_t x = 0; x < 1000; ++x) rows.insert(rows.end(), {0.0, Saw(x)});
    s.Append(rows.data(), 1000);
    search.Search(s, 40);
    EXPECT_GE(search.Shown(), s.DetailBegin());
    EXPECT_EQ(search.Shown() % 100, 50);

    s.Clear();
    s.Append(rows.data(), 100);
    search.Search(s, 40);
    EXPECT_EQ(search.Shown(), 50);
}

}  // namespace
