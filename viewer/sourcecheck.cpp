/*
 * Records a regular file's device, inode, size and first line when reading starts, and compares
 * them afterwards. SourceChange checks removal and replacement at the path, then shrinking and a
 * changed first line through the open descriptor. A file that was not regular when recorded is
 * never reported as changed.
 */
#include "viewer/sourcecheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "logtext/logread.h"

namespace {

// Longer than any line the writer writes.
constexpr int64_t kHeadBytes = 512;

}  // namespace

std::string FirstLine(int fd) {
    std::string head(kHeadBytes, '\0');
    const int64_t n = ReadAt(fd, head.data(), kHeadBytes, 0);
    // A failed or empty read gives an empty head; with no newline in the first 512 bytes the whole
    // read is kept.
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t end = head.find('\n');
    if (end != std::string::npos) head.resize(end + 1);
    return head;
}

SourceIdentity TakeIdentity(int fd) {
    SourceIdentity id;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return id;
    id.regular = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.head = FirstLine(fd);
    return id;
}

std::string SourceChange(const std::string& path, int fd, const SourceIdentity& before) {
    if (!before.regular) return "";
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return errno == ENOENT ? "the file was removed while it was read" : "";
    if (named.st_dev != before.dev || named.st_ino != before.ino)
        return "the file was replaced while it was read";
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size < before.size)
        return "the file shrank from " + std::to_string(before.size) + " to " +
               std::to_string(now.st_size) + " bytes while it was read (a new scan?)";
    // A rewrite that already outgrew what was there shows in its first line.
    const std::string head = FirstLine(fd);
    // Only the recorded length is compared, so a first line that was still unfinished and has
    // since been completed still matches.
    if (head.compare(0, before.head.size(), before.head) != 0)
        return "the file's first line changed while it was read (a new scan?)";
    return "";
}
