// The board description: what it declares, what makes it unusable, where it is found, and that
// the simulated board's own says what the program relies on.
#include <gtest/gtest.h>

#include <string>

#include "device/boarddescription.h"
#include "tests/support/simdevice.h"
#include "tests/support/testfiles.h"

namespace {

TEST(BoardDescription, DeclaresOnlyWhatItSays) {
    std::string problem;
    // One text mixes CRLF and LF endings, leading spaces, a trailing comment and keys in any case.
    const auto d = ParseBoardDescription(
        "# comment\r\nspooloverflowbits = 0x400  # trailing\n  RecordsWaitingBits=2048\n"
        "LeadCountsWaiting = yes\nCounterColumn = 3\n\n",
        problem);
    ASSERT_TRUE(d) << problem;
    EXPECT_EQ(d->spoolOverflowBits, 0x400);
    // 0x800 is the 2048 given in decimal, so both number forms are read.
    EXPECT_EQ(d->recordsWaitingBits, 0x800);
    EXPECT_TRUE(d->leadCountsWaiting);
    EXPECT_EQ(d->counterColumn, 3);
    EXPECT_EQ(UnseenKeys(d), std::vector<std::string>{});

    const auto empty = ParseBoardDescription("", problem);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->spoolOverflowBits || empty->counterColumn || empty->leadCountsWaiting);
    // An empty description declares nothing, so all three keys are reported unseen, the same as
    // having no description at all.
    EXPECT_EQ(UnseenKeys(empty),
              (std::vector<std::string>{"spoolOverflow", "counterGaps", "recordsWaiting"}));
    EXPECT_EQ(UnseenKeys(std::nullopt), UnseenKeys(empty));
    EXPECT_NE(UnseenText(std::nullopt).find("cannot see records the board's spool dropped"),
              std::string::npos);
}

// A description the program cannot read whole is not half-trusted: none of it is used.
TEST(BoardDescription, AnythingItCannotReadMakesItUnusable) {
    // Each case pairs an unusable text with a word the problem must contain: zero, over 32 bits,
    // negative or empty masks, bad values, a duplicate key in another case, an unknown key, a
    // missing '=' or a NUL byte.
    const struct {
        std::string text;
        const char* named;
    } cases[] = {
        {"SpoolOverflowBits = 0\n", "line 1"},
        {"SpoolOverflowBits = 0x1FFFFFFFF\n", "line 1"},
        {"SpoolOverflowBits = -16\n", "line 1"},
        {"\nRecordsWaitingBits = 0x\n", "line 2"},
        {"LeadCountsWaiting = maybe\n", "LeadCountsWaiting"},
        {"CounterColumn = 8\n", "CounterColumn"},
        {"CounterColumn = 0\n", "CounterColumn"},
        {"CounterColumn = 1\ncountercolumn = 2\n", "given twice"},
        {"StatusMeaning = 4\n", "unknown key 'statusmeaning'"},
        {"SpoolOverflowBits 0x10\n", "no '='"},
        {std::string("CounterColumn = 1\0\n", 19), "NUL"},
    };
    // The NUL case is built with an explicit length of 19, since constructing from the literal
    // alone would stop at the NUL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        EXPECT_FALSE(ParseBoardDescription(c.text, problem));
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    }
}

TEST(BoardDescription, IsFoundBesideTheLibraryOrSaysWhyNot) {
    TempDir dir;
    // The library need not exist; the description is looked for under the same name with .board in
    // place of .so.
    const std::string library = dir.At("libzorix.so");
    BoardDescriptionFile none = ReadBoardDescriptionBeside(library);
    EXPECT_EQ(none.path, dir.At("libzorix.board"));
    EXPECT_FALSE(none.description);
    EXPECT_EQ(none.problem, "");  // a board that ships none: nothing to complain about

    dir.Write("libzorix.board", "CounterColumn = 1\n");
    EXPECT_EQ(ReadBoardDescriptionBeside(library).description->counterColumn, 1);

    dir.Write("libzorix.board", "CounterColumn = one\n");
    const BoardDescriptionFile bad = ReadBoardDescriptionBeside(library);
    EXPECT_FALSE(bad.description);
    EXPECT_NE(bad.problem.find("line 1"), std::string::npos);

    // 70000 bytes is over the limit, so the file is refused with the size named even though every
    // line is a comment.
    dir.Write("libzorix.board", std::string(70000, '#'));
    EXPECT_NE(ReadBoardDescriptionBeside(library).problem.find("64 KiB"), std::string::npos);
}

// The file the simulated board ships declares exactly what that board does (sim/README.md).
TEST(BoardDescription, TheSimulatedBoardShipsItsOwn) {
    // Reads the file that ships with the simulated board, so any change to that file must keep
    // these four values.
    const BoardDescriptionFile shipped = SimDevice::ShippedDescription();
    ASSERT_TRUE(shipped.description) << shipped.path << ": " << shipped.problem;
    EXPECT_EQ(shipped.description->spoolOverflowBits, 0x10);
    EXPECT_EQ(shipped.description->recordsWaitingBits, 0x20);
    EXPECT_TRUE(shipped.description->leadCountsWaiting);
    EXPECT_EQ(shipped.description->counterColumn, 1);
}

}  // namespace
