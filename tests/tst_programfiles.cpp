#include <gtest/gtest.h>

#include <filesystem>

#include "startup/programfiles.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

TEST(InstalledDataFolder, IsShareScanbenchBesideTheBinFolder) {
    EXPECT_EQ(InstalledDataFolder("/usr/bin/scanbench"), "/usr/share/scanbench/");
    EXPECT_EQ(InstalledDataFolder("/opt/bench/bin/scanrec"), "/opt/bench/share/scanbench/");
    EXPECT_EQ(InstalledDataFolder("/scanbench"), "/share/scanbench/");
}

// A prefix laid out as installed (bin/, share/scanbench/) or as a build tree (one folder).
class SampleFileTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir_.At("bin")); }
    std::string Exe() const { return dir_.At("bin/scanbench"); }
    std::string Installed(const std::string& name) const {
        fs::create_directories(dir_.At("share/scanbench"));
        return dir_.Write("share/scanbench/" + name, "sample");
    }
    std::string Beside(const std::string& name) const { return dir_.Write("bin/" + name, "x"); }

    TempDir dir_;
};

TEST_F(SampleFileTest, BesideTheExecutableFirstThenTheInstalledFolder) {
    // Build tree: the sample beside the executable.
    EXPECT_EQ(SampleFileFor(Exe(), "SYSTEM.DAT"), Beside("SYSTEM.DAT"));
    // Installed: only the data folder has it; the path names it without "..".
    const std::string boot = Installed("KORVA.ELF");
    EXPECT_EQ(SampleFileFor(Exe(), "KORVA.ELF"), boot);
    EXPECT_EQ(boot.find(".."), std::string::npos);
    // A file beside the executable wins over the installed one.
    Installed("SYSTEM.DAT");
    EXPECT_EQ(SampleFileFor(Exe(), "SYSTEM.DAT"), dir_.At("bin/SYSTEM.DAT"));
    // Nowhere: beside the executable, where the board's error then names it.
    EXPECT_EQ(SampleFileFor(Exe(), "OTHER.DAT"), dir_.At("bin/OTHER.DAT"));
    // A folder of that name is no sample file.
    fs::create_directories(dir_.At("bin/FOLDER.DAT"));
    Installed("FOLDER.DAT");
    EXPECT_EQ(SampleFileFor(Exe(), "FOLDER.DAT"), dir_.At("share/scanbench/FOLDER.DAT"));
}

TEST(UserSettingsFolder, XdgConfigHomeWhenAbsoluteElseHomeConfig) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/cfg", "/home/op", "/cfg/scanbench/"},
        {"/cfg/", "/home/op", "/cfg/scanbench/"},
        {nullptr, "/home/op", "/home/op/.config/scanbench/"},
        {"", "/home/op", "/home/op/.config/scanbench/"},
        {"relative/cfg", "/home/op", "/home/op/.config/scanbench/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserSettingsFolder(), c.folder);
    }
    // Without HOME the user database names the home folder.
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const std::string folder = UserSettingsFolder();
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.find("/.config/scanbench/"), std::string::npos) << folder;
}

TEST(InstalledSettingsFolder, EtcBesideUsrElseThePrefixsOwn) {
    EXPECT_EQ(InstalledSettingsFolder("/usr/bin/scanbench"), "/etc/scanbench/");
    EXPECT_EQ(InstalledSettingsFolder("/tmp/root/usr/bin/scanrec"), "/tmp/root/etc/scanbench/");
    EXPECT_EQ(InstalledSettingsFolder("/usr/local/bin/scanbench"), "/usr/local/etc/scanbench/");
    EXPECT_EQ(InstalledSettingsFolder("/opt/bench/bin/scanbench"), "/opt/bench/etc/scanbench/");
    EXPECT_EQ(InstalledSettingsFolder("/bin/scanbench"), "/etc/scanbench/");
}

class SettingsFileTest : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(SettingsFileTest, BesideTheExecutableWhateverItsFolder) {
    EXPECT_EQ(SettingsFileFor(dir_.At("scanbench")), dir_.At("scanbench.INI"));
    EXPECT_EQ(SettingsFileFor(dir_.At("Probe.exe")), dir_.At("Probe.INI"));
    // Whether it can be written decides only which file takes the writes (SettingsLayers).
    const std::string bin = dir_.At("bin");
    fs::create_directories(bin);
    ReadOnlyFolder readOnly(bin);
    if (!readOnly.Failure().empty())
        GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.Failure();
    EXPECT_EQ(SettingsFileFor(bin + "/scanbench"), bin + "/scanbench.INI");
    EXPECT_EQ(SettingsFileFor(dir_.At("missing/scanbench")), dir_.At("missing/scanbench.INI"));
}

TEST_F(SettingsFileTest, AnInstalledProgramsIsInItsPrefixsEtc) {
    fs::create_directories(dir_.At("usr/bin"));
    fs::create_directories(dir_.At("usr/share/scanbench"));
    EXPECT_EQ(SettingsFileFor(dir_.At("usr/bin/scanbench")),
              dir_.At("etc/scanbench/scanbench.INI"));
    // The data folder of another program beside it does not count.
    fs::remove(dir_.At("usr/share/scanbench"));
    fs::create_directories(dir_.At("usr/share/other"));
    EXPECT_EQ(SettingsFileFor(dir_.At("usr/bin/scanbench")), dir_.At("usr/bin/scanbench.INI"));
}

}  // namespace
