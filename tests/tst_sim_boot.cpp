// Booting and initialising the simulated board: its two file formats and the error number of
// every way they can go wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/board.h"
#include "sim/bootimage.h"
#include "sim/errors.h"
#include "sim/systemfile.h"
#include "tests/support/sourcetree.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using namespace zorix;

// --- KORVA.ELF ---

TEST(BootImage, EveryDefectHasItsOwnNumber) {
    // Any text will do as a payload; MakeBootImage puts the header in front of it.
    const std::string payload = "board sim\nrevision 1\n";
    const std::string good = MakeBootImage(payload);
    std::string flipped = good;
    // Flipping the lowest bit of the last payload byte keeps the length but changes the CRC, so
    // only the checksum check can catch it.
    flipped.back() ^= 0x01;
    // This takes the header up to and including its closing blank line ("\n\n"). The loop puts a
    // '\r' before each '\n', then steps 2 to get past both the inserted '\r' and that '\n'. For
    // "a\nb" it inserts at 1 and resumes at 3. The payload is added afterwards unchanged, so only
    // the header's line ends become CR LF.
    std::string crlf = good.substr(0, good.find("\n\n") + 2);
    for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
        crlf.insert(at, "\r");
    crlf += payload;
    // The cases cover the magic, length and checksum numbers, each reached in more than one way. A
    // header without its closing blank line counts as a length fault, not a magic one. The last
    // case is valid because the CRC-32 of an empty payload is 0.
    struct Case {
        const char* what;
        std::string image;
        int32_t expected;
    } cases[] = {
        {"valid", good, kOk},
        {"valid with CR LF header", crlf, kOk},
        {"empty file", "", kErrBootMagic},
        {"other format version", "KORVAFW 2" + good.substr(9), kErrBootMagic},
        {"ELF file",
         "\x7f"
         "ELF\x02\x01\x01",
         kErrBootMagic},
        {"payload one byte short", good.substr(0, good.size() - 1), kErrBootLength},
        {"payload one byte long", good + "x", kErrBootLength},
        {"length not a number", "KORVAFW 1\nlength -5\ncrc32 00000000\n\n", kErrBootLength},
        {"header never closed", "KORVAFW 1\nlength 0\ncrc32 00000000\n", kErrBootLength},
        {"payload byte changed", flipped, kErrBootChecksum},
        {"checksum line misspelt", "KORVAFW 1\nlength 0\ncrc 00000000\n\n", kErrBootChecksum},
        {"checksum too short", "KORVAFW 1\nlength 0\ncrc32 0\n\n", kErrBootChecksum},
        {"empty payload, right checksum", "KORVAFW 1\nlength 0\ncrc32 00000000\n\n", kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string detail;
        EXPECT_EQ(CheckBootImage(c.image, detail), c.expected);
        // The detail text must be filled exactly when the check fails and left empty when it
        // passes.
        EXPECT_EQ(detail.empty(), c.expected == kOk) << detail;
    }
}

TEST(BootImage, ChecksumIsTheStandardCrc32) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the published check value
    // The CRC of empty input is 0. This is what makes "length 0" with "crc32 00000000" a valid
    // image in the cases above.
    EXPECT_EQ(Crc32(""), 0u);
}

// --- SYSTEM.DAT ---

TEST(SystemFile, ReadsEveryKeyInAnyCaseWithComments) {
    // A single text mixes lower case and padded keys, trailing '#' comments, CR LF and blank
    // lines. It also uses a hex value (0x10 gives 16) and "never", which leaves the strobe delay
    // unset.
    SystemConfig c;
    std::string error;
    ASSERT_TRUE(
        ParseSystemFile("# board\r\n"
                        "basesamplerate = 1000\r\n"
                        "  SpoolRecords=250   # small\n"
                        "\n"
                        "SEED = 0x10\n"
                        "PhysMem = no\n"
                        "StrobeDelay = never\n",
                        c, error))
        << error;
    EXPECT_EQ(c.baseSampleRate, 1000);
    EXPECT_EQ(c.spoolRecords, 250);
    EXPECT_EQ(c.seed, 16u);
    EXPECT_FALSE(c.physMem);
    EXPECT_FALSE(c.strobeDelayMs.has_value());

    // Keys that are not given keep their defaults: 20000, 100000 and physMem on.
    SystemConfig defaults;
    ASSERT_TRUE(ParseSystemFile("# nothing set\n", defaults, error));
    EXPECT_EQ(defaults.baseSampleRate, 20000);
    EXPECT_EQ(defaults.spoolRecords, 100000);
    EXPECT_TRUE(defaults.physMem);
}

// Each malformed line must be refused with an error that contains the given text. The text is the
// line number, or the key for a value out of range, such as 0 and 1000001 for BaseSampleRate. A
// key given twice, even in another case, is refused with "twice".
TEST(SystemFile, MalformedLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* expected;  // part of the error
    } cases[] = {
        {"Seed = 1\nBaseSampleRate 100\n", "line 2"},
        {"Colour = blue\n", "unknown key 'Colour'"},
        {"BaseSampleRate = 0\n", "BaseSampleRate"},
        {"BaseSampleRate = 1000001\n", "BaseSampleRate"},
        {"SpoolRecords = 12k\n", "SpoolRecords"},
        {"Seed = -1\n", "Seed"},
        {"PhysMem = maybe\n", "PhysMem"},
        {"StrobeDelay = soon\n", "StrobeDelay"},
        {"Seed = 1\nseed = 2\n", "twice"},
        {"Seed =\n", "line 1"},
        {"= 5\n", "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SystemConfig config;
        std::string error;
        EXPECT_FALSE(ParseSystemFile(c.text, config, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    SystemConfig config;
    std::string error;
    // The explicit length of 11 keeps the NUL and the 0x01 after the 9 characters of "Seed = 1\n".
    // Without it the string would end at the NUL, and the control bytes would never reach the
    // parser.
    EXPECT_FALSE(ParseSystemFile(std::string("Seed = 1\n\0\x01", 11), config, error));
}

// --- the board ---

class BoardBoot : public testing::Test {
  protected:
    // Boots at base 0x300, which is the default base of Init; InitFailuresHaveDistinctNumbers
    // shows that an Init base differing from the boot base fails with kErrBaseAddress.
    std::string Boot(SimBoard& board) {
        std::string image = dir.Write("KORVA.ELF", MakeBootImage("fw\n"));
        EXPECT_EQ(board.BootFile(image.c_str(), 0x300), kOk);
        return image;
    }
    int32_t Init(SimBoard& board, const char* path, int32_t base = 0x300) {
        int32_t out = 0;
        return board.InitMcuSystem3(area, area2, base, path, &out);
    }

    TempDir dir{"tst_sim_boot"};
    std::ostringstream diagnostics;
    // Members are initialised in declaration order: diagnostics exists before setup stores its
    // address, and dir before system writes into it.
    SimBoardSetup setup = [this] {
        SimBoardSetup s;
        s.diagnostics = &diagnostics;
        return s;
    }();
    unsigned char area[SimBoard::kSystemAreaBytes] = {};
    unsigned char area2[SimBoard::kSystemArea2Bytes] = {};
    const std::string system = dir.Write("SYSTEM.DAT", "Seed = 3\n");
};

TEST_F(BoardBoot, ColdBoardRefusesInitUntilBooted) {
    SimBoard board(setup);
    EXPECT_EQ(Init(board, system.c_str()), kErrFirmwareNotLoaded);
    Boot(board);
    EXPECT_EQ(Init(board, system.c_str()), kOk);
}

// Each case builds a new board, so an earlier successful boot cannot hide a failure. Boot and Init
// both use base 0.
TEST_F(BoardBoot, BootFailuresHaveDistinctNumbersAndLeaveTheBoardCold) {
    const std::string image = MakeBootImage("firmware\n");
    std::string badCrc = image;
    // The payload ends in '\n', so putting 'X' there keeps the length and breaks only the CRC.
    badCrc.back() = 'X';
    const std::string folder = dir.At("folder.elf");
    fs::create_directory(folder);
    // The "MZ" prefix moves the header off the start of the file, so the magic check fails first.
    const std::string magic = dir.Write("magic.elf", "MZ" + image);
    const std::string shortImage = dir.Write("short.elf", image.substr(0, image.size() - 2));
    const std::string crc = dir.Write("crc.elf", badCrc);
    struct Case {
        const char* what;
        const char* path;
        int32_t expected;
    } cases[] = {
        {"null path", nullptr, kErrBootNoPath},
        {"empty path", "", kErrBootNoPath},
        {"missing file", "/nonexistent/KORVA.ELF", kErrBootUnreadable},
        {"a directory", folder.c_str(), kErrBootUnreadable},
        {"bad magic", magic.c_str(), kErrBootMagic},
        {"bad length", shortImage.c_str(), kErrBootLength},
        {"bad checksum", crc.c_str(), kErrBootChecksum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimBoard board(setup);
        EXPECT_EQ(board.BootFile(c.path, 0), c.expected);
        EXPECT_EQ(Init(board, system.c_str(), 0), kErrFirmwareNotLoaded);
    }
    // All boards write to one diagnostics stream. The bad-checksum failure must name its file
    // there.
    EXPECT_NE(diagnostics.str().find("crc.elf"), std::string::npos) << diagnostics.str();
}

TEST_F(BoardBoot, InitFailuresHaveDistinctNumbers) {
    fs::create_directory(dir.At("folder.dat"));
    const std::string malformed = dir.Write("bad.dat", "Seed = 1\nSpeed = 5\n");
    const std::string folder = dir.At("folder.dat");
    struct Case {
        const char* what;
        const char* path;
        int32_t base;
        int32_t expected;
    } cases[] = {
        {"null path", nullptr, 0x300, kErrSystemFileNoPath},
        {"empty path", "", 0x300, kErrSystemFileNoPath},
        {"missing file", "/nonexistent/SYSTEM.DAT", 0x300, kErrSystemFileUnreadable},
        {"a directory", folder.c_str(), 0x300, kErrSystemFileUnreadable},
        {"malformed", malformed.c_str(), 0x300, kErrSystemFileMalformed},
        {"another base address", system.c_str(), 0x310, kErrBaseAddress},
        {"valid", system.c_str(), 0x300, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimBoard board(setup);
        Boot(board);
        EXPECT_EQ(Init(board, c.path, c.base), c.expected);
    }
    EXPECT_NE(diagnostics.str().find("bad.dat line 2: unknown key 'Speed'"), std::string::npos)
        << diagnostics.str();
}

TEST_F(BoardBoot, InitWritesNoMoreThanTheAreasHold) {
    // Each area sits inside a larger block whose bytes around it must stay as they were.
    constexpr unsigned char kGuard = 0xA5;
    // Each block has 64 spare bytes, and the area starts 32 bytes in, which leaves 32 guard bytes
    // on each side.
    unsigned char big[SimBoard::kSystemAreaBytes + 64];
    unsigned char small[SimBoard::kSystemArea2Bytes + 64];
    std::memset(big, kGuard, sizeof big);
    std::memset(small, kGuard, sizeof small);
    int32_t out = 0;
    SimBoard board(setup);
    Boot(board);
    ASSERT_EQ(board.InitMcuSystem3(big + 32, small + 32, 0x300, system.c_str(), &out), kOk);
    for (std::size_t i = 0; i < sizeof big; ++i) {
        if (i < 32 || i >= 32 + SimBoard::kSystemAreaBytes) {
            ASSERT_EQ(big[i], kGuard) << i;
        }
    }
    for (std::size_t i = 0; i < sizeof small; ++i) {
        if (i < 32 || i >= 32 + SimBoard::kSystemArea2Bytes) {
            ASSERT_EQ(small[i], kGuard) << i;
        }
    }
    // A written system area starts with the four bytes "ZXSA", and the output receives the board
    // revision.
    EXPECT_EQ(std::memcmp(big + 32, "ZXSA", 4), 0);
    EXPECT_EQ(out, SimBoard::kBoardRevision);
    // Null areas and output are skipped, not written through.
    EXPECT_EQ(board.InitMcuSystem3(nullptr, nullptr, 0x300, system.c_str(), nullptr), kOk);
}

TEST_F(BoardBoot, NothingElseWorksBeforeInitAndAfterAFailedReinit) {
    SimBoard board(setup);
    Boot(board);
    // The board's calls may write into the descriptor's location. expectOffline requires it to
    // stay 0, so a refused call must leave the descriptor alone.
    OptionDescriptor status{0, 1, 3, 1100, 0, 4, 0};
    int32_t value = 0;
    unsigned char buffer[200];
    auto expectOffline = [&] {
        EXPECT_EQ(board.rdOptionInt(&status, &value), kErrNotInitialised);
        EXPECT_EQ(board.rdScannerBuffer(buffer, sizeof buffer), kErrBufferNotInitialised);
        EXPECT_EQ(board.SendReqScannerBuffer(buffer, 0), kErrBufferNotInitialised);
        EXPECT_EQ(status.location, 0);
    };
    expectOffline();
    ASSERT_EQ(Init(board, system.c_str()), kOk);
    EXPECT_EQ(board.rdOptionInt(&status, &value), kOptionSuccess);
    // The successful read above may have set the location. It is cleared so that the next
    // expectOffline check means something.
    status.location = 0;
    // A failed re-init takes an initialised board back offline.
    EXPECT_EQ(Init(board, "/nonexistent/SYSTEM.DAT"), kErrSystemFileUnreadable);
    expectOffline();
    EXPECT_EQ(board.CleanServiceUsers(), kNoServiceUsers);  // needs no initialisation
}

// The sample files under sim/ in the source tree must pass the same checks as generated ones. Base
// 0 is used for both calls.
TEST_F(BoardBoot, CommittedSampleFilesBootAndInitialise) {
    const std::string image = (kSources / "sim" / "KORVA.ELF").string();
    const std::string systemFile = (kSources / "sim" / "SYSTEM.DAT").string();
    SimBoard board(setup);
    EXPECT_EQ(board.BootFile(image.c_str(), 0), kOk) << diagnostics.str();
    int32_t out = 0;
    EXPECT_EQ(board.InitMcuSystem3(area, area2, 0, systemFile.c_str(), &out), kOk)
        << diagnostics.str();
}

}  // namespace
