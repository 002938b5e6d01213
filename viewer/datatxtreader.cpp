#include "viewer/datatxtreader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logtext/logread.h"

namespace {

// How long a FIFO's writer may take before the wait is announced.
constexpr int kWriterPatienceMs = 500;

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd OpenDataTxt(const std::string& path, const std::function<void()>& waiting,
                     std::string& error) {
    // Not blocking: a FIFO opens at once, and its writer is then awaited, saying so.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": " + std::strerror(EISDIR);
        return UniqueFd();
    }
    if (S_ISFIFO(st.st_mode)) {
        pollfd p{fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, kWriterPatienceMs) == 0) {
            if (waiting) waiting();
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
        }
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

DataTxt OpenDataTxtLog(const std::string& path, const std::function<void()>& waiting) {
    DataTxt out;
    out.path_ = path;
    out.fd_ = OpenDataTxt(path, waiting, out.error);
    if (out.fd_.Get() < 0) {
        out.fault = DataTxt::Fault::Unreadable;
        return out;
    }
    struct stat st {};
    ::fstat(out.fd_.Get(), &st);
    out.rereadable_ = S_ISREG(st.st_mode);
    out.identity_ = TakeIdentity(out.fd_.Get());
    ScanSeries::Limits limits;
    limits.detailCapacity = DataTxt::kDetailRecords;
    out.series = std::make_unique<ScanSeries>(kDataTxtColumns, limits);
    return out;
}

DataTxt ReadDataTxt(const std::string& path, const DataTxtReadOptions& options) {
    DataTxt out = OpenDataTxtLog(path, options.waiting);
    if (out.series) out.ReadFrom(options, false, true);
    return out;
}

LogReadOptions DataTxt::NextRead() const {
    LogReadOptions o;
    o.from = end_;
    o.linesBefore = lines;
    if (derived_) return o;  // the bins then hold the derived lanes too: cut as they are added
    // The pyramid's bins on the parsing cores: what is left for the thread that adds the blocks
    // in order is a step per bin.
    if (series)
        o.counted = [grid = series->Grid()](LineBlock& b, int64_t before) {
            const unsigned char* lanes[kDataTxtColumns];
            for (int lane = 0; lane < kDataTxtColumns; ++lane)
                lanes[lane] = reinterpret_cast<const unsigned char*>(b.rows.data() + lane);
            grid.Cut(lanes, kDataTxtColumns, sizeof(double) * kDataTxtColumns, before, b.lines,
                     b.pieces);
        };
    return o;
}

void DataTxt::Derive(std::unique_ptr<DerivedLanes> lanes) {
    derived_ = lanes && lanes->Lanes() > 0 ? std::move(lanes) : nullptr;
    derivedState_.clear();
    if (series)
        series = std::make_unique<ScanSeries>(
            kDataTxtColumns + (derived_ ? derived_->Lanes() : 0),
            ScanSeries::Limits{kDetailRecords, ScanSeries::Limits{}.baseBinWidth,
                               ScanSeries::Limits{}.binCapacity});
}

const double* DataTxt::Widen(const LineBlock& b, int64_t first, int64_t n) {
    const double* rows = b.rows.data() + first * kDataTxtColumns;
    const int stride = series->Lanes();
    wide_.resize(static_cast<std::size_t>(n * stride));
    for (int64_t r = 0; r < n; ++r)
        std::copy_n(rows + r * kDataTxtColumns, kDataTxtColumns, wide_.data() + r * stride);
    derived_->Evaluate(wide_.data(), stride, n, wide_.data(), stride, kDataTxtColumns);
    return wide_.data();
}

void DataTxt::Add(const LineBlock& b, int64_t before, bool hold) {
    if (derived_) {
        derivedState_[before] = derived_->State();
        const double* rows = Widen(b, 0, b.lines);
        if (rereadable_ && (firstRead_ ? lines >= kDetailRecords : hold))
            series->AppendUnheld(rows, b.lines);
        else
            series->Append(rows, b.lines);
        index_.Add(before, b.offset);
        lines += b.lines;
        end_ = b.end;
        return;
    }
    // A file that can be read again fills the detail window once while it is first read, then
    // keeps only the pyramid; its last lines are read back afterwards, cheaper than copying
    // every line through the detail window. What a follow appends goes through it (those are
    // the lines shown), unless the view holds older ones.
    if (rereadable_ && (firstRead_ ? lines >= kDetailRecords : hold))
        series->AppendUnheld(b.rows.data(), b.lines, &b.pieces);
    else
        series->Append(b.rows.data(), b.lines, &b.pieces);
    index_.Add(before, b.offset);
    lines += b.lines;
    end_ = b.end;
}

void DataTxt::Finish(const LogRead& r, bool emptyIsError) {
    cancelled = r.stopped;
    if (!r.error.empty()) {
        error = path_ + ": " + r.error;
        fault = Fault::Line;
    }
    // Followed, a change is the next read's business; read once, it is said.
    if (firstRead_ && emptyIsError && error.empty())
        if (const std::string changed = SourceChange(path_, fd_.Get(), identity_);
            !changed.empty()) {
            error = path_ + ": " + changed + "; the lines shown may mix two files";
            fault = Fault::Changed;
        }
    note.clear();
    if (r.cut)
        note = "line " + std::to_string(lines + 1) +
               " has no line end yet (still being written?) and is left out";
    if (firstRead_ && lines > 0) ShowDetail(std::max<int64_t>(0, lines - kDetailRecords), lines);
    if (emptyIsError && lines == 0 && error.empty() && !cancelled) {
        error = path_ + ": the file holds no line";
        fault = Fault::Empty;
        if (!note.empty()) error += " (" + note + ")";
    }
    firstRead_ = false;
}

void DataTxt::ReadFrom(const DataTxtReadOptions& options, bool hold, bool emptyIsError) {
    LogReadOptions o = NextRead();
    o.cancel = options.cancel;
    struct stat st {};
    const int64_t size = ::fstat(fd_.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    if (options.progress) o.progress = [&](int64_t offset) { options.progress(offset, size); };
    firstRead_ = lines == 0;
    Finish(ReadLogLines(fd_.Get(), o,
                        [&](const LineBlock& b, int64_t before) {
                            Add(b, before, hold);
                            return true;
                        }),
           emptyIsError);
}

bool DataTxt::ShowDetail(int64_t first, int64_t last) {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, lines);
    if (first >= last || last - first > kDetailRecords) return false;
    if (series->DetailBegin() <= first && last <= series->DetailEnd()) return true;
    if (!rereadable_) return false;
    // Centred on the view, so that panning a little needs no new read; a view of the end
    // holds the last lines, so that appended ones go on from them.
    const int64_t latest = std::max<int64_t>(0, lines - kDetailRecords);
    const int64_t from =
        last >= lines ? latest
                      : std::clamp((first + last) / 2 - kDetailRecords / 2, int64_t{0}, latest);
    const int64_t to = std::min(lines, from + kDetailRecords);
    // Derived lanes go on from the state kept at the last block's start before `from`; the
    // state of the lines being added is put back after.
    int64_t evaluateFrom = from;
    std::vector<double> addingState;
    if (derived_) {
        auto kept = derivedState_.upper_bound(from);
        if (kept != derivedState_.begin()) {
            --kept;
            evaluateFrom = kept->first;
            addingState = derived_->State();
            derived_->SetState(kept->second);
        } else {
            evaluateFrom = 0;
            addingState = derived_->State();
            derived_->Restart();
        }
    }
    const LineIndex::Entry start = index_.Before(evaluateFrom);
    LogReadOptions o;
    o.from = start.offset;
    o.linesBefore = start.line;
    o.size = end_;
    int64_t placed = from;
    int64_t evaluated = evaluateFrom;
    const LogRead r = ReadLogLines(fd_.Get(), o, [&](const LineBlock& b, int64_t before) {
        const int64_t a = std::max(before, placed);
        const int64_t z = std::min(before + b.lines, to);
        if (derived_) {
            const int64_t e = std::max(before, evaluated);
            if (e < z) {
                const double* rows = Widen(b, e - before, z - e);
                evaluated = z;
                if (a < z) {
                    series->PlaceDetail(a, rows + (a - e) * series->Lanes(), z - a);
                    placed = z;
                }
            }
            return placed < to;
        }
        if (a < z) {
            series->PlaceDetail(a, b.rows.data() + (a - before) * kDataTxtColumns, z - a);
            placed = z;
        }
        return placed < to;
    });
    if (derived_) derived_->SetState(addingState);
    return r.error.empty() && placed == to;
}

DataTxt FollowDataTxt(const std::string& path, std::unique_ptr<DerivedLanes> derived) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        DataTxt out;
        out.path_ = path;
        out.rereadable_ = true;
        ScanSeries::Limits limits;
        limits.detailCapacity = DataTxt::kDetailRecords;
        out.series = std::make_unique<ScanSeries>(kDataTxtColumns, limits);
        out.watch = path + ": waiting for the file to appear";
        out.Derive(std::move(derived));
        return out;
    }
    DataTxt out = OpenDataTxtLog(path);
    if (out.series) {
        out.Derive(std::move(derived));
        out.ReadFrom({}, false, false);
        if (out.rereadable_) out.head_ = FirstLine(out.fd_.Get());
    }
    return out;
}

void DataTxt::StartOver() {
    series->Clear();
    if (derived_) derived_->Restart();
    derivedState_.clear();
    index_.Clear();
    lines = 0;
    end_ = 0;
    error.clear();
    fault = Fault::None;
    note.clear();
    head_.clear();
}

// The first line seen so far is still the file's first line; one seen only in part grows.
bool DataTxt::SameFirstLine() {
    const std::string now = FirstLine(fd_.Get());
    if (now.compare(0, head_.size(), head_) != 0) return false;
    head_ = now;
    return true;
}

DataTxt::Change DataTxt::Follow(bool hold) {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
        const int why = errno;
        if (why != ENOENT)
            watch = path_ + ": " + std::strerror(why);
        else if (fd_.Get() >= 0)
            watch = path_ + ": the file was deleted; following waits for it to appear again";
        else
            watch = path_ + ": waiting for the file to appear";
        return Change::None;
    }
    watch.clear();
    Change change = Change::None;
    struct stat st {};
    const bool same = fd_.Get() >= 0 && ::fstat(fd_.Get(), &st) == 0 && st.st_dev == named.st_dev &&
                      st.st_ino == named.st_ino;
    if (!same) {
        // Another file under the name (moved over it, or made anew): read from its start. Only
        // a regular file is reopened here; a FIFO would block the window until written to.
        if (!S_ISREG(named.st_mode)) {
            watch = path_ + ": not a regular file now; following waits";
            return Change::None;
        }
        UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
            watch = path_ + ": " + std::strerror(errno);
            return Change::None;
        }
        fd_ = std::move(fd);
        rereadable_ = true;
        StartOver();
        change = Change::Restarted;
    } else if (!rereadable_) {
        return Change::None;
    }
    const auto size = static_cast<int64_t>(st.st_size);
    if (change == Change::None && (size < end_ || (size == 0 && lines > 0) || !SameFirstLine())) {
        StartOver();
        change = Change::Restarted;
    }
    if (!error.empty() || size <= end_) return change;
    const int64_t before = lines;
    ReadFrom({}, hold, false);
    SameFirstLine();
    if (change == Change::None && lines > before) change = Change::Grew;
    return change;
}
