// The plot's data: the min/max pyramid against brute force (coarsening included), the detail
// ring, the bound on memory, a single-record spike among a million flat records at full
// zoom-out, the hand-over's decoding of the record layout, and the CSV export.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plot/csvexport.h"
#include "plot/minmaxpyramid.h"
#include "plot/recordfeed.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"
#include "tests/support/smalltmpfs.h"
#include "tests/support/testfiles.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

MinMax Brute(const std::vector<double>& rows, int lanes, int lane, int64_t first, int64_t last) {
    MinMax m;
    for (int64_t x = std::max<int64_t>(first, 0);
         x < std::min<int64_t>(last, static_cast<int64_t>(rows.size()) / lanes); ++x)
        m.Add(rows[static_cast<std::size_t>(x * lanes + lane)]);
    return m;
}

// Random walks with now and then a NaN (skipped) and a lone spike.
std::vector<double> Walks(int64_t records, int lanes, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_int_distribution<int> odd(0, 999);
    std::vector<double> rows(static_cast<std::size_t>(records * lanes));
    std::vector<double> at(static_cast<std::size_t>(lanes), 0.0);
    for (int64_t x = 0; x < records; ++x)
        for (int lane = 0; lane < lanes; ++lane) {
            double& v = at[static_cast<std::size_t>(lane)];
            v += step(rng);
            const int o = odd(rng);
            rows[static_cast<std::size_t>(x * lanes + lane)] =
                o == 0 ? kNaN : (o == 1 ? v + 1000 : v);
        }
    return rows;
}

struct PyramidCase {
    const char* name;
    int64_t records, baseWidth, capacity, batch;
};

class PyramidTest : public testing::TestWithParam<PyramidCase> {};

// Any range's answer holds every value in it and nothing from beyond one bin either side.
TEST_P(PyramidTest, RangeCoversTheRecordsAndAtMostOneBinMore) {
    const PyramidCase& c = GetParam();
    constexpr int kLanes = 3;
    const std::vector<double> rows = Walks(c.records, kLanes, 11);
    std::vector<std::vector<double>> columns(kLanes);
    for (int64_t x = 0; x < c.records; ++x)
        for (int lane = 0; lane < kLanes; ++lane)
            columns[lane].push_back(rows[static_cast<std::size_t>(x * kLanes + lane)]);
    MinMaxPyramid p(kLanes, c.baseWidth, c.capacity);
    for (int64_t at = 0; at < c.records; at += c.batch) {
        const unsigned char* lanes[kLanes];
        for (int lane = 0; lane < kLanes; ++lane)
            lanes[lane] = reinterpret_cast<const unsigned char*>(columns[lane].data() + at);
        p.Append(lanes, sizeof(double), std::min(c.batch, c.records - at));
    }
    ASSERT_EQ(p.Count(), c.records);
    const int64_t w = p.BaseBinWidth();
    EXPECT_LE((c.records + w - 1) / w, c.capacity) << "the finest level outgrew its capacity";

    std::mt19937_64 rng(12);
    std::uniform_int_distribution<int64_t> pick(0, c.records);
    for (int i = 0; i < 2000; ++i) {
        int64_t a = pick(rng), b = pick(rng);
        if (a > b) std::swap(a, b);
        if (i % 10 == 0) b = a + 1;  // single records
        const int lane = i % kLanes;
        const MinMax got = p.Range(lane, a, b);
        const MinMax inner = Brute(rows, kLanes, lane, a, b);
        const MinMax outer = Brute(rows, kLanes, lane, a / w * w, (b + w - 1) / w * w);
        SCOPED_TRACE(testing::Message() << "[" << a << ", " << b << ") lane " << lane);
        if (inner.Empty()) continue;
        EXPECT_LE(got.min, inner.min);
        EXPECT_GE(got.max, inner.max);
        EXPECT_GE(got.min, outer.min);
        EXPECT_LE(got.max, outer.max);
        if (a % w == 0 && (b % w == 0 || b == c.records)) {
            EXPECT_EQ(got.min, inner.min);  // aligned to bins: exact
            EXPECT_EQ(got.max, inner.max);
        }
    }
    EXPECT_TRUE(p.Range(0, 5, 5).Empty());
    EXPECT_TRUE(p.Range(0, c.records, c.records + 10).Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PyramidTest,
    testing::Values(PyramidCase{"one_level_of_bins", 1000, 4, 1024, 2000},
                    PyramidCase{"uneven_batches", 12345, 16, 2048, 777},
                    PyramidCase{"coarsened_several_times", 100000, 2, 256, 2000},
                    PyramidCase{"record_by_record_coarsening", 5000, 1, 64, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanSeries, RangeIsExactWithinTheDetailWindowAndCoversBeyondIt) {
    constexpr int kLanes = 2;
    constexpr int64_t kRecords = 50000;
    const std::vector<double> rows = Walks(kRecords, kLanes, 21);
    ScanSeries s(kLanes, {/*detailCapacity=*/8192, /*baseBinWidth=*/8, /*binCapacity=*/512});
    for (int64_t at = 0; at < kRecords; at += 2000)
        s.Append(&rows[static_cast<std::size_t>(at * kLanes)],
                 std::min<int64_t>(2000, kRecords - at));
    ASSERT_EQ(s.DetailBegin(), kRecords - 8192);
    std::mt19937_64 rng(22);
    std::uniform_int_distribution<int64_t> pick(0, kRecords);
    for (int i = 0; i < 2000; ++i) {
        int64_t a = pick(rng), b = pick(rng);
        if (a > b) std::swap(a, b);
        const MinMax got = s.Range(i % kLanes, a, b);
        const MinMax want = Brute(rows, kLanes, i % kLanes, a, b);
        SCOPED_TRACE(testing::Message() << "[" << a << ", " << b << ")");
        if (want.Empty()) continue;
        if (a >= s.DetailBegin()) {
            EXPECT_EQ(got.min, want.min);
            EXPECT_EQ(got.max, want.max);
        } else {
            EXPECT_LE(got.min, want.min);
            EXPECT_GE(got.max, want.max);
        }
    }
    for (int64_t x : {s.DetailBegin(), kRecords - 1})
        EXPECT_EQ(s.Value(1, x), rows[static_cast<std::size_t>(x * kLanes + 1)]);
    EXPECT_FALSE(s.HasDetail(s.DetailBegin() - 1));
}

// Records of some lanes of `rows` (lanes wide), [first, last), lane by lane, as a log read back
// gives them.
std::vector<double> LogLanes(const std::vector<double>& rows, int lanes, int held, int64_t first,
                             int64_t last) {
    std::vector<double> out;
    for (int lane = 0; lane < held; ++lane)
        for (int64_t x = first; x < last; ++x)
            out.push_back(rows[static_cast<std::size_t>(x * lanes + lane)]);
    return out;
}

void ExpectExact(const ScanSeries& s, const std::vector<double>& rows, int lanes, int lane,
                 int64_t a, int64_t b) {
    const MinMax got = s.Range(lane, a, b), want = Brute(rows, lanes, lane, a, b);
    EXPECT_EQ(got.min, want.min) << "lane " << lane << " [" << a << ", " << b << ")";
    EXPECT_EQ(got.max, want.max) << "lane " << lane << " [" << a << ", " << b << ")";
}

// Older records read back (the log's lanes only) are exact while the ring goes on with the
// newest; a lane the log does not hold stays bins there; the ring's records are bins meanwhile.
TEST(ScanSeries, OlderDetailIsExactBesideTheRingForTheLanesItHolds) {
    constexpr int kLanes = 3, kHeld = 2;
    const std::vector<double> rows = Walks(20000, kLanes, 31);
    ScanSeries s(kLanes, {/*detailCapacity=*/1024, /*baseBinWidth=*/8, /*binCapacity=*/512});
    for (int64_t at = 0; at < 20000; at += 500)
        s.Append(&rows[static_cast<std::size_t>(at * kLanes)], 500);
    const std::vector<double> older = LogLanes(rows, kLanes, kHeld, 3000, 4000);
    s.PlaceOlder(3000, older.data(), 1000, kHeld);
    EXPECT_EQ(s.DetailBegin(), 3000);
    EXPECT_EQ(s.DetailEnd(), 4000);
    EXPECT_TRUE(s.HasDetail(1, 3999));
    EXPECT_FALSE(s.HasDetail(2, 3500));
    EXPECT_TRUE(s.HasDetail(2, 19999));  // the ring still holds every lane
    EXPECT_EQ(s.Value(1, 3777), rows[3777 * kLanes + 1]);
    // Exact between the bin edges inside (the pyramid coarsened to bins of 64 records).
    EXPECT_EQ(s.ExactFrom(), 3008);
    EXPECT_EQ(s.ExactTo(), 3968);
    for (const auto& [a, b] : {std::pair{3009, 3967}, {3333, 3334}, {3008, 3968}})
        for (int lane = 0; lane < kHeld; ++lane) ExpectExact(s, rows, kLanes, lane, a, b);
    // Not held: whole bins, which cover the records.
    const MinMax binned = s.Range(2, 3001, 3999), all = Brute(rows, kLanes, 2, 3001, 3999);
    EXPECT_LE(binned.min, all.min);
    EXPECT_GE(binned.max, all.max);
    ExpectExact(s, rows, kLanes, 2, 19001, 19999);

    // Forgetting the older detail leaves the ring as it was.
    s.ForgetOlder();
    EXPECT_EQ(s.DetailBegin(), 20000 - 1024);
    EXPECT_EQ(s.DetailEnd(), 20000);
    ExpectExact(s, rows, kLanes, 0, 19001, 19999);
}

// Older detail that reaches the ring is one detail window with it, and records leaving the ring
// stay held, up to the older store's size.
TEST(ScanSeries, OlderDetailJoinedToTheRingKeepsTheRecordsLeavingIt) {
    constexpr int kLanes = 2;
    const std::vector<double> rows = Walks(30000, kLanes, 41);
    ScanSeries s(kLanes, {/*detailCapacity=*/1024, /*baseBinWidth=*/8, /*binCapacity=*/512});
    for (int64_t at = 0; at < 10000; at += 500)
        s.Append(&rows[static_cast<std::size_t>(at * kLanes)], 500);
    const int64_t ring = s.RingBegin();
    ASSERT_EQ(ring, 10000 - 1024);
    const std::vector<double> older = LogLanes(rows, kLanes, kLanes, ring - 700, ring + 50);
    s.PlaceOlder(ring - 700, older.data(), 750, kLanes);
    EXPECT_EQ(s.DetailBegin(), ring - 700);
    EXPECT_EQ(s.DetailEnd(), 10000);
    ExpectExact(s, rows, kLanes, 1, s.ExactFrom() + 1, 9999);

    for (int64_t at = 10000; at < 10600; at += 300)
        s.Append(&rows[static_cast<std::size_t>(at * kLanes)], 300);
    EXPECT_EQ(s.DetailEnd(), 10600);
    // 700 + 600 records left the ring: the older store keeps the latest 1024 of them.
    EXPECT_EQ(s.DetailBegin(), 10600 - 2 * 1024);
    for (int64_t x = s.DetailBegin(); x < 10600; ++x)
        ASSERT_EQ(std::bit_cast<uint64_t>(s.Value(0, x)),
                  std::bit_cast<uint64_t>(rows[static_cast<std::size_t>(x * kLanes)]))
            << x;
    ExpectExact(s, rows, kLanes, 0, s.ExactFrom() + 1, 10599);
    EXPECT_LE(s.MemoryBytes(), ScanSeries::MaxMemoryBytes(kLanes, {1024, 8, 512}) +
                                   ScanSeries::MaxOlderBytes(kLanes, {1024, 8, 512}));
}

// The plot's defaults hold a scan of any length in a fixed amount of memory: here 12 million
// records (10 minutes at the board's top rate), past several coarsenings of the pyramid.
TEST(ScanSeries, DefaultLimitsKeepMemoryUnder153MiBWhateverTheLength) {
    ScanSeries s(kPlotLanes);
    std::vector<double> batch(2000 * kPlotLanes);
    std::size_t afterFirstCoarsening = 0;
    for (int64_t at = 0; at < 12'000'000; at += 2000) {
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i] = static_cast<double>(at % 977) + i;
        s.Append(batch.data(), 2000);
        if (at == 6'000'000) afterFirstCoarsening = s.MemoryBytes();
    }
    EXPECT_EQ(s.Count(), 12'000'000);
    const std::size_t bound = ScanSeries::MaxMemoryBytes(kPlotLanes, ScanSeries::Limits{});
    EXPECT_LE(s.MemoryBytes(), bound);
    EXPECT_LE(bound, std::size_t{153} << 20);  // the figure the README gives
    // Half the scan again would be 190 MiB more if anything grew with it.
    EXPECT_LE(s.MemoryBytes(), afterFirstCoarsening + (std::size_t{1} << 20))
        << "memory keeps growing with the scan";
}

// A million flat records, one of them a spike: at full zoom-out (1200 columns, 833 records per
// column) exactly the column holding it shows it, whether the spike is still in the detail
// window or only in the pyramid.
TEST(ScanSeries, EnvelopeKeepsASingleRecordSpikeAtFullZoomOut) {
    struct Case {
        int64_t records, spikeAt;
        double spike;
    };
    for (const Case c : {Case{1'000'000, 654'321, 5.0}, Case{1'000'000, 999'999, -5.0},
                         Case{3'000'000, 17, 5.0}}) {
        SCOPED_TRACE(testing::Message() << c.records << " records, spike at " << c.spikeAt);
        ScanSeries s(1);
        std::vector<double> flat(100'000, 1.0);
        for (int64_t at = 0; at < c.records; at += 100'000) {
            if (c.spikeAt >= at && c.spikeAt < at + 100'000) flat[c.spikeAt - at] = c.spike;
            s.Append(flat.data(), 100'000);
            std::fill(flat.begin(), flat.end(), 1.0);
        }
        ASSERT_EQ(s.HasDetail(c.spikeAt), c.spikeAt >= s.DetailBegin());
        std::vector<MinMax> env(1200);
        s.Envelope(0, 0, static_cast<double>(c.records), 1200, env.data());
        int spiked = 0;
        for (int col = 0; col < 1200; ++col) {
            const MinMax& m = env[static_cast<std::size_t>(col)];
            const bool here = (c.spike > 1 ? m.max : m.min) == c.spike;
            spiked += here;
            if (here) {
                const double perColumn = c.records / 1200.0;
                EXPECT_NEAR(col, c.spikeAt / perColumn, 1.0 + 16 * 8 / perColumn);
            } else {
                EXPECT_EQ(m.min, 1.0);
                EXPECT_EQ(m.max, 1.0);
            }
        }
        EXPECT_GE(spiked, 1);
        EXPECT_LE(spiked, 2);
    }
}

// Record k of a buffer: its integer k * 3 - 7, each double k * 100 + its offset.
void FillRecord(unsigned char* record, int32_t k) {
    const int32_t i = k * 3 - 7;
    std::memcpy(record + kOffInt, &i, 4);
    for (const RecordLane& lane : kRecordLaneTable) {
        const double v = k * 100.0 + lane.offset;
        std::memcpy(record + lane.offset, &v, 8);
    }
}

// The lanes are the log's seven columns in their order, the integer one as a double, then the
// two summary values: record by record from their unaligned offsets.
TEST(RecordFeed, DecodesEveryLaneAtTheDrainAndStartsEachScanAtRecordZero) {
    std::vector<unsigned char> buffer(kScanBufferBytes + 64, 0xAB);
    for (int32_t k = 0; k < kScanBufferRecords; ++k) FillRecord(buffer.data() + 4 + 72 * k, k);
    const std::vector<std::string> names = {"Col 1", "Col 2", "Col 3", "Col 4", "Col 5",
                                            "Col 6", "Col 7", "A1",    "A2"};
    const int offsets[kPlotLanes] = {0, 4, 20, 44, 36, 60, 52, 12, 28};
    for (int lane = 0; lane < kPlotLanes; ++lane)
        EXPECT_EQ(kPlotLaneTable[static_cast<std::size_t>(lane)].name,
                  names[static_cast<std::size_t>(lane)]);
    ScanSeries s(kPlotLanes);
    RecordFeed feed(s);
    feed.ScanBegins();
    feed.Records(buffer.data(), 3);
    feed.Records(buffer.data(), 0);
    feed.Records(buffer.data(), -4);
    EXPECT_EQ(s.Count(), 0);  // held until the plot's timer drains them
    feed.Drain();
    ASSERT_EQ(s.Count(), 3);
    for (int64_t x = 0; x < 3; ++x) {
        EXPECT_EQ(s.Value(0, x), x * 3.0 - 7);
        for (int lane = 1; lane < kPlotLanes; ++lane)
            EXPECT_EQ(s.Value(lane, x), x * 100.0 + offsets[lane]);
    }

    feed.Records(buffer.data(), kScanBufferRecords + 500);  // clipped to what a buffer holds
    feed.Drain();
    EXPECT_EQ(s.Count(), 3 + kScanBufferRecords);
    EXPECT_EQ(s.Value(5, 3 + kScanBufferRecords - 1), (kScanBufferRecords - 1) * 100.0 + 60);

    feed.ScanBegins();
    EXPECT_EQ(s.Count(), 0);
    feed.Records(buffer.data(), 5);
    feed.ScanBegins();                    // what was pending belonged to the last scan
    feed.Records(buffer.data() + 72, 1);  // record 1 of the buffer becomes record 0 of the scan
    feed.Drain();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Value(1, 0), 104.0);
    EXPECT_EQ(s.Value(0, 0), -4.0);

    // A plot opened mid-scan starts at the record the scan has reached; a new scan at 0 again.
    feed.Records(buffer.data(), 5);
    feed.JoinScan(123456);
    feed.Records(buffer.data(), 2);
    feed.Drain();
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(feed.Origin(), 123456);
    feed.ScanBegins();
    EXPECT_EQ(feed.Origin(), 0);
    feed.Records(buffer.data() + 72, 1);
    feed.Drain();
    ASSERT_EQ(s.Count(), 1);

    // Without a drain the pending store stays bounded: a full store drains itself first.
    for (int i = 0; i < 20; ++i) feed.Records(buffer.data(), kScanBufferRecords);
    EXPECT_LE(feed.Pending(), RecordFeed::kPendingRecords);
    feed.Drain();
    EXPECT_EQ(s.Count(), 1 + 20 * kScanBufferRecords);
    EXPECT_EQ(s.Value(2, s.Count() - 1), (kScanBufferRecords - 1) * 100.0 + 20);
    EXPECT_EQ(s.Value(0, s.Count() - 1), (kScanBufferRecords - 1) * 3.0 - 7);
}

TEST(CsvExport, HeaderThenTheHeldRecordsExactly) {
    TempDir dir;
    ScanSeries s(2, {/*detailCapacity=*/4, /*baseBinWidth=*/2, /*binCapacity=*/16});
    const double rows[] = {0.1, -0.0, 1e300, 2.5, 1.0 / 3, kNaN, -7, INFINITY, 42, 1e-320};
    s.Append(rows, 5);
    const std::string path = dir.At("view.csv");

    CsvResult r = WriteCsvColumns(path, s, {{0, "Col 2"}, {1, "A1"}}, 0, 5, "record", 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(r.notHeld, 1);  // record 0 fell out of the four-record detail window
    EXPECT_EQ(ReadFile(path),
              "record,Col 2,A1\n1,1e+300,2.5\n2,0.3333333333333333,nan\n3,-7,inf\n4,42,1e-320\n");

    // Headers from the settings file may hold commas and quotes; line 1 is at t = 0.
    r = WriteCsvColumns(path, s, {{0, "Feed [mm, rel]"}, {1, "say \"hi\""}}, 3, 5, "line", 1, 0.5);
    EXPECT_EQ(ReadFile(path),
              "line,time [s],\"Feed [mm, rel]\",\"say \"\"hi\"\"\"\n4,1.5,-7,inf\n5,2,42,1e-320\n");
    EXPECT_EQ(r.notHeld, 0);
}

TEST(CsvExport, AFileThatCannotBeWrittenIsAnErrorAndLeavesWhatWasThere) {
    TempDir dir;
    ScanSeries s(1);
    std::vector<double> many(200'000, 1.25);
    s.Append(many.data(), static_cast<int64_t>(many.size()));
    for (const std::string& path :
         {std::string("/dev/full"), dir.Path(), dir.At("no/such/dir.csv")}) {
        SCOPED_TRACE(path);
        const CsvResult r = WriteCsvColumns(path, s, {{0, "x"}}, 0, s.Count(), "record", 0);
        EXPECT_NE(r.error.find(path + ": "), std::string::npos) << r.error;
        EXPECT_EQ(r.written, 0);
    }
    // A full disk: the earlier export under that name stays whole, and nothing else is left.
    ASSERT_EQ(::mkdir(dir.At("disk").c_str(), 0755), 0);
    SmallTmpfs disk(dir.At("disk"), "64k");
    if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string kept = dir.At("disk/view.csv");
    ASSERT_EQ(WriteCsvColumns(kept, s, {{0, "x"}}, 0, 10, "record", 0).error, "");
    const std::string before = ReadFile(kept);
    const CsvResult r = WriteCsvColumns(kept, s, {{0, "x"}}, 0, s.Count(), "record", 0);
    EXPECT_NE(r.error.find("No space left on device"), std::string::npos) << r.error;
    EXPECT_EQ(ReadFile(kept), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.At("disk")), {}), 1);
}

}  // namespace
