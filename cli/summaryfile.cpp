/*
 * Writes and probes files beside a target path with plain POSIX calls. WriteFileWhole writes into
 * a hidden temporary, syncs it and renames it over the target. FolderTakesNewFile proves a file
 * can be created by creating a probe file and deleting it. Both name their files with Beside, in
 * the target's own folder, so the rename stays within one file system. Each returns the strerror
 * text of the failure, or empty on success.
 */
#include "cli/summaryfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// "data/out.json" gives "data", "/out.json" gives "/", and "out.json" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name of our own beside `path`, unique per process.
std::string Beside(const std::string& path, const char* what) {
    // The name depends only on the process ID, so two writes in one process reuse it; e.g.
    // "data/s.json" with PID 42 gives "data/.scanrec-summary-42.tmp".
    return FolderOf(path) + "/." + what + "-" + std::to_string(::getpid()) + ".tmp";
}

}  // namespace

std::string WriteFileWhole(const std::string& path, const std::string& text) {
    const std::string temp = Beside(path, "scanrec-summary");
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::strerror(errno);
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that moves no bytes counts as EIO, so the loop cannot spin forever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The sync comes before the rename so the name only ever points at contents already on disk.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // On any failure the temporary is removed and the target is left as it was.
    if (error != 0) {
        ::unlink(temp.c_str());
        return std::strerror(error);
    }
    return {};
}

std::string FolderTakesNewFile(const std::string& path) {
    const std::string probe = Beside(path, "scanrec-probe");
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}
