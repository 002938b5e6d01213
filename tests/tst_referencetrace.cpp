// The reference trace's model: samples kept in bounded memory however many records are held,
// placed by its anchor at a record or at the trigger point, compared with a series record by
// record, and a recorded log loaded or refused with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "plot/referencetrace.h"
#include "plot/scanseries.h"
#include "scan/datatxt.h"
#include "tests/support/testfiles.h"

namespace {

// One lane, value = 3 * record: linear, so a sample between two is exact.
void AddLinear(ReferenceTrace& r, int64_t n) {
    for (int64_t x = 0; x < n; ++x) {
        const double v = 3.0 * static_cast<double>(x);
        r.Add(&v);
    }
}

}  // namespace

TEST(ReferenceTrace, ManyRecordsKeepEveryOtherSampleAndStillReadBetweenThem) {
    ReferenceTrace r;
    r.Begin(1, "probe");
    const int64_t n = ReferenceTrace::kMaxSamples * 3 + 5;
    AddLinear(r, n);
    EXPECT_EQ(r.Records(), n);
    EXPECT_EQ(r.Stride(), 4);  // 2x, then 4x the samples would not fit
    r.AlignAtRecord(1000);
    EXPECT_EQ(r.At(0, 1000), 0.0);
    EXPECT_EQ(r.At(0, 1001), 3.0);  // between samples: on their line
    EXPECT_EQ(r.At(0, 1000 + 4 * 77 + 2), 3.0 * (4 * 77 + 2));
    EXPECT_TRUE(std::isnan(r.At(0, 999)));  // before its first record
    EXPECT_TRUE(std::isnan(r.At(0, 1000 + static_cast<double>(n) + 4)));
    const MinMax m = r.Range(0, 1000, 1000 + 40);
    EXPECT_EQ(m.min, 0.0);
    EXPECT_EQ(m.max, 3.0 * 36);  // the samples at 0, 4, ..., 36
}

TEST(ReferenceTrace, TheAnchorLiesAtTheRecordOrTheTriggerPointShown) {
    ReferenceTrace r;
    r.Begin(1, "probe");
    AddLinear(r, 100);
    r.SetAnchor(10);
    struct Case {
        bool trigger;
        double triggerPoint, record, at, want;
    };
    for (const Case c : {Case{false, -1, 500, 500, 30.0}, Case{false, 7, 500, 495, 15.0},
                         Case{true, 2000, 0, 2000, 30.0}, Case{true, 2000, 0, 2089, 297.0},
                         Case{true, -1, 500, 500, NAN}}) {
        SCOPED_TRACE(c.at);
        r.SetTriggerPoint(c.triggerPoint);
        if (c.trigger)
            r.AlignAtTrigger();
        else
            r.AlignAtRecord(c.record);
        if (std::isnan(c.want)) {
            EXPECT_FALSE(r.Placed());
            EXPECT_TRUE(std::isnan(r.At(0, c.at)));
        } else {
            EXPECT_EQ(r.At(0, c.at), c.want);
        }
    }
    // Any number typed lies at a record a whole 64-bit number can name, far beyond the log.
    for (const double typed : {1e300, -1e300, 9223372036854775807.0, 18446744073709551617.0}) {
        r.AlignAtRecord(typed);
        EXPECT_LE(std::abs(r.AlignedRecord()), 9007199254740992.0) << typed;
        EXPECT_EQ(std::llround(r.AlignedRecord()) > 0, typed > 0) << typed;
        EXPECT_TRUE(std::isnan(r.At(0, 500)));
    }
}

// Held from a series, then compared with the same series shifted by a constant: the difference
// is that constant wherever both hold the record, and records not held in full are left out.
TEST(ReferenceTrace, HeldViewComparedRecordByRecord) {
    ScanSeries s(2, ScanSeries::Limits{256, 8, 64});
    std::vector<double> rows;
    for (int64_t x = 0; x < 1000; ++x) {
        rows.push_back(static_cast<double>(x % 50));
        rows.push_back(std::sin(static_cast<double>(x)));
    }
    s.Append(rows.data(), 1000);
    ReferenceTrace r;
    HoldView(s, 2, 900, 950, 900, -1, r);
    ASSERT_EQ(r.Records(), 50);
    EXPECT_EQ(r.At(1, 920), std::sin(920.0));

    // The same shape 50 records on is the same values: aligned there, lane 0's difference is 0.
    r.AlignAtRecord(950);
    ReferenceDifference d = CompareWithReference(s, r, 0, 950, 1000);
    EXPECT_EQ(d.count, 50);
    EXPECT_EQ(d.max, 0.0);
    EXPECT_EQ(d.min, 0.0);

    // Aligned 10 records later: live (x % 50) minus (x - 10) % 50 is 10, or -40 where it wrapped.
    r.AlignAtRecord(910);
    d = CompareWithReference(s, r, 0, 910, 960);
    EXPECT_EQ(d.count, 50);
    EXPECT_EQ(d.max, 10.0);
    EXPECT_EQ(d.min, -40.0);
    EXPECT_DOUBLE_EQ(d.mean, (40 * 10.0 + 10 * -40.0) / 50);

    // Only where both are: records held in full (the ring's last 256, from 744) and within the
    // reference's 50 (to 749).
    r.AlignAtRecord(700);
    d = CompareWithReference(s, r, 0, 600, 800);
    EXPECT_EQ(d.count, 750 - 744);
    // A view of records held only as bins is held as their bins' means (16 records a bin by
    // now: the 64 bins of 8 coarsened once).
    HoldView(s, 2, 0, 300, 0, -1, r);
    ASSERT_EQ(s.BinWidth(), 16);
    EXPECT_EQ(r.At(0, 0), 7.5);  // the mean of 0 .. 15
    EXPECT_EQ(r.At(0, 9), 7.5);
    EXPECT_EQ(r.At(0, 16), 23.5);
}

TEST(ReferenceTrace, ARecordedLogLoadsOrIsRefusedWithTheReason) {
    TempDir dir;
    const std::string good = dir.At("Data.Txt");
    {
        std::ofstream out(good);
        for (int k = 0; k < 5; ++k)
            out << k << "\t\t" << k * 2 << ".500\t\t1.000\t\t0.000\t\t0.000\t\t0.000\t\t-1.000\r\n";
    }
    ReferenceTrace r;
    EXPECT_EQ(LoadReferenceLog(good, 2, r), "");
    EXPECT_EQ(r.Lanes(), kDataTxtColumns);
    EXPECT_EQ(r.Records(), 5);
    r.AlignAtRecord(100);  // its line 3 at record 100
    EXPECT_EQ(r.At(1, 100), 4.5);
    EXPECT_EQ(r.At(0, 98), 0.0);

    const std::string bad = dir.At("Bad.Txt");
    std::ofstream(bad)
        << "0\t\t1.000\t\t1.000\t\t0.000\t\t0.000\t\t0.000\t\t1.000\r\nnot a line\r\n";
    const std::string empty = dir.At("Empty.Txt");
    std::ofstream(empty) << "";
    struct Case {
        std::string path;
        int64_t anchor;
        std::string says;
    };
    for (const Case& c :
         {Case{dir.At("Missing.Txt"), 0, "No such file or directory"}, Case{bad, 0, "line 2"},
          Case{empty, 0, "holds no line"}, Case{good, 5, "no line 6 to align at (it has 5)"}}) {
        SCOPED_TRACE(c.path);
        ReferenceTrace kept;
        const std::string why = LoadReferenceLog(c.path, c.anchor, kept);
        EXPECT_NE(why.find(c.path), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_TRUE(kept.Empty());
    }
}
