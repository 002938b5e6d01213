// Derived lanes: their definitions' text, the faults named with their column, the values
// (IEEE arithmetic, the stateful functions) and the state carried across batches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/derivedeval.h"
#include "analysis/derivedlanes.h"

namespace {

// Each row in these tests is three doubles, c1 to c3; Evaluate divides a row vector's size by this
// to get its record count, and the batch test writes derived lanes starting at this column.
constexpr int kInputs = 3;

// One entry per input lane, each listing the names that lane answers to; the second lane also
// answers to "Position", which the "f=Position^2" lane and the taken-name fault rely on.
std::vector<std::vector<std::string>> InputNames() {
    return {{"c1"}, {"c2", "Position"}, {"c3"}};
}

// A text that fails to parse is reported as a test failure and then dropped, so the returned list
// can be shorter than `texts`, and Compile sees only the definitions that parsed.
std::vector<DerivedLaneDefinition> Definitions(const std::vector<std::string>& texts) {
    std::vector<DerivedLaneDefinition> out;
    for (const std::string& t : texts) {
        std::string why;
        const auto d = ParseDerivedLane(t, why);
        EXPECT_TRUE(d) << t << ": " << why;
        if (d) out.push_back(*d);
    }
    return out;
}

// Rows of kInputs values: c1 the record's number, c2 and c3 smooth with noise.
std::vector<double> Rows(int n) {
    // A fixed seed gives the same rows on every call, so a failing record number points at the
    // same data each run.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.1);
    std::vector<double> rows;
    for (int i = 0; i < n; ++i) {
        // c1 is the record's index plus one: records 0 to 3 hold 1, 2, 3, 4, which the per-record
        // ddt and integ checks below use.
        rows.push_back(i + 1);
        rows.push_back(std::sin(i * 0.01) + noise(rng));
        rows.push_back(2 + std::cos(i * 0.003) + noise(rng));
    }
    return rows;
}

// The name and unit come back trimmed, and expressionAt is the offset of the expression within the
// stored text, so taking the text from that offset gives exactly the expression.
TEST(DerivedLaneText, NameUnitAndExpression) {
    std::string why;
    const auto d = ParseDerivedLane(" err [mm/s] =c2 - c3", why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->name, "err");
    EXPECT_EQ(d->unit, "mm/s");
    EXPECT_EQ(d->expression, "c2 - c3");
    EXPECT_EQ(d->text.substr(static_cast<std::size_t>(d->expressionAt)), d->expression);
}

// Each case pairs a malformed text with a fragment that must appear in `why`; find() is used so
// that the wording around the fragment may change.
TEST(DerivedLaneText, MalformedDefinitionsSayWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"c2-c3", "no \"=\""},     {"2x=c2", "is no name"},
        {"_x=c2", "is no name"},   {"e mm]=c2", "without its \"[\""},
        {"e=  ", "no expression"}, {"e[m[m]=c2", "no \"[\" or \"]\""},
    };
    for (const auto& [text, want] : cases) {
        std::string why;
        EXPECT_FALSE(ParseDerivedLane(text, why)) << text;
        EXPECT_NE(why.find(want), std::string::npos) << text << ": " << why;
    }
}

// The input is a list of (line number, text) pairs. A trailing ";" comment is cut off, so the
// first line's expression is "c2-c3". A whole-comment line yields nothing. A bad line is reported
// under its own number and skipped, and reading goes on to "p".
TEST(DerivedLaneText, MathSectionSkipsCommentsAndNamesBadLines) {
    std::vector<std::string> problems;
    const auto lanes = ParseMathSection({{4, "err[mm]=c2-c3 ; following error"},
                                         {5, "; a whole comment"},
                                         {6, "nonsense"},
                                         {7, "p=c2*c3"}},
                                        problems);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].expression, "c2-c3");
    EXPECT_EQ(lanes[0].unit, "mm");
    EXPECT_EQ(lanes[1].name, "p");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("line 6: nonsense: ", 0), 0u) << problems[0];
}

struct BadExpression {
    std::vector<std::string> definitions;
    // The period passed to Compile: 0 where none is needed, and 0.001 for the lowpass cases, so
    // that their fault is about the arguments and not about a missing period.
    double period;
    std::string message;  // the whole of it, column included
};

class DerivedLaneFaults : public testing::TestWithParam<BadExpression> {};

// A refused Compile leaves no lanes at all. In {"e=c2", "e=c3"}, for example, the first definition
// is fine, yet Lanes() is still 0.
TEST_P(DerivedLaneFaults, NamedWithTheirColumn) {
    const BadExpression& c = GetParam();
    DerivedLanes lanes;
    std::string why;
    EXPECT_FALSE(lanes.Compile(InputNames(), Definitions(c.definitions), c.period, why));
    EXPECT_EQ(why, c.message);
    EXPECT_EQ(lanes.Lanes(), 0);
}

// Columns are 1-based positions in the whole definition text, including the name and "=". In
// "e=c2-*c3" the characters are e, =, c, 2, -, *, which puts "*" at column 6.
INSTANTIATE_TEST_SUITE_P(
    Table, DerivedLaneFaults,
    testing::Values(
        BadExpression{{"e=c2-*c3"}, 0, "\"e=c2-*c3\": column 6: Unexpected operator \"*\" found"},
        BadExpression{{"e=c2+"}, 0, "\"e=c2+\": column 6: Unexpected end of expression"},
        BadExpression{{"e=(c2"}, 0, "\"e=(c2\": column 6: Missing parenthesis"},
        BadExpression{{"e=x1+c2"},
                      0,
                      "\"e=x1+c2\": column 3: unknown name \"x1\" (a lane is c1 to c7, a lane's "
                      "name, or a derived lane defined before this one)"},
        BadExpression{{"e=c2 c3"}, 0, "\"e=c2 c3\": column 6: Unexpected variable \"c3\" found"},
        BadExpression{{"e=c2,c3"}, 0, "\"e=c2,c3\": column 5: a list where one value is wanted"},
        BadExpression{{"e=ddt c2"},
                      0,
                      "\"e=ddt c2\": column 3: ddt takes its argument in "
                      "parentheses"},
        BadExpression{{"e=ddt(c2"}, 0, "\"e=ddt(c2\": column 6: ddt's \"(\" is never closed"},
        BadExpression{{"e=integ( )"}, 0, "\"e=integ( )\": column 8: integ needs an argument"},
        // Positions inside and after a stateful call are those of the text as written.
        BadExpression{
            {"e=ddt(c2+*1)"}, 0, "\"e=ddt(c2+*1)\": column 10: Unexpected operator \"*\" found"},
        BadExpression{{"e=ddt(integ(c2)) */ 2"},
                      0,
                      "\"e=ddt(integ(c2)) */ 2\": column 19: Unexpected operator \"/\" found"},
        BadExpression{{"e=lowpass(c2)"},
                      0.001,
                      "\"e=lowpass(c2)\": column 13: lowpass takes two arguments: the lane and "
                      "a cut-off in Hz"},
        BadExpression{{"e=lowpass(c2, 50, 3)"},
                      0.001,
                      "\"e=lowpass(c2, 50, 3)\": column 17: lowpass takes two arguments: the lane "
                      "and a cut-off in Hz"},
        BadExpression{{"e=lowpass(c2, c3)"},
                      0.001,
                      "\"e=lowpass(c2, c3)\": column 14: lowpass's cut-off is a constant number "
                      "of Hz above 0"},
        BadExpression{{"e=lowpass(c2, -5)"},
                      0.001,
                      "\"e=lowpass(c2, -5)\": column 14: lowpass's cut-off is a constant number "
                      "of Hz above 0"},
        BadExpression{{"e=1+lowpass(c2, 5)"},
                      0,
                      "\"e=1+lowpass(c2, 5)\": column 5: lowpass needs the period (seconds per "
                      "record)"},
        BadExpression{{"c2=c3"}, 0, "\"c2=c3\": the name \"c2\" is taken by a lane"},
        BadExpression{{"Position=c3"},
                      0,
                      "\"Position=c3\": the name \"Position\" is taken by a "
                      "lane"},
        BadExpression{{"e=c2", "e=c3"}, 0, "\"e=c3\": the name \"e\" is taken by a lane"},
        BadExpression{{"sin=c3"}, 0, "\"sin=c3\": the name \"sin\" is a function's"},
        BadExpression{{"e" + std::string(100, 'x') + "=c3"},
                      0,
                      "\"e" + std::string(100, 'x') + "=c3\": a name takes at most 100 characters"},
        BadExpression{{"e=" + std::string(20001, '1')},
                      0,
                      "\"e=" + std::string(20001, '1') + "\": longer than 20000 characters"},
        // A fault after a long stateful call: still at the column written.
        BadExpression{{"e=ddt(c2" + std::string(200, ' ') + ") +* 1"},
                      0,
                      "\"e=ddt(c2" + std::string(200, ' ') +
                          ") +* 1\": column 212: Unexpected operator \"*\" found"},
        // A lane reads only the lanes defined before it.
        BadExpression{{"a=b*2", "b=c2"},
                      0,
                      "\"a=b*2\": column 3: unknown name \"b\" (a lane is c1 to c7, a lane's "
                      "name, or a derived lane defined before this one)"}));

// The derived lanes over `rows` in one call.
std::vector<double> Evaluate(const std::vector<std::string>& definitions, double period,
                             const std::vector<double>& rows) {
    // A fresh set of lanes runs every record in one call, with an output stride of Lanes() and an
    // offset of 0, so lane k of record r lands at out[r * Lanes() + k].
    DerivedLanes lanes;
    std::string why;
    EXPECT_TRUE(lanes.Compile(InputNames(), Definitions(definitions), period, why)) << why;
    const int64_t n = static_cast<int64_t>(rows.size()) / kInputs;
    std::vector<double> out(static_cast<std::size_t>(n * lanes.Lanes()));
    lanes.Evaluate(rows.data(), kInputs, n, out.data(), lanes.Lanes(), 0);
    return out;
}

// Record 0 has c1=1, c2=2, c3=0 and record 1 has c1=2, c2=-4, c3=0. With five lanes, record 1's
// values start at index 5. For "m" the results are max(1,2)-min(1,2) = 1 and then
// max(2,4)-min(2,-4) = 8.
TEST(DerivedLaneValues, ArithmeticFollowsIeee) {
    const std::vector<double> rows = {1, 2, 0, 2, -4, 0};
    const std::vector<double> v = Evaluate(
        {"q=c2/c3", "r=sqrt(c2)", "m=max(c1, abs(c2)) - min(c1, c2)", "f=Position^2", "g=q*0"}, 0,
        rows);
    ASSERT_EQ(v.size(), 10u);
    // 2/0 gives +infinity and -4/0 gives -infinity; neither is treated as a fault.
    EXPECT_EQ(v[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(v[5], -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(v[1], std::sqrt(2.0));
    EXPECT_TRUE(std::isnan(v[6]));
    EXPECT_EQ(v[2], 2 - 1);
    EXPECT_EQ(v[7], 4 - -4);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[8], 16);
    EXPECT_TRUE(std::isnan(v[4]));  // inf * 0: a derived lane reads the one before
}

TEST(DerivedLaneValues, StatefulFunctionsMatchTheirDefinitions) {
    const double T = 0.001, hz = 20;
    const std::vector<double> rows = Rows(50);
    const std::vector<double> v =
        Evaluate({"d=ddt(c2)", "i=integ(c2)", "l=lowpass(c2, 20)", "dd=ddt(ddt(c1))"}, T, rows);
    // The lowpass smoothing factor the test expects. The first output equals the input, and each
    // later output moves a fraction `a` of the way toward the new input.
    const double a = 1 - std::exp(-2 * std::numbers::pi * hz * T);
    double sum = 0, low = 0;
    for (int r = 0; r < 50; ++r) {
        const double x = rows[static_cast<std::size_t>(r * kInputs + 1)];
        // There are four lanes, so record r's outputs start at r * 4.
        const double* got = &v[static_cast<std::size_t>(r * 4)];
        if (r == 0) {
            EXPECT_TRUE(std::isnan(got[0]));
        } else {
            // ddt is the difference from the previous record divided by T. Record 0 has no
            // previous record, so it is NaN.
            EXPECT_EQ(got[0], (x - rows[static_cast<std::size_t>((r - 1) * kInputs + 1)]) / T);
        }
        sum += x;
        // integ is the running sum of the inputs times T, so record r holds (x0 + ... + xr) * T.
        EXPECT_EQ(got[1], sum * T);
        low = r == 0 ? x : low + a * (x - low);
        EXPECT_NEAR(got[2], low, 1e-12);
        // c1 rises by one a record: its second difference is 0 once two differences exist.
        if (r >= 2) {
            EXPECT_EQ(got[3], 0) << r;
        }
    }
}

TEST(DerivedLaneValues, WithoutAPeriodDdtAndIntegArePerRecord) {
    // With two lanes, v[r * 2 + k] holds record r's lane k. v[2] is record 1's d, and v[7] is
    // record 3's i.
    const std::vector<double> v = Evaluate({"d=ddt(c1*c1)", "i=integ(c1)"}, 0, Rows(4));
    EXPECT_EQ(v[2], 3);   // 4 - 1
    EXPECT_EQ(v[6], 7);   // 16 - 9
    EXPECT_EQ(v[7], 10);  // 1 + 2 + 3 + 4
}

TEST(DerivedLaneFaultsOfSize, NestingBeyondSixtyFourIsRefused) {
    // Sixty-five nested ddt calls. The 65th "ddt(" starts at column 2 + 64*4 + 1 = 259, which is
    // the column the refusal names.
    std::string deep = "e=";
    for (int i = 0; i < 65; ++i) deep += "ddt(";
    deep += "c2" + std::string(65, ')');
    DerivedLanes lanes;
    std::string why;
    EXPECT_FALSE(lanes.Compile(InputNames(), Definitions({deep}), 0, why));
    EXPECT_NE(why.find("column 259: more than 64 ddt, integ and lowpass inside one another"),
              std::string::npos)
        << why;
    // 64 deep is taken, and a long call's text is no name of its own.
    deep = "e=";
    for (int i = 0; i < 64; ++i) deep += i % 2 ? "integ(" : "ddt(";
    deep += "c2 + c3 + c1 + c2 + c3 + c1 + c2 + c3 + c1 + c2 + c3 + c1 + c2 + c3 + c1 + c2 + c3" +
            std::string(64, ')');
    // The same DerivedLanes object compiles successfully after a refused Compile, so a failure
    // leaves nothing behind that blocks the next attempt.
    EXPECT_TRUE(lanes.Compile(InputNames(), Definitions({deep}), 0, why)) << why;
}

TEST(DerivedLaneValues, ANanArgumentIsAGapForIntegAndLowpass) {
    // The lanes are i, l and d, so v[r * 3 + k] holds record r's lane k, with a period of 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // c2: 1, NaN, 3, 5.
    const std::vector<double> rows = {0, 1, 0, 0, nan, 0, 0, 3, 0, 0, 5, 0};
    const std::vector<double> v =
        Evaluate({"i=integ(c2)", "l=lowpass(c2, 1e9)", "d=ddt(c2)"}, 1, rows);
    const std::vector<double> integ = {v[0], v[3], v[6], v[9]};
    EXPECT_EQ(integ[0], 1);
    EXPECT_TRUE(std::isnan(integ[1]));
    // The NaN record is skipped rather than spreading: 1 + 3 = 4, then 4 + 5 = 9.
    EXPECT_EQ(integ[2], 4);
    EXPECT_EQ(integ[3], 9);
    // A cut-off far above the rate: the filter follows its input.
    EXPECT_TRUE(std::isnan(v[4]));
    EXPECT_EQ(v[7], 3);
    // ddt has no state to hold: the record after the NaN has no difference either.
    EXPECT_TRUE(std::isnan(v[5]) && std::isnan(v[8]));
    // 5 - 3, over a period of 1.
    EXPECT_EQ(v[11], 2);
}

TEST(DerivedLaneValues, BatchesOfAnySizeGiveTheOneBatchValues) {
    const std::vector<std::string> definitions = {"d=ddt(c2)", "i=integ(c3 - c2)",
                                                  "l=lowpass(ddt(c2), 50)",
                                                  "x=integ(lowpass(c3, 5)) + d", "p=c2*c3"};
    const double T = 5e-5;
    const int n = 10007;
    const std::vector<double> rows = Rows(n);
    const std::vector<double> whole = Evaluate(definitions, T, rows);

    DerivedLanes lanes;
    std::string why;
    ASSERT_TRUE(lanes.Compile(InputNames(), Definitions(definitions), T, why)) << why;
    const int lanesN = lanes.Lanes();
    // Batches land in rows wider than the inputs, beside them, as scanview holds them.
    const int stride = kInputs + lanesN;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<double> wide(static_cast<std::size_t>(n * stride));
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < kInputs; ++i)
                wide[static_cast<std::size_t>(r * stride + i)] =
                    rows[static_cast<std::size_t>(r * kInputs + i)];
        // The batches take 1, 2, 4095, 4097, 7 and 1 records, 8203 in all; once the list runs out,
        // the remaining 1804 of the 10007 records go in one last batch.
        const int sizes[] = {1, 2, 4095, 4097, 7, 1};
        int at = 0;
        for (std::size_t b = 0; at < n; ++b) {
            const int m = b < std::size(sizes) ? std::min(sizes[b], n - at) : n - at;
            double* batch = wide.data() + static_cast<std::ptrdiff_t>(at) * stride;
            // Input and output share one buffer and one stride, with results written from column
            // kInputs on, so each batch fills the derived columns beside its own inputs.
            lanes.Evaluate(batch, stride, m, batch, stride, kInputs);
            at += m;
        }
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < lanesN; ++k) {
                const double a = whole[static_cast<std::size_t>(r * lanesN + k)];
                const double b = wide[static_cast<std::size_t>(r * stride + kInputs + k)];
                // NaN never equals NaN, so two NaNs count as a match; ddt's first record is NaN in
                // both runs.
                ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b)))
                    << "pass " << pass << " record " << r << " lane " << k << ": " << a
                    << " != " << b;
            }
        // After Restart, the second pass rebuilds `wide` from the same rows and must match `whole`
        // again, so no state left from the first pass's last record may carry over.
        lanes.Restart();  // the second pass starts afresh and must give the same again
    }
}

}  // namespace
