// A folder nobody may write, root included. Root ignores permission bits, so for root the folder
// becomes a read-only bind mount of itself, inside a mount namespace of this test process alone;
// for any other user removing the write bits is enough.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            fs::permissions(
                path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            chmodded_ = true;
            return;
        }
        if (!PrivateMounts()) return;
        if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            Fail("bind mount");
            return;
        }
        mounted_ = true;
        const unsigned long readOnly = MS_BIND | MS_REMOUNT | MS_RDONLY;
        if (::mount(nullptr, path_.c_str(), nullptr, readOnly, nullptr) != 0)
            Fail("read-only remount");
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (chmodded_)
            std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only; else why it could not be made so.
    const std::string& Failure() const { return failure_; }

  private:
    bool PrivateMounts() {
        static bool done = false;
        if (done) return true;
        if (::unshare(CLONE_NEWNS) != 0) {
            Fail("a mount namespace of its own (needs CAP_SYS_ADMIN)");
            return false;
        }
        // Nothing mounted here may reach the machine's own mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            Fail("private mount propagation");
            return false;
        }
        return done = true;
    }
    void Fail(const char* what) { failure_ = std::string(what) + ": " + std::strerror(errno); }

    std::string path_;
    std::string failure_;
    bool mounted_ = false;
    bool chmodded_ = false;
};
