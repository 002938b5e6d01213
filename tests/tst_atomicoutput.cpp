// Outputs written beside their name and renamed when complete: what the folder holds before,
// after a commit, after a failure or a signal, and through a symbolic link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "platform/atomicoutput.h"
#include "tests/support/smalltmpfs.h"
#include "tests/support/testfiles.h"

namespace {

// Gathers the bare entry names of one folder into a set, so a test can compare a folder's whole
// contents at once and any leftover temporary shows up as an extra name.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Writes straight to the descriptor the output exposes and counts only a full write as success, so
// a short write and a -1 both give false; the full-disk and /dev/full tests rely on that.
bool Put(AtomicOutput& out, const std::string& text) {
    return ::write(out.Fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

TEST(AtomicOutput, TheNameHoldsTheOldFileUntilTheCommitThenTheNewOneWithItsMode) {
    TempDir dir;
    const std::string path = dir.Write("out.csv", "old");
    ::chmod(path.c_str(), 0640);
    // The mode is set before Open so the check at the end shows the committed file keeping the old
    // file's 0640 instead of taking some default mode.
    AtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.Open(path, error)) << error;
    ASSERT_TRUE(Put(out, "new"));
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Names(dir.Path()).size(), 2u);  // the temporary beside it
    ASSERT_TRUE(out.Commit(error)) << error;
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.csv"});
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicOutput, AbandonedOrDestroyedUncommittedLeavesNothingAndTheOldFileAlone) {
    TempDir dir;
    dir.Write("kept.csv", "old");
    {
        AtomicOutput out;
        std::string error;
        ASSERT_TRUE(out.Open(dir.At("kept.csv"), error));
        Put(out, "half");
        // The two outputs end two ways: other is abandoned explicitly while out is only destroyed
        // at the closing brace, and neither may leave its temporary or create new.csv.
        AtomicOutput other;
        ASSERT_TRUE(other.Open(dir.At("new.csv"), error));
        other.Abandon();
    }
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"kept.csv"});
    EXPECT_EQ(ReadFile(dir.At("kept.csv")), "old");
}

TEST(AtomicOutput, ALinkKeepsPointingAtTheReplacedFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.At("data").c_str(), 0755), 0);
    dir.Write("data/real.csv", "old");
    // The link's target is relative, so it is resolved from the link's own folder.
    std::filesystem::create_symlink("data/real.csv", dir.At("link.csv"));
    AtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.Open(dir.At("link.csv"), error));
    Put(out, "new");
    ASSERT_TRUE(out.Commit(error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.At("link.csv")));
    EXPECT_EQ(ReadFile(dir.At("data/real.csv")), "new");
    // Neither folder holds a leftover, and the link is still a link, so the commit replaced the
    // file the link names and not the link itself.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"data", "link.csv"}));
    EXPECT_EQ(Names(dir.At("data")), std::set<std::string>{"real.csv"});
}

TEST(AtomicOutput, ADeviceIsWrittenInPlaceAndItsErrorsAreReal) {
    AtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.Open("/dev/full", error)) << error;
    // For a device no temporary is made; the write to /dev/full fails as a real write would, yet
    // Commit still returns true and the device stays a character file.
    EXPECT_TRUE(out.Direct());
    EXPECT_FALSE(Put(out, "x"));
    EXPECT_TRUE(out.Commit(error)) << error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(AtomicOutput, NamesThatCannotBeWrittenAreRefusedWithTheReason) {
    TempDir dir;
    for (const auto& [path, why] :
         {std::pair<std::string, std::string>{dir.At("none/out.csv"), "No such file"},
          {dir.Path(), "Is a directory"}}) {
        AtomicOutput out;
        std::string error;
        EXPECT_FALSE(out.Open(path, error));
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the path, a colon and the system's reason.
        EXPECT_EQ(error.rfind(path + ": " + why, 0), 0u) << error;
    }
}

TEST(AtomicOutput, AFullDiskFailsTheWriteAndLeavesNothing) {
    TempDir dir;
    // A 16 KiB tmpfs is mounted over the test folder; where mounting is not allowed the test is
    // skipped.
    SmallTmpfs disk(dir.Path(), "16k");
    if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
    AtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.Open(dir.At("big.csv"), error)) << error;
    const std::string block(4096, 'x');
    bool written = true;
    // Up to 64 KiB in 4 KiB blocks, more than the mount holds, stopping at the first write that
    // fails.
    for (int i = 0; i < 16 && written; ++i) written = Put(out, block);
    EXPECT_FALSE(written);
    out.Abandon();
    EXPECT_TRUE(Names(dir.Path()).empty());
    // The same in one call, over an earlier file that stays as it was.
    const std::string kept = dir.Write("kept.png", "old");
    // 64 KiB cannot fit, so the whole-file write fails and names the file and the system's reason.
    EXPECT_FALSE(WriteWholeFile(kept, std::string(64 * 1024, 'x'), error));
    EXPECT_NE(error.find("kept.png: No space left on device"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(kept), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"kept.png"});
    // After the failure the space is free again, so a small write to the same name succeeds.
    EXPECT_TRUE(WriteWholeFile(kept, "new", error)) << error;
    EXPECT_EQ(ReadFile(kept), "new");
}

// A signal ending the writer removes its temporary; the process still ends by that signal.
TEST(AtomicOutput, SigtermOrSigintWhileWritingLeavesNothing) {
    for (const int sig : {SIGTERM, SIGINT}) {
        TempDir dir;
        const pid_t child = ::fork();
        if (child == 0) {
            AtomicOutput out;
            std::string error;
            // Distinct exit codes tell a failed Open apart from a child that outlived its signal;
            // only death by the signal itself passes the check below.
            if (!out.Open(dir.At("out.h5"), error)) ::_exit(3);
            Put(out, "partial");
            ::raise(sig);
            ::_exit(4);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(Names(dir.Path()).empty());
    }
}

TEST(IsSameFile, OneFileWhateverTheNameLeadingToIt) {
    TempDir dir;
    const std::string file = dir.Write("Data.Txt", "x");
    dir.Write("other.Txt", "x");
    ASSERT_EQ(::link(file.c_str(), dir.At("hard").c_str()), 0);
    std::filesystem::create_symlink(file, dir.At("soft"));
    const struct {
        std::string other;
        bool same;
    } cases[] = {{file, true},
                 {dir.At("hard"), true},
                 {dir.At("soft"), true},
                 {dir.Path() + "/./Data.Txt", true},
                 {dir.At("other.Txt"), false},
                 {dir.At("missing"), false}};
    for (const auto& c : cases) EXPECT_EQ(IsSameFile(file, c.other), c.same) << c.other;
}

}  // namespace
