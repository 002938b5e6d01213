// A real full disk: a tmpfs of a few pages mounted on a folder for the fixture's lifetime (the
// tests run as root). ok() is false where mounting is not allowed; the test then skips.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <string>

class SmallTmpfs {
  public:
    SmallTmpfs(const std::string& folder, const std::string& size)
        : folder_(folder),
          ok_(::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {}
    ~SmallTmpfs() {
        if (ok_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool ok() const { return ok_; }

  private:
    std::string folder_;
    bool ok_;
};
