/*
 * Feeds a DataTxt log from a reader thread. Run parses with ReadLogLines and queues copied blocks
 * under mutex_, pausing while kWaitingBlocks are waiting. Take drains the queue into the log and,
 * once done_ is set, hands the log the final LogRead. The destructor cancels before it joins the
 * thread.
 */
#include "viewer/backgroundload.h"

#include <sys/stat.h>

namespace {

constexpr std::size_t kWaitingBlocks = 4;

int64_t SizeOf(int fd) {
    // Only a regular file has a size to measure against; a pipe or a failed fstat gives 0, which
    // Progress reports as 0.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

// thread_ is the last member, so the thread starts only after size_, the flags and the queue are
// built.
BackgroundLoad::BackgroundLoad(DataTxt& log)
    : log_(log), size_(SizeOf(log.Fd())), thread_([this] { Run(); }) {}

BackgroundLoad::~BackgroundLoad() {
    Cancel();
    thread_.join();
}

void BackgroundLoad::Cancel() {
    cancel_ = true;
    taken_.notify_all();
}

void BackgroundLoad::Run() {
    LogReadOptions o = log_.NextRead();
    o.cancel = &cancel_;
    o.progress = [this](int64_t offset) { reached_ = offset; };
    const LogRead r = ReadLogLines(log_.Fd(), o, [this](const LineBlock& b, int64_t before) {
        LineBlock copy;
        copy.offset = b.offset;
        copy.lines = b.lines;
        copy.end = b.end;
        copy.rows.assign(b.rows.begin(), b.rows.begin() + b.lines * kDataTxtColumns);
        copy.pieces = b.pieces;
        std::unique_lock lock(mutex_);
        taken_.wait(lock, [this] { return ready_.size() < kWaitingBlocks || cancel_; });
        if (cancel_) return false;
        ready_.emplace_back(std::move(copy), before);
        return true;
    });
    std::lock_guard lock(mutex_);
    result_ = r;
    result_.stopped = result_.stopped || cancel_;
    done_ = true;
}

bool BackgroundLoad::Take() {
    if (finished_) return true;
    std::deque<std::pair<LineBlock, int64_t>> blocks;
    bool done;
    {
        std::lock_guard lock(mutex_);
        blocks.swap(ready_);
        done = done_;
    }
    // The reader is woken once the queue is empty and before the blocks are added, so parsing goes
    // on while the log takes them.
    taken_.notify_all();
    for (const auto& [block, before] : blocks) log_.Add(block, before);
    if (!done) return false;
    // result_ is read without the lock; it was written under the lock before done_, which this
    // call saw set.
    log_.Finish(result_);
    finished_ = true;
    return true;
}

double BackgroundLoad::Progress() const {
    return size_ > 0 ? static_cast<double>(reached_.load()) / static_cast<double>(size_) : 0.0;
}
