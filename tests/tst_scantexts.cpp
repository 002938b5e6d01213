// The summary's numbers: six decimals for finite values, and non-finite values written the way
// the log writes them, so that one value reads the same in "Data.Txt" and in the box.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "scan/recordformat.h"
#include "scan/scantexts.h"

namespace {

std::string LogText(double value) {
    char text[kMaxFixed3Chars + kFormatScratch];
    return std::string(text, FormatFixed3(value, text));
}

TEST(SummaryText, NonFiniteValuesReadAsInTheLogFiniteOnesKeepSixDecimals) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {kInf, "+INF"},
        {-kInf, "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "+NAN"},
        {-std::numeric_limits<double>::quiet_NaN(), "-NAN"},
        {std::bit_cast<double>(0x7FF4000000000123ULL), "+NAN"},  // signalling, with a payload
        {std::bit_cast<double>(0xFFF0000000000001ULL), "-NAN"},
        {2.71828, "2.718280"},
        {-0.0, "-0.000000"},
        {-0.0000004, "-0.000000"},
        {1e20, "100000000000000000000.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(SummaryText(7, c.value, 0.5, c.value),
                  std::string("7 Messungen: DP: A1 = ") + c.shown +
                      " A2 = 0.500000 A3 = " + c.shown + "\n");
        if (!std::isfinite(c.value)) {
            EXPECT_EQ(LogText(c.value), c.shown);
        }
    }
}

}  // namespace
