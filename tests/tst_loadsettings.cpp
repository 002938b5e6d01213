#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/inifile.h"
#include "startup/loadsettings.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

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
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(SettingsPathFor(c.exe), c.ini);
        EXPECT_EQ(ExecutableFolder(c.exe), c.folder);
    }
}

class LoadSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.Path() + "/";
        exe_ = dir_ + "Probe.exe";
        ini_ = dir_ + "Probe.INI";
        // Per-user settings go to the test's folder, never to the real user's.
        userConfig_.emplace("XDG_CONFIG_HOME", (dir_ + "config").c_str());
    }

    // "@" stands for the executable's folder.
    std::string Here(std::string text) const {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
            text.replace(at, 1, dir_);
            at += dir_.size();
        }
        return text;
    }

    TempDir tmp_{"tst_loadsettings"};
    std::string dir_, exe_, ini_;
    std::optional<ScopedEnv> userConfig_;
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
        WriteFile(ini_, Here(c.before));
        ConnectionSettings s;
        LoadSettings(exe_, iniFileName_, s);
        EXPECT_EQ(s.BaseAddress, c.base);
        EXPECT_EQ(s.FSystemFileName, Here(c.system));
        EXPECT_EQ(s.FBootFileName, Here(c.boot));
        EXPECT_EQ(ReadFile(ini_), Here(c.after));
    }
}

TEST_F(LoadSettingsTest, NameWithoutExtensionGetsIniAppended) {
    LoadSettings(dir_ + "scanbench", iniFileName_, settings_);
    EXPECT_EQ(iniFileName_, dir_ + "scanbench.INI");
    EXPECT_EQ(IniFile(iniFileName_).ReadInteger("MCU", "BaseAdress", 0), 768);
}

TEST_F(LoadSettingsTest, RefusedWriteEndsAtThatStepKeepingWhatWasSetBefore) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // the settings file, written read-only
        bool pathIsFolder;
        int32_t base;
        const char* system;  // what was set before the refused write
    };
    const Case cases[] = {
        {"settings path is a folder: the first write refuses", std::nullopt, true, 768, ""},
        {"read-only file with a hexadecimal base: the first write refuses",
         "[MCU]\nBaseAdress=0x10\n", false, 16, ""},
        {"read-only file that holds only the base: the second write refuses",
         "[MCU]\nBaseAdress=768\n", false, 768, "@SYSTEM.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ini_);
        if (c.pathIsFolder) fs::create_directory(ini_);
        if (c.file) {
            WriteFile(ini_, *c.file);
            fs::permissions(ini_, fs::perms::owner_read);
        }
        ConnectionSettings s;
        std::string iniFileName;
        try {
            LoadSettings(exe_, iniFileName, s);
            ADD_FAILURE() << "no write was refused";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(e.what(), "nach " + ini_ + " kann nicht geschrieben werden");
        }
        EXPECT_EQ(iniFileName, ini_);
        EXPECT_EQ(s.BaseAddress, c.base);
        EXPECT_EQ(s.FSystemFileName, Here(c.system));
        EXPECT_EQ(s.FBootFileName, "");
        if (c.file) {
            EXPECT_EQ(ReadFile(ini_), *c.file);
        }
    }
}

TEST_F(LoadSettingsTest, InstalledFirstStartWritesThePerUserFileNamingTheInstalledSamples) {
    fs::create_directories(dir_ + "bin");
    fs::create_directories(dir_ + "share/scanbench");
    WriteFile(dir_ + "share/scanbench/SYSTEM.DAT", "sample");
    WriteFile(dir_ + "share/scanbench/KORVA.ELF", "sample");
    LoadSettings(dir_ + "bin/scanbench", iniFileName_, settings_);

    const std::string user = dir_ + "config/scanbench/scanbench.INI";
    EXPECT_EQ(iniFileName_, user);
    EXPECT_EQ(ReadFile(user),
              Here("[MCU]\nBaseAdress=768\nSystemFileName=@share/scanbench/SYSTEM.DAT\n"
                   "BootFileName=@share/scanbench/KORVA.ELF\n"));
    EXPECT_FALSE(fs::exists(dir_ + "bin/scanbench.INI"));
    // The next start reads the same file.
    WriteFile(user, "[MCU]\nBaseAdress=512\n");
    LoadSettings(dir_ + "bin/scanbench", iniFileName_, settings_);
    EXPECT_EQ(settings_.BaseAddress, 512);
}

TEST_F(LoadSettingsTest, ReadOnlyCopyKeepsItsSettingsPerUserAndItsSamplesBeside) {
    const std::string bin = dir_ + "bench";
    fs::create_directories(bin);
    WriteFile(bin + "/SYSTEM.DAT", "sample");
    ReadOnlyFolder readOnly(bin);
    if (!readOnly.Failure().empty())
        GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.Failure();
    LoadSettings(bin + "/scanbench", iniFileName_, settings_);
    EXPECT_EQ(iniFileName_, dir_ + "config/scanbench/scanbench.INI");
    EXPECT_EQ(settings_.FSystemFileName, bin + "/SYSTEM.DAT");
    EXPECT_EQ(settings_.FBootFileName, bin + "/KORVA.ELF");
    EXPECT_EQ(IniFile(iniFileName_).ReadString("MCU", "SystemFileName", ""), bin + "/SYSTEM.DAT");
}

TEST_F(LoadSettingsTest, NeitherFolderWritableRefusesTheFirstWrite) {
    // The executable's folder cannot exist, and the per-user one cannot be made.
    WriteFile(dir_ + "plain", "not a folder");
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ + "plain").c_str());
    try {
        LoadSettings(dir_ + "plain/Probe.exe", iniFileName_, settings_);
        ADD_FAILURE() << "no write was refused";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.what(),
                  "nach " + dir_ + "plain/scanbench/Probe.INI kann nicht geschrieben werden");
    }
    EXPECT_EQ(iniFileName_, dir_ + "plain/scanbench/Probe.INI");
    EXPECT_EQ(settings_.BaseAddress, 768);
    EXPECT_EQ(settings_.FSystemFileName, "");
}

}  // namespace
