// The board's number and name rules for its text files: the whole text is the number, 64 bits,
// and names match by ASCII letters only, whatever the locale.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/text.h"

namespace {

struct NumberCase {
    const char* text;
    std::optional<int64_t> value;  // none: refused
};

TEST(SimText, ParseIntegerTakesTheWholeTextIn64Bits) {
    const NumberCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"0000000000000000000000007", 7},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-0x10", -16},
        {"+0x10", 16},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"0x7fffffffffffffff", INT64_MAX},
        {"-0x8000000000000000", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"0x8000000000000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"0x-1", std::nullopt},
        {"0x+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12abc", std::nullopt},
        {"0xg", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        int64_t out = 12345;
        const bool ok = zorix::ParseInteger(c.text, out);
        ASSERT_EQ(ok, c.value.has_value());
        if (ok) {
            EXPECT_EQ(out, *c.value);
        }
    }
}

TEST(SimText, NamesMatchByAsciiLettersOnly) {
    EXPECT_TRUE(zorix::EqualsNoCase("StrobeDelay", "STROBEDELAY"));
    EXPECT_TRUE(zorix::EqualsNoCase("physmem", "PhysMem"));
    EXPECT_FALSE(zorix::EqualsNoCase("Seed", "Seeds"));
    EXPECT_FALSE(zorix::EqualsNoCase("a", "b"));
    // Bytes outside ASCII are never folded, as a Latin-1 locale would fold them.
    EXPECT_FALSE(zorix::EqualsNoCase("\xC4", "\xE4"));
    EXPECT_TRUE(zorix::EqualsNoCase("\xC4", "\xC4"));
}

}  // namespace
