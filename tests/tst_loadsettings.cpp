/*
 * Tests how the settings are found, read, completed and written at start-up. The settings path
 * comes from the executable's path, and the three [MCU] keys are loaded into ConnectionSettings
 * with built-in defaults. There are two layouts. In a build tree the file beside the program is
 * the only one; it is created or completed in place, and a path that cannot be written or read is
 * refused with an exception. In an installed layout (bin/, share/scanbench/, etc/scanbench/) a
 * bench file and a per-user file under XDG_CONFIG_HOME are layered key by key and no file is
 * written. The last tests check the listing of where each value comes from, and a deliberate
 * change to one key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/inifile.h"
#include "startup/changesetting.h"
#include "startup/loadsettings.h"
#include "tests/support/ordinaryuser.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

// The cases expect SettingsPathFor to swap only the final name's last extension for ".INI" or
// append it. "a.b.c" gives "a.b.INI", "Probe." gives "Probe.INI", ".probe" gets ".INI" appended,
// and dots in folder names are ignored. ExecutableFolder keeps everything up to the last
// separator, or the drive prefix "C:", or nothing for a bare name.
TEST(SettingsPath, ExtensionReplacedOrAppendedAndFolderKept) {
    struct Case {
        const char* exe;
        const char* ini;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/x/scanbench", "/opt/x/scanbench.INI", "/opt/x/"},
        {"/opt/x/Probe.exe", "/opt/x/Probe.INI", "/opt/x/"},
        {"/opt/x/a.b.c", "/opt/x/a.b.INI", "/opt/x/"},
        {"/opt/x.y/probe", "/opt/x.y/probe.INI", "/opt/x.y/"},
        {"/opt/x/Probe.", "/opt/x/Probe.INI", "/opt/x/"},
        {"/opt/x/.probe", "/opt/x/.probe.INI", "/opt/x/"},
        {"/opt/a:b\\c/Probe", "/opt/a:b\\c/Probe.INI", "/opt/a:b\\c/"},
        {"/Probe.exe", "/Probe.INI", "/"},
        {"C:\\Bench\\Probe.exe", "C:\\Bench\\Probe.INI", "C:\\Bench\\"},
        {"C:\\Ben.ch\\Probe", "C:\\Ben.ch\\Probe.INI", "C:\\Ben.ch\\"},
        {"C:Probe.exe", "C:Probe.INI", "C:"},
        {"Probe.exe", "Probe.INI", ""},
    };
    for (const Case& c : cases) {
        // One test runs every row, so each failure is tagged with the executable path that
        // produced it.
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(SettingsPathFor(c.exe), c.ini);
        EXPECT_EQ(ExecutableFolder(c.exe), c.folder);
    }
}

// Each test gets a fresh temporary folder holding a would-be Probe.exe. Its settings path is ini_,
// which starts out absent.
class LoadSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The trailing slash lets dir_ + "name" form a path and lets Here() expand "@SYSTEM.DAT"
        // to "<tmp>/SYSTEM.DAT".
        dir_ = tmp_.Path() + "/";
        exe_ = dir_ + "Probe.exe";
        ini_ = dir_ + "Probe.INI";
        // Per-user settings go to the test's folder, never to the real user's.
        userConfig_.emplace("XDG_CONFIG_HOME", (dir_ + "config").c_str());
    }

    // "@" stands for the executable's folder.
    std::string Here(std::string text) const {
        // The search resumes after the inserted folder text, so an '@' that happens to be in the
        // temporary path is never replaced again.
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
            text.replace(at, 1, dir_);
            at += dir_.size();
        }
        return text;
    }

    TempDir tmp_{"tst_loadsettings"};
    std::string dir_, exe_, ini_;
    // Built in SetUp once dir_ is known, and held for the fixture's lifetime so every LoadSettings
    // call in the test sees the same per-user folder.
    std::optional<ScopedEnv> userConfig_;
    // Output parameters: LoadSettings stores the settings path it chose here and the values it
    // loaded in settings_.
    std::string iniFileName_;
    ConnectionSettings settings_;
};

TEST_F(LoadSettingsTest, FirstStartCreatesTheFileWithTheThreeDefaultsInOrder) {
    LoadSettings(exe_, iniFileName_, settings_);
    EXPECT_EQ(iniFileName_, ini_);
    EXPECT_EQ(settings_.BaseAddress, 768);
    EXPECT_EQ(settings_.FSystemFileName, dir_ + "SYSTEM.DAT");
    EXPECT_EQ(settings_.FBootFileName, dir_ + "KORVA.ELF");
    EXPECT_EQ(ReadFile(ini_), Here("[MCU]\nBaseAdress=768\nSystemFileName=@SYSTEM.DAT\n"
                                   "BootFileName=@KORVA.ELF\n"));

    // A second start finds everything and changes nothing.
    ConnectionSettings again;
    // A second load into a fresh struct must read the same three values back from the file the
    // first load wrote.
    LoadSettings(exe_, iniFileName_, again);
    EXPECT_EQ(again.BaseAddress, 768);
    EXPECT_EQ(again.FSystemFileName, settings_.FSystemFileName);
    EXPECT_EQ(again.FBootFileName, settings_.FBootFileName);
}

TEST_F(LoadSettingsTest, ExistingFileIsReadCompletedAndRewrittenInPlace) {
    struct Case {
        const char* name;
        const char* before;
        int32_t base;
        const char* system;
        const char* boot;
        const char* after;
    };
    // Worked rows: "0x300" and "$300" both read as 768 and are written back as "768", and
    // "$FFFFFFFF" is a 32-bit pattern giving -1. An empty or non-numeric base gives 768 and is
    // rewritten. An empty SystemFileName stays empty, while a missing BootFileName is added. Keys
    // are matched without regard to case and keep their own spelling and spacing. Missing keys go
    // after the section's last key, using the file's line ending. A missing section is appended at
    // the end of the file.
    const Case cases[] = {
        {"hexadecimal base rewritten as decimal",
         "[MCU]\nBaseAdress=0x300\nSystemFileName=s\nBootFileName=b\n", 768, "s", "b",
         "[MCU]\nBaseAdress=768\nSystemFileName=s\nBootFileName=b\n"},
        {"dollar base rewritten as decimal",
         "[MCU]\nBaseAdress=$300\nSystemFileName=s\nBootFileName=b\n", 768, "s", "b",
         "[MCU]\nBaseAdress=768\nSystemFileName=s\nBootFileName=b\n"},
        {"plus sign dropped", "[MCU]\nBaseAdress=+512\nSystemFileName=s\nBootFileName=b\n", 512,
         "s", "b", "[MCU]\nBaseAdress=512\nSystemFileName=s\nBootFileName=b\n"},
        {"32-bit pattern", "[MCU]\nBaseAdress=$FFFFFFFF\nSystemFileName=s\nBootFileName=b\n", -1,
         "s", "b", "[MCU]\nBaseAdress=-1\nSystemFileName=s\nBootFileName=b\n"},
        {"empty base gives the default", "[MCU]\nBaseAdress=\nSystemFileName=s\nBootFileName=b\n",
         768, "s", "b", "[MCU]\nBaseAdress=768\nSystemFileName=s\nBootFileName=b\n"},
        {"text base gives the default",
         "[MCU]\nBaseAdress=port 3\nSystemFileName=s\nBootFileName=b\n", 768, "s", "b",
         "[MCU]\nBaseAdress=768\nSystemFileName=s\nBootFileName=b\n"},
        {"empty system file stays empty", "[MCU]\nBaseAdress=768\nSystemFileName=\n", 768, "",
         "@KORVA.ELF", "[MCU]\nBaseAdress=768\nSystemFileName=\nBootFileName=@KORVA.ELF\n"},
        {"keys in another case replaced in place, missing one added at the section's end",
         "[mcu]\nbootfilename = b\nbaseadress=$10\n", 16, "@SYSTEM.DAT", "b",
         "[mcu]\nbootfilename = b\nbaseadress=16\nSystemFileName=@SYSTEM.DAT\n"},
        {"other sections and keys survive, CRLF kept",
         "; bench 3\r\n[Other]\r\nBaseAdress=1\r\n[MCU]\r\nBaseAdress=512\r\nExtra=yes\r\n\r\n"
         "[Tail]\r\ny=2",
         512, "@SYSTEM.DAT", "@KORVA.ELF",
         "; bench 3\r\n[Other]\r\nBaseAdress=1\r\n[MCU]\r\nBaseAdress=512\r\nExtra=yes\r\n"
         "SystemFileName=@SYSTEM.DAT\r\nBootFileName=@KORVA.ELF\r\n\r\n[Tail]\r\ny=2"},
        {"section missing from an existing file", "[Other]\nx=1\n", 768, "@SYSTEM.DAT",
         "@KORVA.ELF",
         "[Other]\nx=1\n[MCU]\nBaseAdress=768\nSystemFileName=@SYSTEM.DAT\n"
         "BootFileName=@KORVA.ELF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row overwrites the same ini_, so no row sees a file left by the one before.
        WriteFile(ini_, Here(c.before));
        ConnectionSettings s;
        LoadSettings(exe_, iniFileName_, s);
        EXPECT_EQ(s.BaseAddress, c.base);
        EXPECT_EQ(s.FSystemFileName, Here(c.system));
        EXPECT_EQ(s.FBootFileName, Here(c.boot));
        EXPECT_EQ(ReadFile(ini_), Here(c.after));
    }
}

// The IniFile default of 0 makes sure 768 was actually written to the derived scanbench.INI, not
// merely assumed.
TEST_F(LoadSettingsTest, NameWithoutExtensionGetsIniAppended) {
    LoadSettings(dir_ + "scanbench", iniFileName_, settings_);
    EXPECT_EQ(iniFileName_, dir_ + "scanbench.INI");
    EXPECT_EQ(IniFile(iniFileName_).ReadInteger("MCU", "BaseAdress", 0), 768);
}

// A folder or a FIFO sits where the settings file should be. Loading must throw IniWriteError
// rather than skip the write or fall back to a per-user file.
TEST_F(LoadSettingsTest, SettingsPathThatIsNoFileRefusesTheFirstWrite) {
    // Neither read nor replaced, and no per-user file over it: the bench's settings would be
    // lost without a word.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        // Clears whatever the previous iteration left at ini_ before putting the other kind of
        // object there.
        fs::remove_all(ini_);
        if (fifo)
            ASSERT_EQ(::mkfifo(ini_.c_str(), 0644), 0);
        else
            fs::create_directory(ini_);
        ConnectionSettings s;
        std::string iniFileName;
        // The base already holds its default of 768 when the refusal comes, but both file names
        // are still empty, and the chosen path has already been reported.
        try {
            LoadSettings(exe_, iniFileName, s);
            ADD_FAILURE() << "no write was refused";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(e.what(), "nach " + ini_ + " kann nicht geschrieben werden");
        }
        EXPECT_EQ(iniFileName, ini_);
        EXPECT_EQ(s.BaseAddress, 768);
        EXPECT_EQ(s.FSystemFileName, "");
        EXPECT_EQ(s.FBootFileName, "");
        // The refusal must not be hidden by a per-user copy.
        EXPECT_FALSE(fs::exists(dir_ + "config/scanbench/Probe.INI"));
    }
}

// An executable in bin/ with data in share/scanbench/ counts as installed. The bench file is
// looked for at etc/scanbench/<name>.INI under the same prefix, and that path is reported even
// though it is absent.
TEST_F(LoadSettingsTest, InstalledStartWritesNothingAndNamesTheInstalledSamples) {
    fs::create_directories(dir_ + "bin");
    fs::create_directories(dir_ + "share/scanbench");
    WriteFile(dir_ + "share/scanbench/SYSTEM.DAT", "sample");
    WriteFile(dir_ + "share/scanbench/KORVA.ELF", "sample");
    LoadSettings(dir_ + "bin/scanbench", iniFileName_, settings_);

    // No bench file is installed here (etc/scanbench/ is missing): the defaults are in effect and
    // no file is made for them, neither the bench's nor the user's.
    EXPECT_EQ(iniFileName_, dir_ + "etc/scanbench/scanbench.INI");
    EXPECT_EQ(settings_.BaseAddress, 768);
    EXPECT_EQ(settings_.FSystemFileName, dir_ + "share/scanbench/SYSTEM.DAT");
    EXPECT_EQ(settings_.FBootFileName, dir_ + "share/scanbench/KORVA.ELF");
    // Neither a per-user nor a bench file nor a file beside the program is created just to hold
    // defaults.
    EXPECT_FALSE(fs::exists(dir_ + "config"));
    EXPECT_FALSE(fs::exists(dir_ + "etc"));
    EXPECT_FALSE(fs::exists(dir_ + "bin/scanbench.INI"));
    // A value the user sets is read at the next start.
    fs::create_directories(dir_ + "config/scanbench");
    WriteFile(dir_ + "config/scanbench/scanbench.INI", "[MCU]\nBaseAdress=512\n");
    LoadSettings(dir_ + "bin/scanbench", iniFileName_, settings_);
    EXPECT_EQ(settings_.BaseAddress, 512);
}

// The executable's folder cannot be written, so nothing is made there and the samples are still
// named beside the program. KORVA.ELF is named there even though only SYSTEM.DAT exists.
TEST_F(LoadSettingsTest, ReadOnlyCopyTakesItsSamplesBesideAndWritesNothing) {
    const std::string bin = dir_ + "bench";
    fs::create_directories(bin);
    WriteFile(bin + "/SYSTEM.DAT", "sample");
    ReadOnlyFolder readOnly(bin);
    // Some environments cannot produce a read-only folder; ReadOnlyFolder reports why, and the
    // test is skipped.
    if (!readOnly.Failure().empty())
        GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.Failure();
    LoadSettings(bin + "/scanbench", iniFileName_, settings_);
    EXPECT_EQ(iniFileName_, bin + "/scanbench.INI");
    EXPECT_EQ(settings_.FSystemFileName, bin + "/SYSTEM.DAT");
    EXPECT_EQ(settings_.FBootFileName, bin + "/KORVA.ELF");
    EXPECT_FALSE(fs::exists(dir_ + "config"));
}

// XDG_CONFIG_HOME and the executable's folder both point at a regular file, so neither folder can
// exist or be made. Since defaults need no write, loading must still succeed.
TEST_F(LoadSettingsTest, NoFolderThatCanBeWrittenIsNoErrorWhenNothingMustBeWritten) {
    // The executable's folder cannot exist and the per-user one cannot be made (a service account
    // whose home is /nonexistent): the defaults are in effect.
    WriteFile(dir_ + "plain", "not a folder");
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ + "plain").c_str());
    LoadSettings(dir_ + "plain/Probe.exe", iniFileName_, settings_);
    EXPECT_EQ(iniFileName_, dir_ + "plain/Probe.INI");
    EXPECT_EQ(settings_.BaseAddress, 768);
    EXPECT_EQ(settings_.FSystemFileName, dir_ + "plain/SYSTEM.DAT");
    // The file that stands in for both folders is left untouched.
    EXPECT_EQ(ReadFile(dir_ + "plain"), "not a folder");
}

// A folder in place of the bench file or the user's file must raise SettingsReadError, naming the
// path, rather than being taken as absent.
TEST_F(LoadSettingsTest, LayerThatCannotBeReadIsRefusedBeforeAnyWrite) {
    // Taken for missing, an operator's or a user's file would silently give way to the defaults.
    fs::create_directories(dir_ + "bin");
    fs::create_directories(dir_ + "share/scanbench");
    fs::create_directories(dir_ + "etc/scanbench");
    fs::create_directories(dir_ + "config/scanbench");
    const std::string bench = dir_ + "etc/scanbench/scanbench.INI";
    const std::string user = dir_ + "config/scanbench/scanbench.INI";
    for (const std::string& unreadable : {bench, user}) {
        SCOPED_TRACE(unreadable);
        // Both layers are reset on each pass, so only the one under test is unreadable.
        fs::remove_all(bench);
        fs::remove_all(user);
        fs::create_directory(unreadable);
        try {
            LoadSettings(dir_ + "bin/scanbench", iniFileName_, settings_);
            ADD_FAILURE() << "an unreadable file was taken for a missing one";
        } catch (const SettingsReadError& e) {
            EXPECT_EQ(e.what(), "settings file '" + unreadable + "' is not a regular file");
        }
    }
}

// The bench's file and the per-user file, for root and for an ordinary user alike. The operator's
// file sets the base and the system file but lacks the boot file; the user's own file sets another
// system file. Where the bench's file can be written it is the only one and is completed (as in a
// build tree); where it cannot, the user's file wins key by key and neither file is written.
enum class Bench {
    // The five states of the bench file and its folder that the layer table crosses with the
    // presence of a per-user file.
    Absent,
    AbsentUnwritableFolder,
    Present,
    PresentUnwritable,
    PresentModeReadOnly
};

// Readable labels for the traces; a value outside the enumerators gives "".
const char* Name(Bench b) {
    switch (b) {
        case Bench::Absent:
            return "bench file absent";
        case Bench::AbsentUnwritableFolder:
            return "bench file absent, folder unwritable";
        case Bench::Present:
            return "bench file present";
        case Bench::PresentUnwritable:
            return "bench file present, folder unwritable";
        case Bench::PresentModeReadOnly:
            return "bench file 0444 in a folder 0555";
    }
    return "";
}

// Runs every bench state with and without a per-user file, as root and as an ordinary user, and
// checks both the loaded values and both files afterwards.
class SettingsLayersTable : public ::testing::Test {
  protected:
    // The bench sets base 640 and a system file but no boot file; the user sets only a system
    // file.
    static constexpr const char* kBenchText = "[MCU]\nBaseAdress=640\nSystemFileName=bench.dat\n";
    static constexpr const char* kUserText = "[MCU]\nSystemFileName=mine.dat\n";

    // Group and others get read and search access so a child running as the ordinary user can
    // reach the row folders.
    void SetUp() override {
        // The ordinary user must reach the folders of the rows.
        fs::permissions(tmp_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    }

    // That makes 5 bench states times 2 user-file states, 10 rows, each in its own rowN folder so
    // no row sees another's files.
    void RunRows(bool ordinary) {
        int row = 0;
        for (const Bench bench : {Bench::Absent, Bench::AbsentUnwritableFolder, Bench::Present,
                                  Bench::PresentUnwritable, Bench::PresentModeReadOnly}) {
            for (const bool userFile : {false, true}) {
                SCOPED_TRACE(std::string(ordinary ? "ordinary user, " : "root, ") + Name(bench) +
                             (userFile ? ", per-user file present" : ", per-user file absent"));
                RunRow(ordinary, bench, userFile, tmp_.Path() + "/row" + std::to_string(row++));
            }
        }
    }

  private:
    // Files meant for the ordinary user are theirs; root's stay root's.
    static void GiveTo(bool ordinary, const std::string& path) {
        if (ordinary) {
            EXPECT_EQ(::chown(path.c_str(), OrdinaryUid(), OrdinaryGid()), 0) << path;
        }
    }

    void RunRow(bool ordinary, Bench bench, bool userFile, const std::string& row) {
        const std::string folder = row + "/bench";
        const std::string config = row + "/config";
        fs::create_directories(folder);
        fs::create_directories(config + "/scanbench");
        // Mode 0705 lets others search and list the row while only the owner writes.
        fs::permissions(row,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const std::string benchFile = folder + "/scanbench.INI";
        const std::string userPath = config + "/scanbench/scanbench.INI";
        const bool benchPresent = bench != Bench::Absent && bench != Bench::AbsentUnwritableFolder;
        if (benchPresent) WriteFile(benchFile, kBenchText);
        if (userFile) WriteFile(userPath, kUserText);
        // The per-user folders and file belong to whoever runs the load, as they would in a real
        // home.
        GiveTo(ordinary, config);
        GiveTo(ordinary, config + "/scanbench");
        if (userFile) GiveTo(ordinary, userPath);

        // Unwritable: for root a read-only mount (the only thing root cannot write), for an
        // ordinary user root's folder and file at modes 755 and 644 as an operator leaves them,
        // or, when the test itself is that user, the folder and file without write bits.
        std::optional<ReadOnlyFolder> readOnly;
        // These two states need a bench folder the running user cannot write.
        const bool unwritable =
            bench == Bench::AbsentUnwritableFolder || bench == Bench::PresentUnwritable;
        // Writable rows hand the folder and file to the ordinary user when that user runs the
        // load. Unwritable rows run for an ordinary user by root keep root ownership, so mode bits
        // alone stop the writes. The remaining cases take the read-only folder branch.
        if (!unwritable || (ordinary && ::geteuid() == 0)) {
            if (!unwritable) GiveTo(ordinary, folder);
            if (!unwritable && benchPresent) GiveTo(ordinary, benchFile);
        } else {
            // Without root the mount is only a folder without write bits, and the user's own file
            // in it could still be rewritten in place.
            if (::geteuid() != 0 && benchPresent)
                fs::permissions(
                    benchFile,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
            // The read-only folder is held until the end of the row.
            readOnly.emplace(folder);
            if (!readOnly->Failure().empty())
                GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly->Failure();
        }
        // Modes 0444 and 0555 do not stop root. The expectations below still require the file to
        // be left alone and the per-user layer to apply, so the loader must treat these modes as
        // read-only for root too.
        if (bench == Bench::PresentModeReadOnly) {
            fs::permissions(benchFile,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        }

        // Each row points the per-user lookup at its own config folder.
        ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
        const std::string exe = folder + "/scanbench";
        // All results and any exception message are joined into one string. RunAsOrdinaryUser
        // returns it as one value, and one comparison covers the whole outcome.
        const auto load = [&exe] {
            std::string iniFileName;
            ConnectionSettings s;
            std::string error;
            try {
                LoadSettings(exe, iniFileName, s);
            } catch (const std::exception& e) {
                error = e.what();
            }
            return std::to_string(s.BaseAddress) + "|" + s.FSystemFileName + "|" + s.FBootFileName +
                   "|" + iniFileName + "|" + error;
        };
        const std::string got = ordinary ? RunAsOrdinaryUser(load) : load();

        // These are the states where the bench file cannot be written: absent in an unwritable
        // folder, present but unwritable, and mode read-only.
        const bool layered = bench != Bench::Absent && bench != Bench::Present;
        const std::string system = folder + "/SYSTEM.DAT", boot = folder + "/KORVA.ELF";
        // Worked rows: Present with a user file gives "640|bench.dat", because a writable bench
        // file is the only one. PresentUnwritable with a user file gives "640|mine.dat".
        // AbsentUnwritableFolder with a user file gives "768|mine.dat". The boot file is always
        // KORVA.ELF beside the executable, and no error is expected.
        std::string mySystem = benchPresent ? "bench.dat" : system;
        if (layered && userFile) mySystem = "mine.dat";
        EXPECT_EQ(got, std::to_string(benchPresent ? 640 : 768) + "|" + mySystem + "|" + boot +
                           "|" + benchFile + "|");

        const std::string defaults =
            "[MCU]\nBaseAdress=768\nSystemFileName=" + system + "\nBootFileName=" + boot + "\n";
        std::string benchAfter, userAfter = userFile ? kUserText : "";
        // Only writable bench folders are written: Absent creates the full defaults and Present
        // gets the boot line appended. The per-user file is never written in any row.
        switch (bench) {
            case Bench::Absent:
                benchAfter = defaults;
                break;
            case Bench::Present:
                benchAfter = kBenchText + ("BootFileName=" + boot + "\n");
                break;
            case Bench::AbsentUnwritableFolder:
                break;
            case Bench::PresentUnwritable:
            case Bench::PresentModeReadOnly:
                benchAfter = kBenchText;
                break;
        }
        EXPECT_EQ(fs::exists(benchFile) ? ReadFile(benchFile) : "", benchAfter) << "bench file";
        EXPECT_EQ(fs::exists(userPath) ? ReadFile(userPath) : "", userAfter) << "per-user file";
        // Gives the owner write access back so the row's entries can be deleted at cleanup.
        if (bench == Bench::PresentModeReadOnly)
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    }

    TempDir tmp_{"tst_settingslayers"};
};

// Ownership changes and read-only mounts need root, so this half runs only with effective uid 0.
TEST_F(SettingsLayersTable, Root) {
    if (::geteuid() != 0) GTEST_SKIP() << "the rows as root need root; they run on CI";
    RunRows(false);
}

// When not run as root, the test process itself is the ordinary user.
TEST_F(SettingsLayersTable, OrdinaryUser) {
    // As root the rows run in a child process with the ids of nobody.
    RunRows(true);
}

// An installed bench over time: what the operator writes to the bench's file reaches every user
// at their next start unless that user set the value; no start writes a file, not even root's.
struct Step {
    // Operator and UserSets rewrite a file; the two run kinds load the settings and compare the
    // result with text.
    enum Kind { Operator, UserSets, RunAsUser, RunAsRoot } kind;
    const char* text;  // the file's new text (Operator: nullptr removes it); for a run the
                       // expected "BaseAdress|SystemFileName" ("@" is the installed data folder)
};

// The name becomes the parameterised test's suffix.
struct OverTimeRow {
    const char* name;
    std::vector<Step> steps;
};

class SettingsOverTime : public ::testing::TestWithParam<OverTimeRow> {
  protected:
    void SetUp() override {
        root_ = tmp_.Path();
        fs::permissions(root_,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root_ + "/usr/bin");
        fs::create_directories(root_ + "/usr/share/scanbench");
        fs::create_directories(root_ + "/etc/scanbench");
        WriteFile(root_ + "/usr/share/scanbench/SYSTEM.DAT", "sample");
        fs::create_directories(root_ + "/home/config");
        // As root, the config folder is handed to the ordinary user so that user's loads can read
        // it.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown((root_ + "/home/config").c_str(), OrdinaryUid(), OrdinaryGid()), 0);
        }
    }

    TempDir tmp_{"tst_settingsovertime"};
    std::string root_;
};

TEST_P(SettingsOverTime, OperatorsChangesReachUsersWhoSetNothing) {
    const std::string bench = root_ + "/etc/scanbench/scanbench.INI";
    const std::string userFolder = root_ + "/home/config/scanbench";
    const std::string user = userFolder + "/scanbench.INI";
    const std::string exe = root_ + "/usr/bin/scanbench";
    ScopedEnv xdg("XDG_CONFIG_HOME", (root_ + "/home/config").c_str());
    std::optional<std::string> benchText, userText;
    int n = 0;
    // Steps run in order. File steps update benchText and userText, the contents expected on disk
    // from then on, and continue; run steps fall through to the load.
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        switch (step.kind) {
            case Step::Operator:
                // A null text removes the bench file. The file is always deleted first so the new
                // text replaces the old completely.
                benchText = step.text ? std::optional<std::string>(step.text) : std::nullopt;
                fs::remove(bench);
                if (benchText) WriteFile(bench, *benchText);
                continue;
            case Step::UserSets:
                userText = step.text;
                fs::create_directories(userFolder);
                WriteFile(user, *userText);
                // The user's files must belong to the ordinary user, just as a real user's own
                // settings would.
                if (::geteuid() == 0) {
                    ASSERT_EQ(::chown(userFolder.c_str(), OrdinaryUid(), OrdinaryGid()), 0);
                    ASSERT_EQ(::chown(user.c_str(), OrdinaryUid(), OrdinaryGid()), 0);
                }
                continue;
            case Step::RunAsUser:
            case Step::RunAsRoot:
                break;
        }
        // GTEST_SKIP leaves the whole test, so the steps after the first root run are skipped as
        // well.
        if (step.kind == Step::RunAsRoot && ::geteuid() != 0)
            GTEST_SKIP() << "the steps as root need root; they run on CI";
        const auto load = [&exe] {
            std::string iniFileName;
            ConnectionSettings s;
            try {
                LoadSettings(exe, iniFileName, s);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            return std::to_string(s.BaseAddress) + "|" + s.FSystemFileName;
        };
        const std::string got = step.kind == Step::RunAsUser ? RunAsOrdinaryUser(load) : load();
        // Only the first '@' is expanded; every expected value in the rows holds at most one.
        std::string want = step.text;
        if (const std::size_t at = want.find('@'); at != std::string::npos)
            want.replace(at, 1, root_ + "/usr/share/scanbench/");
        EXPECT_EQ(got, want);
        // Nothing was written on anyone's behalf.
        EXPECT_EQ(fs::exists(bench) ? std::optional<std::string>(ReadFile(bench)) : std::nullopt,
                  benchText);
        EXPECT_EQ(fs::exists(user) ? std::optional<std::string>(ReadFile(user)) : std::nullopt,
                  userText);
        EXPECT_EQ(fs::exists(userFolder), userText.has_value());
    }
}

// Third row: the user's 512 beats both 640 and later 830, while SystemFileName follows the bench
// once it sets bench.dat. Fourth row: a root run fills in nothing missing from the bench file.
// Fifth row: "port 3" loads as 768 and is not rewritten.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsOverTime,
    ::testing::Values(
        OverTimeRow{"bench_lacked_the_base_at_the_first_run",
                    {{Step::Operator, "[MCU]\nSystemFileName=bench.dat\n"},
                     {Step::RunAsUser, "768|bench.dat"},
                     {Step::Operator, "[MCU]\nSystemFileName=bench.dat\nBaseAdress=830\n"},
                     {Step::RunAsUser, "830|bench.dat"}}},
        OverTimeRow{"bench_file_missing_at_the_first_run",
                    {{Step::Operator, nullptr},
                     {Step::RunAsUser, "768|@SYSTEM.DAT"},
                     {Step::Operator, "[MCU]\nBaseAdress=830\n"},
                     {Step::RunAsUser, "830|@SYSTEM.DAT"},
                     {Step::Operator, nullptr},
                     {Step::RunAsUser, "768|@SYSTEM.DAT"}}},
        OverTimeRow{"users_own_value_stays_and_the_rest_follows_the_bench",
                    {{Step::Operator, "[MCU]\nBaseAdress=640\n"},
                     {Step::UserSets, "[MCU]\nBaseAdress=512\n"},
                     {Step::RunAsUser, "512|@SYSTEM.DAT"},
                     {Step::Operator, "[MCU]\nBaseAdress=830\nSystemFileName=bench.dat\n"},
                     {Step::RunAsUser, "512|bench.dat"}}},
        OverTimeRow{"root_rewrites_no_conffile",
                    {{Step::Operator, "; the bench of room 3\n[MCU]\nSystemFileName=b.dat\n"},
                     {Step::RunAsRoot, "768|b.dat"},
                     {Step::Operator, "; the bench of room 3\n[MCU]\nBaseAdress=830\n"},
                     {Step::RunAsRoot, "830|@SYSTEM.DAT"},
                     {Step::RunAsUser, "830|@SYSTEM.DAT"}}},
        OverTimeRow{"a_value_that_is_no_number_is_the_default_and_stays",
                    {{Step::Operator, "[MCU]\nBaseAdress=port 3\n"},
                     {Step::RunAsUser, "768|@SYSTEM.DAT"},
                     {Step::RunAsRoot, "768|@SYSTEM.DAT"}}}),
    [](const ::testing::TestParamInfo<OverTimeRow>& info) { return info.param.name; });

// Each key gets a comment line naming its source. The user layer is "your own file", with a note
// when the flag is set; the bench layer is "from" its path; an empty source is the built-in
// default. Only the user entry gets the delete-it note, though the default entry's flag is set
// too.
TEST(EffectiveSettingsText, NamesEachValuesFileAndMarksAUsersCopyOfADefault) {
    const std::vector<EffectiveSetting> settings = {
        {"MCU",
         "BaseAdress",
         "768",
         {SettingSource::Layer::User, "/h/.config/scanbench/s.INI"},
         true},
        {"MCU", "SystemFileName", "b.dat", {SettingSource::Layer::Bench, "/etc/s.INI"}, false},
        {"MCU", "BootFileName", "/usr/share/scanbench/KORVA.ELF", {}, true},
    };
    EXPECT_EQ(EffectiveSettingsText(settings),
              "[MCU]\n"
              "; from your own file /h/.config/scanbench/s.INI (the built-in default: delete it "
              "there to follow the bench)\n"
              "BaseAdress=768\n"
              "; from /etc/s.INI\n"
              "SystemFileName=b.dat\n"
              "; built-in default\n"
              "BootFileName=/usr/share/scanbench/KORVA.ELF\n");
}

// What EffectiveSettings shows must match what LoadSettings then loads. Base 830 comes from the
// bench file, the system file is the default, and the user's BootFileName "mine" beats the bench's
// "k".
TEST_F(LoadSettingsTest, EffectiveSettingsAreThoseTheNextStartTakesAndWriteNothing) {
    fs::create_directories(dir_ + "bin");
    fs::create_directories(dir_ + "share/scanbench");
    fs::create_directories(dir_ + "etc/scanbench");
    fs::create_directories(dir_ + "config/scanbench");
    WriteFile(dir_ + "etc/scanbench/scanbench.INI", "[MCU]\nBaseAdress=830\nBootFileName=k\n");
    WriteFile(dir_ + "config/scanbench/scanbench.INI", "[MCU]\nBootFileName=mine\n");
    const std::string exe = dir_ + "bin/scanbench";
    const std::vector<EffectiveSetting> shown =
        EffectiveSettings(dir_ + "etc/scanbench/scanbench.INI", exe);
    LoadSettings(exe, iniFileName_, settings_);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].value, std::to_string(settings_.BaseAddress));
    EXPECT_EQ(shown[0].source.file, dir_ + "etc/scanbench/scanbench.INI");
    EXPECT_EQ(shown[1].value, settings_.FSystemFileName);
    EXPECT_EQ(shown[1].source.layer, SettingSource::Layer::Default);
    EXPECT_EQ(shown[2].value, "mine");
    EXPECT_EQ(shown[2].source.file, dir_ + "config/scanbench/scanbench.INI");

    // In a build tree the file beside the program is the only one, and showing it writes nothing.
    const std::vector<EffectiveSetting> own = EffectiveSettings(ini_, exe_);
    EXPECT_EQ(own[0].source.layer, SettingSource::Layer::Default);
    EXPECT_FALSE(fs::exists(ini_));
    // Its file unreadable would refuse the start: never shown as defaults.
    fs::create_directory(ini_);
    EXPECT_THROW(EffectiveSettings(ini_, exe_), SettingsReadError);
}

// ChangeSetting rewrites one key in place, keeping the spacing around '=' and the CRLF endings.
// "$340" is stored as 832, and a missing key is appended in the file's own line style.
TEST_F(LoadSettingsTest, ChangingASettingOnPurposeKeepsTheOperatorsLinesAndReachesTheNextStart) {
    fs::create_directories(dir_ + "bin");
    fs::create_directories(dir_ + "share/scanbench");
    fs::create_directories(dir_ + "etc/scanbench");
    const std::string bench = dir_ + "etc/scanbench/scanbench.INI";
    WriteFile(bench, "; room 3\r\n[MCU]\r\nBaseAdress = 768\r\nSystemFileName=s.dat\r\n");
    ChangeSetting(bench, "BaseAdress", "$340");
    ChangeSetting(bench, "BootFileName", "k.elf");
    EXPECT_EQ(
        ReadFile(bench),
        "; room 3\r\n[MCU]\r\nBaseAdress = 832\r\nSystemFileName=s.dat\r\nBootFileName=k.elf\r\n");
    LoadSettings(dir_ + "bin/scanbench", iniFileName_, settings_);
    EXPECT_EQ(settings_.BaseAddress, 832);
    EXPECT_EQ(settings_.FBootFileName, "k.elf");

    // A refusal carries the system's reason.
    try {
        ChangeSetting(dir_ + "missing/scanbench.INI", "BaseAdress", "1");
        ADD_FAILURE() << "a file in a missing folder was written";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.Reason(), "No such file or directory");
    }
}

}  // namespace
