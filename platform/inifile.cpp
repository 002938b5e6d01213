#include "platform/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/initext.h"

IniWriteError::IniWriteError(const std::string& path, int error)
    : std::runtime_error("nach " + path + " kann nicht geschrieben werden"),
      reason_(error != 0 ? std::strerror(error) : "the file cannot be replaced") {}

namespace {

// Links followed before a settings path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

enum class Load { Ok, Missing, Failed };

// Only regular files are settings files: a FIFO or a device is never read (a FIFO would block,
// /dev/zero would never end) and never replaced.
Load LoadFile(const std::string& path, std::string& content, struct stat* info = nullptr) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::Missing : Load::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Load::Failed;
    }
    if (info) *info = st;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            content.clear();
            return Load::Failed;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return Load::Ok;
}

mode_t CurrentUmask() {
    // Read, not set: umask() can only be queried by changing it, which races with other threads.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole text from the file's start, whatever the file offset: a fresh file and a rewrite in
// place alike.
bool WriteFromStart(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// For a file that may be written in a folder that may not: the new text over the old, cut to its
// length, then to the disk. Not atomic; a write that fails part-way puts the old text back,
// whose bytes the file held a moment ago.
bool RewriteInPlace(const std::string& target, const std::string& text, const std::string& old) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto size = [](const std::string& t) { return static_cast<off_t>(t.size()); };
    bool ok = WriteFromStart(fd, text) && ::ftruncate(fd, size(text)) == 0 && ::fsync(fd) == 0;
    if (!ok && WriteFromStart(fd, old) && ::ftruncate(fd, size(old)) == 0) ::fsync(fd);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

// The new text goes to a temporary file in the same folder, reaches the disk, and then replaces
// the old file in one rename: a crash or a full disk leaves the old file or the new one, never a
// truncated one. Permissions are judged by the mode bits as well, so a file or folder that no
// one may write refuses even for root, who could otherwise rename over it. A file that may be
// written in a folder that takes no new file is rewritten in place instead.
bool Replace(const std::string& target, const std::string& text, const struct stat* old,
             const std::string& oldText) {
    if (old) {
        if ((old->st_mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    const std::string folder = FolderOf(target);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return false;
    if (!S_ISDIR(dir.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if ((dir.st_mode & 0222) == 0) {
        errno = EACCES;
        return old && RewriteInPlace(target, text, oldText);
    }

    std::string temp = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // An immutable folder or one under another's rules: the file itself may still be written.
        const bool folderRefused = errno == EACCES || errno == EPERM || errno == EROFS;
        return old && folderRefused && RewriteInPlace(target, text, oldText);
    }
    if (old && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        // Only root may give the file back to another owner; otherwise the writer owns it now.
    }
    const mode_t mode = old ? (old->st_mode & 07777) : (0666 & ~CurrentUmask());
    bool ok = ::fchmod(fd, mode) == 0 && WriteFromStart(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The rename is done; syncing the folder only makes it survive a power cut sooner.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// The file a path finally names after its links, which may not exist yet; none for a loop or a
// link that cannot be read. A relative link counts from the folder the link lies in.
std::optional<std::string> LinkTarget(std::string path) {
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string to(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return std::nullopt;
        to.resize(static_cast<std::size_t>(n));
        path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
    }
    return std::nullopt;
}

}  // namespace

namespace {

std::optional<std::string> StoredValue(const std::string& path, std::string_view section,
                                       std::string_view key) {
    std::string text;
    if (LoadFile(path, text) != Load::Ok) return std::nullopt;
    return IniText(std::move(text)).Value(section, key);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::Access IniFile::Probe() const {
    const std::optional<std::string> target = LinkTarget(path_);
    if (!target) return Access::Unusable;
    std::string text;
    struct stat info {};
    const Load load = LoadFile(*target, text, &info);
    if (load == Load::Failed) return Access::Unusable;
    if (load == Load::Ok) {
        if ((info.st_mode & 0222) == 0) return Access::ReadOnly;
        const int fd = ::open(target->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return Access::ReadOnly;
        ::close(fd);
        return Access::Writable;
    }
    const std::string folder = FolderOf(*target);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || (dir.st_mode & 0222) == 0)
        return Access::ReadOnly;
    std::string temp = *target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Access::ReadOnly;
    ::close(fd);
    ::unlink(temp.c_str());
    return Access::Writable;
}

std::optional<std::string> IniFile::Value(const std::string& section,
                                          const std::string& key) const {
    return StoredValue(path_, section, key);
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t def) const {
    const std::optional<std::string> stored = StoredValue(path_, section, key);
    if (!stored) return def;
    return ParseIniInteger(*stored).value_or(def);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    return StoredValue(path_, section, key).value_or(def);
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // A refused name touches nothing, not even a broken link.
    IniText::CheckNames(section, key);

    // A symbolic link stays a link: the file it points to is the one rewritten, and created when
    // it is missing, as writing through the link would.
    const std::optional<std::string> target = LinkTarget(path_);
    if (!target) throw IniWriteError(path_, ELOOP);

    std::string text;
    struct stat info {};
    const Load load = LoadFile(*target, text, &info);
    // A file that exists but cannot be read is never replaced: its other lines would be lost.
    if (load == Load::Failed) throw IniWriteError(path_, errno);
    IniText edited(text);
    edited.SetValue(section, key, value);
    // Rewriting what is already there leaves the file alone, so a read-only installation whose
    // settings are complete starts without a refused write.
    if (load == Load::Ok && edited.Text() == text) return;
    errno = 0;
    if (!Replace(*target, edited.Text(), load == Load::Ok ? &info : nullptr, text)) {
        throw IniWriteError(path_, errno);
    }
}
