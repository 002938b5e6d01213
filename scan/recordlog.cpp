#include "scan/recordlog.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "scan/recordformat.h"

namespace {

// A whole tick batch of real data (2,000 lines of about 70 to 110 bytes) fits, so a batch is
// normally one write(); only lines of huge magnitudes spill into a second chunk.
constexpr std::size_t kChunkBytes = 512 * 1024;
static_assert(kChunkBytes > 4 * kMaxRecordLineChars);

// Hands all n bytes to the kernel, through short writes and interrupted calls; 0 or errno.
// `done` tells how many bytes reached the file, also when the write failed part-way.
int WriteAll(int fd, const char* p, std::size_t n, std::size_t& done) {
    done = 0;
    while (done < n) {
        const ssize_t written = ::write(fd, p + done, n - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;  // no progress and no reason: do not spin
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// Not an errno: the reader of a pipe, FIFO or socket took no data for kStalledReaderMs after a
// stop was asked for.
constexpr int kReaderStalled = -1;
constexpr int kStalledReaderMs = 1000;
constexpr int kPollSliceMs = 100;

// WriteAll for a pipe, FIFO, socket or terminal whose reader may stop reading: waits for room in
// slices, writes no more than fits without blocking, and gives up once `stopRequested` has said
// yes for kStalledReaderMs without the reader taking anything.
int WriteWhileReaderTakes(int fd, const char* p, std::size_t n, std::size_t& done,
                          const std::function<bool()>& stopRequested) {
    done = 0;
    int stalledMs = 0;
    while (done < n) {
        pollfd ready{fd, POLLOUT, 0};
        const int r = ::poll(&ready, 1, kPollSliceMs);
        if (r < 0 && errno != EINTR) return errno;
        if (r <= 0) {
            if (stopRequested()) stalledMs += kPollSliceMs;
            if (stalledMs >= kStalledReaderMs) return kReaderStalled;
            continue;
        }
        // POLLOUT promises room for PIPE_BUF bytes; an error or hang-up shows in the write.
        const ssize_t written = ::write(fd, p + done, std::min<std::size_t>(n - done, PIPE_BUF));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        if (written == 0) return EIO;
        done += static_cast<std::size_t>(written);
        stalledMs = 0;
    }
    return 0;
}

std::string Reason(int error) {
    return error == kReaderStalled ? "its reader stopped taking data" : std::strerror(error);
}

// Takes the whole file's write lock: empty, or why not, naming the process that holds it.
std::string LockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) == 0) return {};
    const int error = errno;
    struct flock held = lock;
    if (::fcntl(fd, F_GETLK, &held) == 0 && held.l_type != F_UNLCK && held.l_pid > 0)
        return "written by process " + std::to_string(held.l_pid);
    return std::strerror(error);
}

// Bytes and lines of the whole lines at the start of p[0, n).
std::pair<std::size_t, int32_t> WholeLines(const char* p, std::size_t n) {
    std::size_t bytes = 0;
    int32_t lines = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\n') {
            bytes = i + 1;
            ++lines;
        }
    }
    return {bytes, lines};
}

}  // namespace

struct RecordLog::Impl {
    std::string path;
    int fd = -1;
    // From OpenScanLog to CloseScanLog, also when the open failed: records handed in then and
    // not written are lost and counted; outside a scan there is nothing to lose.
    bool scanActive = false;
    // The file holds whole lines up to goodSize; a failed batch is cut back to it and the next
    // batch goes on from there. The hole this leaves is reported with its record count.
    off_t goodSize = 0;
    // A failed batch left part of a line that could not be cut away: writing on would bury it in
    // the middle of the file, so every later batch of the scan is lost instead.
    bool stuck = false;
    // Only a regular file has data to sync; a device such as /dev/full refuses the call.
    bool regular = false;
    off_t begin = 0;  // where this scan's lines start
    uint64_t device = 0, inode = 0;
    std::unique_ptr<char[]> chunk{new char[kChunkBytes]};
};

RecordLog::RecordLog() : impl_(std::make_unique<Impl>()) {}

RecordLog::~RecordLog() {
    CloseScanLog();
}

bool RecordLog::IsOpen() const {
    return impl_->fd >= 0;
}

void RecordLog::ForgetLosses() {
    health_ = LogHealth{};
}

bool RecordLog::InScan() const {
    return impl_->scanActive;
}

int RecordLog::LockHolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    struct stat info {};
    int holder = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_GETLK, &lock) == 0 &&
        lock.l_type != F_UNLCK)
        holder = lock.l_pid;
    ::close(fd);
    return holder;
}

void RecordLog::NoteOpenFailure(const std::string& reason) {
    health_.openFailed = true;
    health_.reason = reason;
    health_.lastReason = reason;
}

void RecordLog::OpenScanLog(const std::string& path) {
    if (impl_->fd >= 0) CloseScanLog();
    health_ = LogHealth{};
    ++openings_;
    impl_->path = path;
    impl_->regular = false;
    impl_->begin = 0;
    impl_->device = impl_->inode = 0;
    impl_->goodSize = 0;
    impl_->stuck = false;
    impl_->scanActive = true;
    if (outputFd_ >= 0) {
        // Standard output as the caller set it up: appended to, a pipe, a socket.
        impl_->fd = ::fcntl(outputFd_, F_DUPFD_CLOEXEC, 3);
        if (impl_->fd < 0) return NoteOpenFailure(std::strerror(errno));
        struct stat info {};
        impl_->regular = ::fstat(impl_->fd, &info) == 0 && S_ISREG(info.st_mode);
        // A file is still locked against a second recorder; it is not emptied.
        if (impl_->regular) {
            if (std::string refused = LockWholeFile(impl_->fd); !refused.empty()) {
                ::close(impl_->fd);
                impl_->fd = -1;
                return NoteOpenFailure(refused);
            }
        }
        // Whole lines are cut back from where this scan began, never before.
        const off_t at = impl_->regular ? ::lseek(impl_->fd, 0, SEEK_CUR) : -1;
        impl_->goodSize = at > 0 ? at : 0;
        impl_->begin = impl_->goodSize;
        return;
    }
    // Not emptied on opening: a log another scan is writing must stay as it is.
    impl_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (impl_->fd < 0) {
        // A FIFO nobody reads from: a scan must not hang in open() until someone does.
        const int error = errno;
        struct stat info {};
        const bool fifo = ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
        return NoteOpenFailure(error == ENXIO && fifo ? "nobody reads from it"
                                                      : std::strerror(error));
    }
    ::fcntl(impl_->fd, F_SETFL, ::fcntl(impl_->fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info {};
    impl_->regular = ::fstat(impl_->fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!impl_->regular) return;  // a pipe or a device has nothing to lock or empty
    if (std::string refused = LockWholeFile(impl_->fd); !refused.empty()) {
        ::close(impl_->fd);
        impl_->fd = -1;
        return NoteOpenFailure(refused);
    }
    if (::ftruncate(impl_->fd, 0) != 0) {
        const int error = errno;
        ::close(impl_->fd);
        impl_->fd = -1;
        return NoteOpenFailure(std::strerror(error));
    }
    impl_->begin = 0;
    impl_->device = static_cast<uint64_t>(info.st_dev);
    impl_->inode = static_cast<uint64_t>(info.st_ino);
}

void RecordLog::LogScanRecords(const unsigned char* buffer, int32_t count) {
    if (count <= 0 || !impl_->scanActive) return;
    // Record 2009's bytes 0 to 67 end on the buffer's last byte; a larger count is clipped.
    if (count > kScanBufferRecords) count = kScanBufferRecords;
    if (impl_->fd < 0) {
        health_.recordsLost += count;
        return;
    }

    if (impl_->stuck) {
        health_.recordsLost += count;
        return;
    }

    char* const begin = impl_->chunk.get();
    char* const refill = begin + kChunkBytes - kMaxRecordLineChars - kFormatScratch;
    char* p = begin;
    int32_t pending = 0;
    for (int32_t k = 0; k < count; ++k) {
        p = FormatRecordLine(RecordAt(buffer, k), p);
        ++pending;
        if (p > refill || k == count - 1) {
            const std::size_t bytes = static_cast<std::size_t>(p - begin);
            std::size_t done = 0;
            const int error =
                impl_->regular || !stopRequested_
                    ? WriteAll(impl_->fd, begin, bytes, done)
                    : WriteWhileReaderTakes(impl_->fd, begin, bytes, done, stopRequested_);
            if (error != 0) {
                // Keep the lines that reached the file whole and cut the rest back to the last
                // line end; a device such as /dev/full cannot be cut, and then holds nothing
                // partial to cut either.
                const auto [keptBytes, keptLines] = WholeLines(begin, done);
                impl_->goodSize += static_cast<off_t>(keptBytes);
                const bool cut = ::ftruncate(impl_->fd, impl_->goodSize) == 0 &&
                                 ::lseek(impl_->fd, impl_->goodSize, SEEK_SET) == impl_->goodSize;
                // A reader that stopped would hold every later batch the same way.
                if ((!cut && done != keptBytes) || error == kReaderStalled) impl_->stuck = true;
                health_.writeFailed = true;
                if (health_.reason.empty()) health_.reason = Reason(error);
                health_.lastReason = Reason(error);
                health_.recordsWritten += keptLines;
                health_.recordsLost += pending - keptLines + (count - 1 - k);
                return;
            }
            impl_->goodSize += static_cast<off_t>(bytes);
            health_.recordsWritten += pending;
            pending = 0;
            p = begin;
        }
    }
}

LogProgress RecordLog::Progress() const {
    LogProgress p;
    p.lines = health_.recordsWritten;
    p.lost = health_.recordsLost;
    p.opening = openings_;
    if (outputFd_ >= 0) {
        p.why = "the log goes to standard output";
        return p;
    }
    if (health_.openFailed || impl_->path.empty()) {
        p.why = "no log file is open";
        return p;
    }
    if (!impl_->regular) {
        p.why = impl_->path + " is not a regular file and cannot be read again";
        return p;
    }
    p.path = impl_->path;
    p.device = impl_->device;
    p.inode = impl_->inode;
    p.begin = impl_->begin;
    p.end = impl_->goodSize;
    return p;
}

void RecordLog::CloseScanLog() {
    impl_->scanActive = false;
    if (impl_->fd < 0) return;
    // Every batch already went to the kernel; what the summary counts must also survive a power
    // cut. A failing sync or close (a disk or network file system reporting a late write error)
    // means the file may be incomplete.
    if (impl_->regular && ::fdatasync(impl_->fd) != 0 && errno != EINVAL) {
        NoteLateFailure(errno);
    }
    if (::close(impl_->fd) != 0 && errno != EINTR) NoteLateFailure(errno);
    impl_->fd = -1;
}

void RecordLog::NoteLateFailure(int error) {
    if (health_.reason.empty()) health_.reason = std::strerror(error);
    health_.lastReason = std::strerror(error);
    health_.writeFailed = true;
    health_.syncFailed = true;
}

std::string RecordLog::LossText() const {
    return ::LossText(impl_->path, health_);
}

std::string LossText(const std::string& path, const LogHealth& health) {
    if (!health.Lost()) return {};
    auto records = [](int64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
    std::string text = path + ": " + health.reason + " - ";
    if (health.recordsLost > 0 || !health.syncFailed) {
        text += records(health.recordsLost) + " not logged";
        if (health.syncFailed) text += ", ";
    }
    if (health.syncFailed) text += records(health.recordsWritten) + " may not be on the disk";
    return text;
}
