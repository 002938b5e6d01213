#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "tests/support/testfiles.h"

namespace {

ParsedArguments Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "scanrec");
    return ParseArguments(words);
}

TEST(ScanrecArguments, GoodLinesGiveTheirCommandAndOptions) {
    TempDir dir;
    auto p = Parse({"--strobe", "--phys-mem", "--time-factor", "7", "endless", "2.5", "--json",
                    "--quiet", "--out", dir.At("log.txt"), "--settings", dir.At("x.INI")});
    ASSERT_EQ(p.error, "");
    const ScanrecOptions& o = p.options;
    EXPECT_EQ(o.command, Command::Endless);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.strobe && o.physMem && o.json && o.quiet);
    EXPECT_EQ(o.timeFactor, 7);
    EXPECT_EQ(o.outPath, dir.At("log.txt"));
    EXPECT_EQ(o.settingsPath, dir.At("x.INI"));

    p = Parse({"single", "--timeout", "0.25", "--out", "-"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::Single);
    EXPECT_EQ(p.options.timeout, 0.25);
    EXPECT_TRUE(p.options.outToStdout);

    p = Parse({"clear-users", "--time-factor", "100"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::ClearUsers);
    EXPECT_EQ(p.options.outPath, "Data.Txt");  // the window's, in the working directory

    // Help and version win over whatever else stands on the line.
    EXPECT_EQ(Parse({"endless", "x", "--help"}).options.command, Command::Help);
    EXPECT_EQ(Parse({"--version", "--bogus"}).options.command, Command::Version);
}

TEST(ScanrecArguments, BadLinesGiveOneLineNamingTheValue) {
    TempDir dir;
    const std::string missing = dir.At("no/such/folder/Data.Txt");
    struct Case {
        std::vector<std::string> words;
        std::string named;  // must appear in the message
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"record"}, "'record'"},
        {{"endless"}, "SECONDS"},
        {{"endless", "-1"}, "'-1'"},
        {{"endless", "abc"}, "'abc'"},
        {{"endless", "1e3"}, "'1e3'"},
        {{"endless", "99999999999999999999"}, "'99999999999999999999'"},
        {{"endless", "1000000001"}, "'1000000001'"},
        {{"endless", "nan"}, "'nan'"},
        {{"endless", "1.2.3"}, "'1.2.3'"},
        {{"endless", "."}, "'.'"},
        {{"endless", "1", "2"}, "'2'"},
        {{"endless", "1", "--fast"}, "'--fast'"},
        {{"single", "--time-factor", "0"}, "'0'"},
        {{"single", "--time-factor", "101"}, "'101'"},
        {{"single", "--time-factor", "7x"}, "'7x'"},
        {{"single", "--time-factor"}, "--time-factor"},
        {{"endless", "1", "--timeout", "1"}, "--timeout"},
        {{"clear-users", "--timeout", "1"}, "--timeout"},
        {{"single", "--timeout", "-2"}, "'-2'"},
        {{"single", "--out", missing}, missing},
        {{"single", "--out", dir.Path()}, dir.Path()},
        {{"single", "--settings", missing}, missing},
        {{"clear-users", "--strobe"}, "--strobe"},
        {{"clear-users", "--out", dir.At("x")}, "--out"},
        {{"single", "--json", "--out", "-"}, "--out -"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        const ParsedArguments p = Parse(c.words);
        EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

TEST(ScanrecArguments, SecondsAreDecimalNumbersWithinTheRange) {
    EXPECT_EQ(ParseSeconds("0"), 0.0);
    EXPECT_EQ(ParseSeconds("60"), 60.0);
    EXPECT_EQ(ParseSeconds("0.05"), 0.05);
    EXPECT_EQ(ParseSeconds(".5"), 0.5);
    EXPECT_EQ(ParseSeconds("5."), 5.0);
    EXPECT_EQ(ParseSeconds("1000000000"), 1e9);
    for (const char* bad : {"", "+1", " 1", "1 ", "0x10", "inf", "1,5", "1e2", "1000000000.5"})
        EXPECT_FALSE(ParseSeconds(bad)) << bad;
}

}  // namespace
