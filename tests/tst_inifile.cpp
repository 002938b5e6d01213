/*
 * Checks an INI reader and writer from the outside, only through files on disk: integer and string
 * lookups, the 2047-character cut, defaults for paths that cannot be read, and edits that must
 * change only the one value. Every write test then looks at the whole file byte for byte and often
 * at its inode, mode or link status. It also runs Leftovers to prove no temporary ".tmp-" file
 * survived. Each test runs in its own fixture, so the files and folders it makes lie under that
 * fixture's TempDir. Files are set up with WriteFile and checked with ReadFile, and a fresh
 * IniFile is built on the path.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/inifile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

// The exact text an IniWriteError must carry for a refused write to path; the refusal tests
// compare what() with it in full, so its wording and the path given must match the writer's.
std::string Message(const std::string& path) {
    return "nach " + path + " kann nicht geschrieben werden";
}

// gtest builds a new fixture for each TEST_F, so each test starts with its own TempDir and sees
// none of another test's files.
class IniFileTest : public ::testing::Test {
  protected:
    // Every path a test uses goes through this, so all its files lie under dir_.Path(), the tree
    // Leftovers searches.
    std::string At(const std::string& name) const { return dir_.At(name); }

    // Anything a write left behind besides the files the test made.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        // Recursive, so a temporary file left inside a subfolder such as "real" or "closed1" is
        // found as well.
        for (const auto& e : fs::recursive_directory_iterator(dir_.Path())) {
            const std::string name = e.path().filename().string();
            // A name containing ".tmp-" anywhere counts as a leftover; no file a test makes on
            // purpose has that in its name.
            if (name.find(".tmp-") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    TempDir dir_{"tst_inifile"};
};

// Decimal may carry one sign and surrounding blanks. Hex is written 0x, 0X or $ with no sign and
// is read as 32 bits, so 0x80000000 gives INT32_MIN. Anything else, or out of range, gives the
// default.
TEST_F(IniFileTest, ReadIntegerTakesDecimalAndHexPatternsAndDefaultsOnAnythingElse) {
    struct Case {
        const char* stored;
        int32_t expected;
    };
    // No valid case stores 4711, so a returned default is never mistaken for a parsed value.
    constexpr int32_t kDef = 4711;
    // Leading zeros do not count against the hex width: "0x0000000300" has ten digits but gives
    // 768. "$123456789" has nine significant digits and falls back to the default.
    const Case cases[] = {
        {"768", 768},
        {"   42", 42},
        {"\t 42 ", 42},
        {"+17", 17},
        {"-5", -5},
        {"-0", 0},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0x300", 768},
        {"0X300", 768},
        {"$300", 768},
        {"$abcDEF", 0xABCDEF},
        {"0x7FFFFFFF", INT32_MAX},
        {"0x80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"0x0000000300", 768},  // leading zeros are no digits of the number
        // everything below gives the default
        {"2147483648", kDef},
        {"-2147483649", kDef},
        {"99999999999999999999999", kDef},
        {"0x100000000", kDef},
        {"$123456789", kDef},
        {"", kDef},
        {"abc", kDef},
        {"12abc", kDef},
        {"1 2", kDef},
        {"- 5", kDef},
        {"+", kDef},
        {"-", kDef},
        {"$", kDef},
        {"0x", kDef},
        {"0xg1", kDef},
        {"$-1", kDef},
        {"$+1", kDef},
        {"0x-1", kDef},
        {"+-5", kDef},
        {"-+5", kDef},
        {"-0x10", kDef},
        {"x300", kDef},
        {"1.5", kDef},
    };
    const std::string path = At("a.INI");
    // One IniFile serves every case while the file changes under it, so each ReadInteger must read
    // the file afresh; a cached content would fail from the second case on.
    IniFile ini(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        // CRLF line ends, so the CR must not become part of the stored value (for example "768\r"
        // would otherwise not parse).
        WriteFile(path, std::string("[MCU]\r\nBaseAdress=") + c.stored + "\r\n");
        EXPECT_EQ(ini.ReadInteger("MCU", "BaseAdress", kDef), c.expected);
    }
    // A section that exists but lacks the key gives the default just as a bad value does.
    WriteFile(path, "[MCU]\nOther=1\n");
    EXPECT_EQ(ini.ReadInteger("MCU", "BaseAdress", kDef), kDef) << "missing key";
}

TEST_F(IniFileTest, ReadStringFindsTheRightLineAndStripsOnlySurroundingBlanks) {
    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        std::optional<std::string> expected;  // nullopt: the default
    };
    // Section and key match without regard to case and after trimming blanks. The first match
    // wins, and a later header with the same name is not read. Lines starting with ';' or '#',
    // lines without '=', and keys before any section are all passed over.
    const Case cases[] = {
        {"plain", "[MCU]\nk=v\n", "MCU", "k", "v"},
        {"empty value is not missing", "[MCU]\nk=\n", "MCU", "k", ""},
        {"blanks around key and value", "[MCU]\n  k \t=  a b \t\n", "MCU", "k", "a b"},
        {"quotes kept", "[MCU]\nk=\"a b\"\n", "MCU", "k", "\"a b\""},
        {"only the first = separates", "[MCU]\nk=a=b\n", "MCU", "k", "a=b"},
        {"CRLF is no part of the value", "[MCU]\r\nk=v\r\n", "MCU", "k", "v"},
        {"last line without line end", "[MCU]\nk=v", "MCU", "k", "v"},
        {"last line ending in a bare CR", "[MCU]\r\nk=v\r", "MCU", "k", "v"},
        {"section and key in another case", "[mcu]\nBASEADRESS=5\n", "MCU", "BaseAdress", "5"},
        {"blanks inside brackets", "[ MCU ]\nk=1\n", "MCU", "k", "1"},
        {"comment after the header", "[MCU] ; board\nk=1\n", "MCU", "k", "1"},
        {"byte order mark before the first section", "\xEF\xBB\xBF[MCU]\nk=1\n", "MCU", "k", "1"},
        {"first of duplicate keys", "[MCU]\nk=1\nK=2\n", "MCU", "k", "1"},
        {"first of duplicate sections", "[MCU]\nk=1\n[X]\n[mcu]\nk=2\n", "MCU", "k", "1"},
        {"second duplicate section is not read", "[MCU]\nj=1\n[MCU]\nk=2\n", "MCU", "k",
         std::nullopt},
        {"key before any section", "k=1\n[MCU]\n", "MCU", "k", std::nullopt},
        {"key in another section", "[A]\nk=1\n[MCU]\nj=2\n", "MCU", "k", std::nullopt},
        {"commented keys", "[MCU]\n;k=1\n#k=2\n  ;k=3\n", "MCU", "k", std::nullopt},
        {"line without =", "[MCU]\nk\nk=3\n", "MCU", "k", "3"},
        {"unclosed bracket is no section", "[MCU\nk=1\n", "MCU", "k", std::nullopt},
        {"name prefix is not the name", "[MCU]\nkk=1\n", "MCU", "k", std::nullopt},
        {"bytes outside ASCII kept", "[MCU]\nk=\xC3\xA4\xFF\x01\n", "MCU", "k", "\xC3\xA4\xFF\x01"},
    };
    const std::string path = At("s.INI");
    // As above, one reader while the file is rewritten for each case.
    IniFile ini(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.file);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected.value_or("<default>"));
    }
}

TEST_F(IniFileTest, ReadStringCutsLongValuesAt2047CharactersNeverInsideOne) {
    // Repeats s n times, to build values of a chosen number of characters.
    const auto times = [](std::size_t n, const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    std::string letters(3000, 'x');
    // Cycling a to z makes a cut at the wrong place show up as different text, not just a
    // different length.
    for (size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 26);
    // Characters of 2, 3 and 4 bytes, so the limit is shown to count characters: 2047 four-byte
    // characters are 8188 bytes, and all of them are kept.
    const std::string ae = "\xC3\xA4", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
    // For "two-byte character across byte 2047", 2046 letters plus one two-byte character make
    // exactly 2047 characters. So that character is kept whole and only "tail" is dropped. For the
    // broken sequence, the two lead bytes are no full character, so each counts as one and only
    // the first fits as the 2047th.
    const struct {
        const char* name;
        std::string stored, read;
    } cases[] = {
        {"ASCII", letters, letters.substr(0, 2047)},
        {"exactly 2047 characters", letters.substr(0, 2047), letters.substr(0, 2047)},
        {"two-byte character across byte 2047", letters.substr(0, 2046) + ae + "tail",
         letters.substr(0, 2046) + ae},
        {"two-byte characters only", times(3000, ae), times(2047, ae)},
        {"three-byte characters only", times(2100, euro), times(2047, euro)},
        {"four-byte characters only", times(2048, clef), times(2047, clef)},
        {"bytes of no sequence count one each", times(3000, "\xFF"), times(2047, "\xFF")},
        {"a broken sequence counts byte by byte", times(2046, "a") + "\xE2\x82" + "b",
         times(2046, "a") + "\xE2"},
    };
    const std::string path = At("long.INI");
    IniFile ini(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line after the long one must still be found, so the cut drops only the rest of the
        // value and not the following lines.
        WriteFile(path, "[MCU]\nk=" + c.stored + "\nnext=1\n");
        EXPECT_EQ(ini.ReadString("MCU", "k", ""), c.read);
        EXPECT_EQ(ini.ReadInteger("MCU", "next", 0), 1);
    }
}

TEST_F(IniFileTest, NothingReadableGivesTheDefaultsAndOpeningTouchesNoFile) {
    // Opening a FIFO for reading waits for a writer, so the reader must not open it plainly or
    // this test would hang.
    ASSERT_EQ(::mkfifo(At("fifo.INI").c_str(), 0644), 0);  // would block a plain open
    fs::create_directory(At("dir.INI"));
    // A regular file named "plain", so "plain/under.INI" has a file where a folder should be.
    WriteFile(At("plain"), "[MCU]\nk=1\n");
    for (const std::string& path :
         {At("missing.INI"), At("fifo.INI"), At("dir.INI"), At("plain/under.INI")}) {
        SCOPED_TRACE(path);
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("MCU", "k", 9), 9);
        EXPECT_EQ(ini.ReadString("MCU", "k", "d"), "d");
    }
    // Reading a missing path must not create it.
    EXPECT_FALSE(fs::exists(At("missing.INI")));
}

// New sections go at the end in the file's own line-end style, and a missing key goes after its
// section's last entry, ahead of blank lines and comments. A replaced value keeps the key's
// spelling and the blanks before "=" but loses trailing blanks. A value is cut at its first CR or
// LF.
TEST_F(IniFileTest, WriteStringChangesOnlyTheOneValue) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::string value;
        std::string after;
    };
    const Case cases[] = {
        {"first write creates file and section", std::nullopt, "v", "[MCU]\nk=v\n"},
        {"missing section appended in the file's CRLF style", "; top\r\n[Other]\r\na = 1\r\n", "v",
         "; top\r\n[Other]\r\na = 1\r\n[MCU]\r\nk=v\r\n"},
        {"missing section after a last line without line end", "[Other]\na=1", "v",
         "[Other]\na=1\n[MCU]\nk=v\n"},
        {"missing key after the section's last entry, before blanks and comments",
         "[MCU]\na=1\n\n; about Z\n[Z]\nk=2\n", "v", "[MCU]\na=1\nk=v\n\n; about Z\n[Z]\nk=2\n"},
        {"missing key in an empty section", "[MCU]\n[Z]\n", "v", "[MCU]\nk=v\n[Z]\n"},
        {"missing key in a last section without line end", "[MCU]\na=1", "v", "[MCU]\na=1\nk=v\n"},
        {"last line ending in a bare CR only lacks the LF", "[MCU]\r\na=1\r", "v",
         "[MCU]\r\na=1\r\nk=v\r\n"},
        {"value replaced where it stands, spelling and blanks kept", "[mcu]\n  K = old  \nx=1\n",
         "v", "[mcu]\n  K = v\nx=1\n"},
        {"CRLF line replaced", "[MCU]\r\nk=1\r\n", "v", "[MCU]\r\nk=v\r\n"},
        {"last line without line end replaced", "[MCU]\nk=1", "v", "[MCU]\nk=v"},
        {"empty value replaced", "[MCU]\nk=\n", "v", "[MCU]\nk=v\n"},
        {"empty value written", "[MCU]\nk=1\n", "", "[MCU]\nk=\n"},
        {"first of duplicates replaced", "[MCU]\nk=1\nk=2\n[MCU]\nk=3\n", "v",
         "[MCU]\nk=v\nk=2\n[MCU]\nk=3\n"},
        {"key before any section is not the section's", "k=0\n[MCU]\n", "v", "k=0\n[MCU]\nk=v\n"},
        {"commented key is not the key", "[MCU]\n;k=1\n", "v", "[MCU]\nk=v\n;k=1\n"},
        {"value cut at a line break", "[MCU]\nk=1\n", "v\n[X]\ny=1", "[MCU]\nk=v\n"},
        {"value cut at a CR", "[MCU]\nk=1\n", "v\rw", "[MCU]\nk=v\n"},
        {"byte order mark, other bytes and odd lines survive",
         "\xEF\xBB\xBF[\xC3\x84]\nnot an entry\n[MCU] ;c\nk=1\n\xC2\xB5=\xFF\n", "v",
         "\xEF\xBB\xBF[\xC3\x84]\nnot an entry\n[MCU] ;c\nk=v\n\xC2\xB5=\xFF\n"},
    };
    const std::string path = At("w.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own before-state, or from no file when before is nullopt.
        fs::remove(path);
        if (c.before) WriteFile(path, *c.before);
        IniFile ini(path);
        ini.WriteString("MCU", "k", c.value);
        EXPECT_EQ(ReadFile(path), c.after);
    }
    // Checked once after all cases: no write left a temporary file behind.
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IniFileTest, IntegersAreWrittenInDecimalAndReadBack) {
    const std::string path = At("i.INI");
    IniFile ini(path);
    // Each write hits the same key, so the file must always hold just the one line, and the
    // extremes must survive the decimal form.
    for (const int32_t value : {INT32_MIN, -1, 0, 768, INT32_MAX}) {
        SCOPED_TRACE(value);
        ini.WriteInteger("MCU", "BaseAdress", value);
        EXPECT_EQ(ReadFile(path), "[MCU]\nBaseAdress=" + std::to_string(value) + "\n");
        EXPECT_EQ(ini.ReadInteger("MCU", "BaseAdress", 4711), value);
    }
}

TEST_F(IniFileTest, NamesTheFileCouldNotGiveBackAreRejected) {
    const std::string path = At("n.INI");
    WriteFile(path, "[MCU]\nk=1\n");
    IniFile ini(path);
    // Names the file could not give back: empty ones, names with outer blanks, "]" or a line break
    // in a section, and "=" or CR in a key. Keys that would read as a header or a comment are
    // rejected too.
    const std::pair<const char*, const char*> names[] = {
        {"", "k"},     {"MCU", ""},    {" MCU", "k"},  {"MCU", "k "},
        {"M]CU", "k"}, {"M\nCU", "k"}, {"MCU", "a=b"}, {"MCU", "a\rb"},
        {"MCU", "[k"}, {"MCU", ";k"},  {"MCU", "#k"},
    };
    for (const auto& [section, key] : names) {
        SCOPED_TRACE(std::string(section) + "/" + key);
        EXPECT_THROW(ini.WriteString(section, key, "2"), std::invalid_argument);
    }
    EXPECT_EQ(ReadFile(path), "[MCU]\nk=1\n");
}

TEST_F(IniFileTest, RefusedWritesRaiseTheErrorAndLeaveEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<std::string()> setUp;  // returns the settings path
        std::optional<std::string> kept;     // the file's content that must survive
    };
    // For cases with content, the kept text, comment lines included, must survive byte for byte.
    const std::string original = "; keep\n[MCU]\nk=1\n" + std::string(200, ';') + "\n";
    const Case cases[] = {
        {"settings path is a folder",
         [&] {
             fs::create_directory(At("dir.INI"));
             return At("dir.INI");
         },
         std::nullopt},
        {"folder is a regular file",
         [&] {
             WriteFile(At("plain"), "x");
             return At("plain/p.INI");
         },
         std::nullopt},
        {"folder does not exist", [&] { return At("none/p.INI"); }, std::nullopt},
        // Not a device node such as /dev/full: a faulty writer could replace it for the whole
        // machine. A FIFO stands for every file that is not a regular one.
        {"a FIFO, not a file",
         [&] {
             ::mkfifo(At("fifo.INI").c_str(), 0644);
             return At("fifo.INI");
         },
         std::nullopt},
        {"write-protected file",
         [&] {
             WriteFile(At("ro.INI"), original);
             // Read-only for its owner; the folder stays writable, so only the file itself is
             // closed.
             fs::permissions(At("ro.INI"), fs::perms::owner_read | fs::perms::group_read);
             return At("ro.INI");
         },
         original},
        {"write-protected folder, new file",
         [&] {
             fs::create_directory(At("ro"));
             fs::permissions(At("ro"), fs::perms::owner_read | fs::perms::owner_exec);
             return At("ro/p.INI");
         },
         std::nullopt},
        {"write-protected folder, write-protected file",
         [&] {
             fs::create_directory(At("ro2"));
             WriteFile(At("ro2/p.INI"), original);
             // The file is written and protected before the folder is closed, since closing the
             // folder first would block WriteFile.
             fs::permissions(At("ro2/p.INI"), fs::perms::owner_read);
             fs::permissions(At("ro2"), fs::perms::owner_read | fs::perms::owner_exec);
             return At("ro2/p.INI");
         },
         original},
        {"link to a missing file in a missing folder",
         [&] {
             fs::create_symlink(At("gone/p.INI"), At("dangling.INI"));
             return At("dangling.INI");
         },
         std::nullopt},
        {"links in a loop",
         [&] {
             // Relative targets resolve against the link's folder, so each link points at the
             // other and resolving never ends.
             fs::create_symlink("loop2.INI", At("loop1.INI"));
             fs::create_symlink("loop1.INI", At("loop2.INI"));
             return At("loop1.INI");
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message must name the path the IniFile was given, even when it is a link, not a
        // resolved target.
        const std::string path = c.setUp();
        IniFile ini(path);
        try {
            ini.WriteString("MCU", "k", "2");
            ADD_FAILURE() << "write was not refused";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(e.what(), Message(path));
        }
        if (c.kept) {
            EXPECT_EQ(ReadFile(path), *c.kept);
        }
    }
    EXPECT_FALSE(fs::exists(At("ro/p.INI")));
    EXPECT_FALSE(fs::exists(At("gone")));
    // The FIFO must still be a FIFO, so a refused write did not replace it with a regular file.
    EXPECT_TRUE(fs::is_fifo(At("fifo.INI")));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IniFileTest, DiskFullInTheMiddleOfAWriteKeepsTheWholeOldFile) {
    const std::string path = At("full.INI");
    std::string original = "[MCU]\nk=1\n";
    // Fifty comment lines make the file long enough that half its size cuts the new text well
    // before its end.
    for (int i = 0; i < 50; ++i) original += "; line " + std::to_string(i) + "\n";
    WriteFile(path, original);
    IniFile ini(path);
    {
        // The new text is longer than the limit, so its write stops part-way.
        FileSizeLimit limit(original.size() / 2);
        EXPECT_THROW(ini.WriteString("MCU", "k", "a longer value"), IniWriteError);
    }
    // The failed write must leave the whole old file, not a partly written new one.
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(Leftovers().empty());
    // The same IniFile succeeds once the limit is gone, so the failed attempt left nothing that
    // blocks it.
    ini.WriteString("MCU", "k", "a longer value");
    EXPECT_EQ(ini.ReadString("MCU", "k", ""), "a longer value");
}

TEST_F(IniFileTest, RewritingTheValueAlreadyStoredLeavesTheFileAlone) {
    const std::string path = At("same.INI");
    WriteFile(path, "[MCU]\nBaseAdress = 768\n");
    fs::permissions(path, fs::perms::owner_read);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    IniFile ini(path);
    // Names in other case and "768" equal to the stored value once blanks are trimmed, so no write
    // is needed and none is attempted.
    EXPECT_NO_THROW(ini.WriteInteger("mcu", "baseadress", 768));
    EXPECT_THROW(ini.WriteInteger("MCU", "BaseAdress", 769), IniWriteError);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Same inode: the file was not replaced either.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(path), "[MCU]\nBaseAdress = 768\n");
}

// Writing through a link to a file that is not there yet creates that file, where the link
// points, and the link stays.
TEST_F(IniFileTest, LinkToAMissingFileCreatesItsTarget) {
    fs::create_directory(At("real"));
    const struct {
        const char* name;
        // A link target is stored verbatim, and a relative one resolves against the folder holding
        // that link.
        std::vector<std::pair<std::string, std::string>> links;  // link path, what it holds
        std::string created;
    } cases[] = {
        {"relative link", {{"a.INI", "real/a-target.INI"}}, "real/a-target.INI"},
        {"absolute link", {{"b.INI", At("real/b-target.INI")}}, "real/b-target.INI"},
        {"link to a link, relative to the folder of each",
         {{"c.INI", "real/c-link.INI"}, {"real/c-link.INI", "c-target.INI"}},
         "real/c-target.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, to] : c.links) fs::create_symlink(to, At(link));
        const std::string path = At(c.links.front().first);
        IniFile ini(path);
        ini.WriteString("MCU", "k", "v");
        // The second write finds the target the first one created, so both lines end up in one
        // file.
        ini.WriteInteger("MCU", "n", 5);
        EXPECT_EQ(ReadFile(At(c.created)), "[MCU]\nk=v\nn=5\n");
        // Every link of the chain must still be a link and not replaced by a regular file.
        for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(At(link))) << link;
        EXPECT_EQ(ini.ReadInteger("MCU", "n", 0), 5);
    }
    EXPECT_TRUE(Leftovers().empty());
}

// A folder that takes no new file, holding a file that may be written: the file is rewritten in
// place, so such an installation still starts, and a write that fails part-way leaves the old
// text. The folder is closed by its mode bits, which the writer honours even for root, and where
// the file system supports it by the immutable attribute, which binds root too.
TEST_F(IniFileTest, FileInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
    const std::string original = "; keep\r\n[MCU]\r\nk=1\r\n[Other]\r\nx=y\r\n";
    const std::string edited = "; keep\r\n[MCU]\r\nk=a longer value\r\n[Other]\r\nx=y\r\n";
    const struct {
        const char* name;
        bool immutable;  // else the mode bits
        // The edit adds 13 bytes ("a longer value" for "1"), so a limit of the old size plus 5
        // stops the in-place rewrite part-way.
        std::optional<rlim_t> limit;
    } cases[] = {
        {"folder without write permission", false, std::nullopt},
        {"immutable folder", true, std::nullopt},
        {"disk full part-way through the rewrite", false, original.size() + 5},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case (closed1, closed2, ...), since a closed folder cannot be reused.
        const std::string folder = At("closed" + std::to_string(++n));
        fs::create_directory(folder);
        const std::string path = folder + "/p.INI";
        WriteFile(path, original);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        if (c.immutable) {
            // Through the shell; a failure, as without root or on a file system without the
            // attribute, skips only this case.
            const std::string cmd = "chattr +i '" + folder + "' 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) {
                // Printed in gtest's skip style, since the test itself goes on with the other
                // cases.
                std::cout << "[ SKIPPED  ] " << c.name
                          << ": chattr +i is not supported here (needs root and a file system "
                             "with the attribute)\n";
                continue;
            }
        } else {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        }
        IniFile ini(path);
        if (c.limit) {
            FileSizeLimit limit(*c.limit);
            EXPECT_THROW(ini.WriteString("MCU", "k", "a longer value"), IniWriteError);
        } else {
            EXPECT_NO_THROW(ini.WriteString("MCU", "k", "a longer value"));
        }
        // And a new file beside it is still refused.
        EXPECT_THROW(IniFile(folder + "/new.INI").WriteString("MCU", "k", "1"), IniWriteError);
        if (c.immutable) {
            // Removed again right after the writes, so the folder does not stay immutable beyond
            // the test.
            std::system(("chattr -i '" + folder + "'").c_str());
        }
        EXPECT_EQ(ReadFile(path), c.limit ? original : edited);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // Same inode for the success case and the disk-full case, so neither replaced the file.
        EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place, not replaced";
        EXPECT_FALSE(fs::exists(folder + "/new.INI"));
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IniFileTest, ReplacedFileKeepsItsModeAndLinksStayLinks) {
    const std::string path = At("mode.INI");
    WriteFile(path, "[MCU]\nk=1\n");
    // Mode 0640, which a rewrite of the file must keep.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Relative, so it resolves against its own folder to mode.INI.
    fs::create_symlink("mode.INI", At("link.INI"));

    // Written through the link, then directly; both edits must land in the one target file.
    IniFile(At("link.INI")).WriteString("MCU", "k", "via link");
    IniFile(path).WriteString("MCU", "j", "direct");

    EXPECT_TRUE(fs::is_symlink(At("link.INI")));
    EXPECT_EQ(ReadFile(path), "[MCU]\nk=via link\nj=direct\n");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A new file gets the usual mode under the process's umask, not the temporary file's 0600.
    const mode_t oldMask = ::umask(027);
    // Under umask 027 a new file from the usual 0666 gets 0666 & ~027 = 0640, the owner and group
    // bits checked below. The old mask is restored at once, since the umask is shared by the whole
    // process.
    IniFile(At("new.INI")).WriteString("MCU", "k", "1");
    ::umask(oldMask);
    EXPECT_EQ(fs::status(At("new.INI")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
