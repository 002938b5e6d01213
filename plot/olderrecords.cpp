/*
 * Reads back a span of log lines on request and hands the result from a worker thread to the GUI
 * thread. OlderRecordLog keeps its descriptor and a sparse line index between reads, reopening
 * only when the file's identity in LogProgress changes, so a repeated Read counts only bytes
 * appended since the last one before parsing the wanted lines from an indexed line. It also takes
 * per-span extremes, which CheckAgainstSeries holds against the series. OlderRecordReader's worker
 * takes one request at a time from a single slot, reads with the mutex released, and keeps the
 * result only if no cancel or newer request came meanwhile.
 */
#include "plot/olderrecords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "logtext/logread.h"
#include "plot/scanseries.h"

namespace {

// Counting line ends reads this much at a time: small beside the cache, few calls.
constexpr int64_t kCountBytes = int64_t{1} << 20;

}  // namespace

OlderRecordLog::~OlderRecordLog() {
    Close();
}

void OlderRecordLog::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    index_.Clear();
    end_ = lines_ = 0;
}

std::string OlderRecordLog::Open(const LogProgress& w) {
    if (w.path.empty()) return w.why.empty() ? "no log file to read" : w.why;
    // Losses, or lines before the scan's first, would shift line numbers against record numbers,
    // so both are refused with their reason before anything is opened.
    if (w.lost > 0)
        return w.path + " lost " + std::to_string(w.lost) +
               " records, so its lines no longer number the records";
    if (w.begin != 0) return w.path + " holds lines before the scan's first";
    // The same path, device, inode and opening keep the descriptor and, with it, the index and
    // line count already built, so a repeat read does not recount the file.
    if (fd_ >= 0 && path_ == w.path && device_ == w.device && inode_ == w.inode &&
        opening_ == w.opening)
        return {};
    Close();
    // O_NONBLOCK keeps the open from waiting on a file that is not regular; S_ISREG below then
    // refuses it.
    fd_ = ::open(w.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        // The reason is built before Close, whose close call may change errno.
        const std::string why = w.path + ": " + std::strerror(errno);
        Close();
        return why;
    }
    // The device and inode must be those the writer reported, so another file put under the same
    // name is refused rather than read as the scan's lines.
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_dev) != w.device ||
        static_cast<uint64_t>(st.st_ino) != w.inode) {
        Close();
        return w.path + " is no longer the file the scan writes (replaced)";
    }
    path_ = w.path;
    device_ = w.device;
    inode_ = w.inode;
    opening_ = w.opening;
    return {};
}

// Only the bytes appended since the last call are read: the index and the line count go on.
std::string OlderRecordLog::Grow(const LogProgress& w, const std::atomic<bool>* cancel) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return path_ + ": " + std::strerror(errno);
    // Refused when the file is shorter than the writer's end, or that end lies before what is
    // already indexed; both close, so the next read starts a new index.
    if (static_cast<int64_t>(st.st_size) < w.end || w.end < end_) {
        Close();
        return path_ + " is shorter than the scan wrote it (cut by another program)";
    }
    // Sized to what is left, at most 1 MiB: 300 KiB appended is one chunk, 3 MiB three; with
    // nothing appended it is empty and the loop is skipped.
    std::vector<char> text(static_cast<std::size_t>(std::min(kCountBytes, w.end - end_)));
    while (end_ < w.end) {
        // A cancel keeps the descriptor and everything indexed up to end_, so the next call
        // resumes from there.
        if (cancel && cancel->load()) return "cancelled";  // answered to nobody
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(text.size()), w.end - end_);
        const int64_t got = ReadAt(fd_, text.data(), want, end_);
        if (got < 0) return path_ + ": " + std::strerror(errno);
        if (got < want) {
            Close();
            return path_ + " is shorter than the scan wrote it (cut by another program)";
        }
        bool indexed = false;
        for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(
                                               p, '\n', text.data() + got - p))) != nullptr;) {
            ++p;
            ++lines_;
            // One entry a chunk at most: the index thins itself to its spacing anyway.
            if (!indexed) {
                // The entry pairs the lines ended so far with the offset just past this chunk's
                // first newline, which is where line lines_ starts.
                index_.Add(lines_, end_ + (p - text.data()));
                indexed = true;
            }
        }
        end_ += got;
    }
    // Each whole line stands for one record; any other count means the lines cannot number the
    // records.
    if (lines_ != w.lines) {
        const std::string why = path_ + " holds " + std::to_string(lines_) + " lines for " +
                                std::to_string(w.lines) + " records written";
        Close();
        return why;
    }
    return {};
}

OlderRecords OlderRecordLog::Read(const LogProgress& w, int64_t first, int64_t last,
                                  int64_t checkWidth, int64_t checkOrigin,
                                  const std::atomic<bool>* cancel) {
    OlderRecords out;
    if (std::string why = Open(w); !why.empty()) {
        out.refused = why;
        return out;
    }
    if (std::string why = Grow(w, cancel); !why.empty()) {
        out.refused = why;
        return out;
    }
    // For example first -5, last 3,000,000 and 2,000,000 lines indexed give [0, 1,048,576); an
    // empty range returns no values and no refusal.
    first = std::max<int64_t>(first, 0);
    last = std::min({last, lines_, first + kMaxRecords});
    out.first = first;
    if (first >= last) return out;
    out.values.resize(static_cast<std::size_t>((last - first) * kDataTxtColumns));
    const LineIndex::Entry start = index_.Before(first);
    LogReadOptions o;
    o.from = start.offset;
    o.linesBefore = start.line;
    o.size = end_;
    o.threads = 1;  // beside the GUI thread and the board's, on a small machine
    o.cancel = cancel;
    int64_t placed = first;
    const LogRead r = ReadLogLines(fd_, o, [&](const LineBlock& b, int64_t before) {
        // The block is clipped to the lines still wanted, from placed (never below first) to last;
        // returning false once last is reached stops the parse.
        const int64_t a = std::max(before, placed);
        const int64_t z = std::min(before + b.lines, last);
        if (a < z) {
            // Lane by lane, as the series holds them: done here, off the GUI thread.
            const int64_t n = last - first;
            for (int64_t x = a; x < z; ++x) {
                const double* row = b.rows.data() + (x - before) * kDataTxtColumns;
                for (int c = 0; c < kDataTxtColumns; ++c) out.values[c * n + (x - first)] = row[c];
            }
            placed = z;
        }
        return placed < last;
    });
    if (!r.error.empty()) {
        out.values.clear();
        out.refused = path_ + ": " + r.error;
        return out;
    }
    // Fewer lines than wanted: a stop by the cancel answers with no reason, any other end names
    // the line it fell short of.
    if (placed < last) {
        out.values.clear();
        if (!r.stopped) out.refused = path_ + " ended before line " + std::to_string(last);
        return out;
    }
    out.rows = last - first;
    const int64_t wd = std::max<int64_t>(checkWidth, 1);
    // Spans start at checkOrigin plus multiples of wd, or at first when checkOrigin lies beyond
    // it. For example origin 3, width 4 and lines [10, 30) give checkFrom 11 and checkTo 27, four
    // spans; a range holding no whole span leaves checkTo at checkFrom and no extremes.
    const int64_t at = std::min(checkOrigin, first);
    out.checkFrom = at + (first - at + wd - 1) / wd * wd;
    out.checkTo = std::max(out.checkFrom, at + (last - at) / wd * wd);
    out.checkWidth = wd;
    out.extremes.assign(
        static_cast<std::size_t>((out.checkTo - out.checkFrom) / wd) * kDataTxtColumns, BinStats{});
    for (int64_t x = out.checkFrom; x < out.checkTo; ++x) {
        BinStats* span = out.extremes.data() + (x - out.checkFrom) / wd * kDataTxtColumns;
        for (int c = 0; c < kDataTxtColumns; ++c)
            span[c].AddExtremes(out.values[c * out.rows + (x - first)]);
    }
    return out;
}

namespace {

// The log writes three decimals: a value read back is within half a thousandth of the record's,
// or (beyond 2^53 / 1000) the same double up to its last bits.
bool SameAsLogged(double logged, double record) {
    if (logged == record) return true;
    return std::fabs(logged - record) <= 0.0005 + std::fabs(record) * 0x1p-50;
}

}  // namespace

std::string CheckAgainstSeries(const OlderRecords& read, const ScanSeries& series, int64_t origin) {
    const int64_t wd = read.checkWidth;
    // Each span is compared with the series' stats over the same records, shifted by origin into
    // series indices; with no spans the lines count as agreeing.
    for (int64_t line = read.checkFrom; line < read.checkTo; line += wd) {
        const BinStats* span =
            read.extremes.data() + (line - read.checkFrom) / wd * kDataTxtColumns;
        for (int c = 0; c < kDataTxtColumns && c < series.Lanes(); ++c) {
            const BinStats& got = span[c];
            const BinStats want = series.Stats(c, line - origin, line - origin + wd, false);
            // Counts must match exactly; min and max are compared only when there are finite
            // values.
            const bool same = got.finite == want.finite && got.nan == want.nan &&
                              got.posInf == want.posInf && got.negInf == want.negInf &&
                              (got.finite == 0 || (SameAsLogged(got.min, want.min) &&
                                                   SameAsLogged(got.max, want.max)));
            if (!same)
                return "the log's lines " + std::to_string(line + 1) + " to " +
                       std::to_string(line + wd) + " do not match the records";
        }
    }
    return {};
}

// worker_ is the last member, so the mutex, condition and slots exist before Work runs.
OlderRecordReader::OlderRecordReader() : worker_([this] { Work(); }) {}

OlderRecordReader::~OlderRecordReader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // cancel_ makes a read in progress return early, so join does not wait for the disk.
        cancel_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void OlderRecordReader::Ask(uint64_t ticket, const LogProgress& written, int64_t first,
                            int64_t last, int64_t checkWidth, int64_t checkOrigin) {
    {
        std::lock_guard lock(mutex_);
        asked_ = Request{ticket, written, first, last, checkWidth, checkOrigin};
        // An untaken result belongs to the superseded request; cancel_ is raised only while a read
        // runs, and Work clears it as each read starts.
        answered_.reset();
        cancel_ = busy_;  // the running read is superseded
    }
    changed_.notify_all();
}

void OlderRecordReader::Cancel() {
    std::lock_guard lock(mutex_);
    asked_.reset();
    answered_.reset();
    cancel_ = busy_;
}

std::optional<OlderRecords> OlderRecordReader::Take() {
    std::lock_guard lock(mutex_);
    // A moved-from optional stays engaged, so it is reset: each result is returned once.
    std::optional<OlderRecords> out = std::move(answered_);
    answered_.reset();
    return out;
}

std::optional<OlderRecords> OlderRecordReader::WaitAndTake() {
    std::unique_lock lock(mutex_);
    // The result may be empty when the read was cancelled or superseded.
    changed_.wait(lock, [&] { return !asked_ && !busy_; });
    std::optional<OlderRecords> out = std::move(answered_);
    answered_.reset();
    return out;
}

void OlderRecordReader::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || asked_.has_value(); });
        if (stop_) return;
        const Request r = std::move(*asked_);
        asked_.reset();
        busy_ = true;
        cancel_ = false;
        // Unlocked during the read, so Ask, Cancel and Take never wait for the disk; only this
        // thread touches log_.
        lock.unlock();
        OlderRecords result =
            log_.Read(r.written, r.first, r.last, r.checkWidth, r.checkOrigin, &cancel_);
        result.ticket = r.ticket;
        lock.lock();
        busy_ = false;
        // A read cancelled or superseded meanwhile answers nothing.
        if (!cancel_ && !asked_) answered_ = std::move(result);
        // Wakes WaitAndTake, which waits for busy_ to fall.
        changed_.notify_all();
    }
}
