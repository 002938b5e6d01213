/*
 * Checks how scanrec reads its command line. Parse puts the program name in front of the given
 * words and passes them to ParseArguments, which returns either a filled ScanrecOptions or a
 * single error string. Good lines are checked field by field. Bad lines are checked for a message
 * that quotes the blamed value and stays on one line. JsonRequested and ParseDuration are also
 * checked on their own: the first looks for a summary path in the raw words, the second reads one
 * duration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "tests/support/testfiles.h"

namespace {

// The word list is taken by value, so putting "scanrec" first as the program name leaves the
// caller's list as it was.
ParsedArguments Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "scanrec");
    return ParseArguments(words);
}

TEST(ScanrecArguments, GoodLinesGiveTheirCommandAndOptions) {
    TempDir dir;
    // Options may come before or after the command word; "2.5" after "endless" is its duration in
    // seconds, and "7" belongs to --time-factor.
    auto p = Parse({"--strobe", "--phys-mem", "--time-factor", "7", "endless", "2.5", "--json",
                    "--quiet", "--out", dir.At("log.txt"), "--settings", dir.At("x.INI")});
    ASSERT_EQ(p.error, "");
    const ScanrecOptions& o = p.options;
    EXPECT_EQ(o.command, Command::Endless);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.strobe && o.physMem && o.json && o.quiet);
    EXPECT_EQ(o.timeFactor, 7);
    EXPECT_EQ(o.outPath, dir.At("log.txt"));
    EXPECT_EQ(o.settingsPath, dir.At("x.INI"));

    // The summary to a file of its own, while standard output carries the records.
    p = Parse({"endless", "--out", "-", "--json=" + dir.At("s.json"), "--max-stall", "2s"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.json && p.options.outToStdout);
    EXPECT_EQ(p.options.jsonPath, dir.At("s.json"));
    EXPECT_EQ(p.options.maxStall, 2.0);
    // JsonRequested reads the raw words by itself, so it still finds the summary path on a line
    // the parser refuses for "--bogus".
    EXPECT_EQ(JsonRequested({"scanrec", "--bogus", "--json=" + dir.At("s.json")}),
              dir.At("s.json"));
    // A bare --json and --json=/dev/stdout both give the empty string, meaning standard output,
    // and the parser also stores /dev/stdout as an empty jsonPath.
    EXPECT_EQ(JsonRequested({"scanrec", "--json", "endless"}), "");
    EXPECT_EQ(JsonRequested({"scanrec", "--json=/dev/stdout", "endless"}), "");
    EXPECT_EQ(Parse({"endless", "--json=/dev/stdout"}).options.jsonPath, "");
    // After "--" the word "--json" is not an option, so no request is seen at all and the result
    // is nullopt rather than an empty path.
    EXPECT_EQ(JsonRequested({"scanrec", "endless", "--", "--json"}), std::nullopt);

    p = Parse({"single", "--timeout", "0.25", "--out", "-"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::Single);
    EXPECT_EQ(p.options.timeout, 0.25);
    EXPECT_TRUE(p.options.outToStdout);

    p = Parse({"clear-users", "--time-factor", "100"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::ClearUsers);
    // clear-users accepts --time-factor 100, the top of the range: 0 and 101 are refused in the
    // bad-line cases.
    EXPECT_EQ(p.options.outPath, "Data.Txt");  // the window's, in the working directory

    // Help and version win over whatever else stands on the line.
    EXPECT_EQ(Parse({"endless", "x", "--help"}).options.command, Command::Help);
    EXPECT_EQ(Parse({"--version", "--bogus"}).options.command, Command::Version);

    // Showing the settings needs no command, and takes the settings file named beside it.
    p = Parse({"--show-settings", "--settings", dir.Write("rig.INI", "")});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::ShowSettings);
    EXPECT_EQ(p.options.settingsPath, dir.At("rig.INI"));

    // Settings changed on purpose: keys in any case, in the order given.
    p = Parse({"--set", "baseadress=$340", "--set=BootFileName=k=1.elf"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, Command::SetSettings);
    const std::vector<std::pair<std::string, std::string>> set = {{"BaseAdress", "$340"},
                                                                  {"BootFileName", "k=1.elf"}};
    EXPECT_EQ(p.options.settingsToSet, set);
}

TEST(ScanrecArguments, BadLinesGiveOneLineNamingTheValue) {
    TempDir dir;
    // A path under folders that do not exist; the --out, --settings and --json cases that use it
    // must quote it back.
    const std::string missing = dir.At("no/such/folder/Data.Txt");
    struct Case {
        std::vector<std::string> words;
        std::string named;  // must appear in the message
    };
    // Each case must fail; for example "1000000001" is one more than 1000000000, the largest
    // duration ParseDuration accepts, and 0 and 101 fall outside the time factor's range.
    const Case cases[] = {
        {{}, "no command"},
        {{"record"}, "'record'"},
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
        {{"single", "--json=", "--out", "-"}, "summary file ''"},
        {{"single", "--json=" + dir.Path()}, dir.Path()},
        {{"single", "--json=" + missing}, missing},
        {{"endless", "--out", dir.At("x"), "--json=" + dir.At("x")}, "is the log file"},
        {{"endless", "--max-stall", "soon"}, "'soon'"},
        {{"single", "--max-stall", "1"}, "--max-stall"},
        {{"endless", "5x"}, "'5x'"},
        {{"endless", "ms"}, "'ms'"},
        {{"endless", "-5m"}, "'-5m'"},
        {{"endless", "300000h"}, "'300000h'"},
        {{"endless", "--records", "0"}, "'0'"},
        {{"endless", "--records", "-3"}, "'-3'"},
        {{"endless", "--records", "1.5"}, "'1.5'"},
        {{"endless", "--records=99999999999999999999"}, "'99999999999999999999'"},
        {{"single", "--records", "5"}, "--records"},
        {{"endless", "--strobe=1"}, "--strobe"},
        {{"endless", "--time-factor="}, "''"},
        {{"--show-settings", "endless"}, "'endless'"},
        {{"--records", "5", "--show-settings"}, "--records"},
        {{"--set", "Speed=3"}, "'Speed=3'"},
        {{"--set", "BaseAdress"}, "'BaseAdress'"},
        {{"--set", "BaseAdress=port 3"}, "'port 3'"},
        {{"--set", "BaseAdress=1", "single"}, "'single'"},
        {{"--set", "BaseAdress=1", "--show-settings"}, "--show-settings"},
        // A value is named with its control bytes written out: the message stays one line.
        {{"end\nless"}, "'end\\nless'"},
        {{"endless", "1\r\x1b[2J"}, "'1\\r\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        std::string line;
        // The words joined with spaces label any failure with the line that caused it.
        for (const auto& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        const ParsedArguments p = Parse(c.words);
        EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
        // Every byte of the message must be at least 0x20, so no newline, carriage return or
        // escape byte can reach the terminal; the cast keeps UTF-8 bytes above 0x7F from comparing
        // as negative.
        for (const char ch : p.error) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << p.error;
    }
}

TEST(ScanrecArguments, OptionEqualsValueAndDoubleDashAreTheSameLine) {
    TempDir dir;
    // The name begins with a dash and holds a space; given in the --out= form, it is still taken
    // as the path and not as an option.
    const std::string log = dir.At("-odd name");
    // Every option here is in its "=" form, and "90s" is the duration with a unit.
    auto p = Parse({"--time-factor=7", "--records=5000", "--out=" + log, "endless", "90s"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.timeFactor, 7);
    EXPECT_EQ(p.options.records, 5000);
    EXPECT_EQ(p.options.outPath, log);
    EXPECT_EQ(p.options.seconds, 90.0);

    // After "--" a word that looks like an option is a word.
    p = Parse({"--quiet", "--", "endless", "2h"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.quiet);
    EXPECT_EQ(p.options.seconds, 7200.0);
    // After "--" the word "--quiet" stands where the command should be, so it is refused as a
    // command and quoted in the error.
    EXPECT_NE(Parse({"--", "--quiet", "endless"}).error.find("'--quiet'"), std::string::npos);

    // Neither limit: until a signal.
    p = Parse({"endless"});
    ASSERT_EQ(p.error, "");
    // EXPECT_FALSE checks that both optionals are empty; a duration of "0" is a different,
    // accepted value.
    EXPECT_FALSE(p.options.seconds);
    EXPECT_FALSE(p.options.records);
}

TEST(ScanrecArguments, DurationsTakeAUnitAndStayWithinTheRange) {
    // A plain number counts as seconds, and ms, s, m and h scale it, so "1.5h" is 1.5 × 3600 =
    // 5400. The limit is 1e9 seconds: "277777h" is 999,997,200 s and passes, while "277778h" is
    // 1,000,000,800 s and fails.
    const std::pair<const char*, double> good[] = {{"0", 0.0},
                                                   {"60", 60.0},
                                                   {"0.05", 0.05},
                                                   {".5", 0.5},
                                                   {"5.", 5.0},
                                                   {"1000000000", 1e9},
                                                   {"500ms", 0.5},
                                                   {"90s", 90.0},
                                                   {"5m", 300.0},
                                                   {"2h", 7200.0},
                                                   {"1.5h", 5400.0},
                                                   {"0ms", 0.0},
                                                   {"277777h", 277777.0 * 3600.0}};
    for (auto [text, seconds] : good) EXPECT_EQ(ParseDuration(text), seconds) << text;
    // Refused: the empty text, signs, spaces, hex, inf, a decimal comma, exponents, a unit alone,
    // a space before the unit, other or upper-case units, negatives, and anything above 1e9
    // seconds.
    for (const char* bad : {"", "+1", " 1", "1 ", "0x10", "inf", "1,5", "1e2", "1000000000.5", "s",
                            "5 s", "5S", "5min", "5sm", "-1s", "277778h"})
        EXPECT_FALSE(ParseDuration(bad)) << bad;
}

}  // namespace
