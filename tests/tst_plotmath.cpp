// The plot's derived lanes compiled from the settings: the names a lane answers to, a bad
// definition left out with the others kept, and no more lanes than the plot's store holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/minmaxpyramid.h"
#include "plot/plotmath.h"

namespace {

PlotSettings WithMath(const std::vector<std::string>& lines) {
    PlotSettings s;
    int n = 1;
    for (const std::string& l : lines) s.mathLines.emplace_back(n++, l);
    return s;
}

const std::vector<std::string> kNames{"Col 1", "Col 2", "A1"};

}  // namespace

// Each row: a definition alone, over lanes "Col 1", "Col 2" (named Feed in the settings) and
// "A1" (a record value beyond the log's two columns): compiled or the problem's words.
TEST(PlotMath, ALaneAnswersToItsNumberItsSettingsNameAndItsOwnName) {
    struct Case {
        const char* definition;
        const char* problem;  // empty: compiles
    };
    for (const Case& c :
         {Case{"x=c1 + c2", ""}, Case{"x=Feed * 2", ""}, Case{"x=A1", ""},
          Case{"x=c3", "unknown name \"c3\""},  // A1 is no log column
          Case{"x=Col", "unknown name \"Col\""}, Case{"Feed=c1", "taken by a lane"}}) {
        SCOPED_TRACE(c.definition);
        PlotSettings s = WithMath({c.definition});
        s.lanes.resize(2);
        s.lanes[0].name = "Col 1";
        s.lanes[1].name = "Feed";
        const PlotMath m = CompilePlotMath(s, kNames, 2);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(m.Lanes(), 1);
            EXPECT_TRUE(m.problems.empty()) << m.problems.front();
        } else {
            EXPECT_EQ(m.Lanes(), 0);
            ASSERT_EQ(m.problems.size(), 1u);
            EXPECT_NE(m.problems[0].find(c.problem), std::string::npos) << m.problems[0];
        }
    }
}

TEST(PlotMath, BadDefinitionsAreLeftOutAndTheRestKeptInOrder) {
    const PlotMath m = CompilePlotMath(
        WithMath({"a[mm]=c1*2", "no equals here", "b=a + nosuch", "c=a + 1", "d=b"}), kNames, 2,
        {"e=c2-*c1", "a[V]=c2"});
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(m.Units(), (std::vector<std::string>{"V", ""}));  // --math's a took the section's
    ASSERT_EQ(m.problems.size(), 4u);
    EXPECT_NE(m.problems[0].find("[Math] line 2"), std::string::npos);
    EXPECT_NE(m.problems[1].find("\"b=a + nosuch\": column 7"), std::string::npos) << m.problems[1];
    EXPECT_NE(m.problems[2].find("\"d=b\""), std::string::npos);  // reads the lane left out
    EXPECT_NE(m.problems[3].find("\"e=c2-*c1\": column 6"), std::string::npos) << m.problems[3];
}

TEST(PlotMath, NoMoreLanesThanTheStoreHolds) {
    std::vector<std::string> lines;
    for (int k = 0; k < MinMaxPyramid::kMaxLanes; ++k)
        lines.push_back("x" + std::to_string(k) + "=c1");
    const PlotMath m = CompilePlotMath(WithMath(lines), kNames, 2);
    const int room = MinMaxPyramid::kMaxLanes - static_cast<int>(kNames.size());
    EXPECT_EQ(m.Lanes(), room);
    ASSERT_EQ(m.problems.size(), lines.size() - static_cast<std::size_t>(room));
    EXPECT_NE(m.problems[0].find("at most 61 derived lanes"), std::string::npos) << m.problems[0];
}
