#include "logtext/logread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Big enough that a block's start-up costs nothing, small enough to stay in the cache.
constexpr int64_t kBlockBytes = int64_t{2} << 20;
constexpr int64_t kMaxThreads = 16;

int64_t BlockBytes(const LogReadOptions& o) {
    return o.blockBytes > 0 ? std::min(o.blockBytes, kBlockBytes) : kBlockBytes;
}

std::string ReadError(int err) {
    return std::string("read error: ") + std::strerror(err);
}

struct Slot {
    std::vector<char, HugePageAllocator<char>> text;
    LineBlock block;
    std::string readError;
    int64_t reached = 0;  // file offset the block covers up to
    bool ready = false;
};

class Ordered {
  public:
    Ordered(int fd, const LogReadOptions& o, int64_t size, int threads)
        : fd_(fd),
          o_(o),
          size_(size),
          blockBytes_(BlockBytes(o)),
          blocks_((size - o.from + blockBytes_ - 1) / blockBytes_),
          slots_(static_cast<std::size_t>(2 * threads)),
          nextLine_(o.linesBefore) {}

    LogRead Run(int threads, const LineSink& sink) {
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });
        LogRead r;
        r.end = o_.from;
        for (int64_t k = 0; k < blocks_; ++k) {
            Slot& s = SlotOf(k);
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return s.ready; });
            }
            const bool keep = Deliver(s, r, sink);
            {
                std::lock_guard lock(mutex_);
                s.ready = false;
                ++delivered_;
                if (!keep) stop_ = true;
            }
            changed_.notify_all();
            if (!keep) break;
        }
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers) t.join();
        return r;
    }

  private:
    Slot& SlotOf(int64_t k) { return slots_[static_cast<std::size_t>(k) % slots_.size()]; }

    // false: nothing more is wanted.
    bool Deliver(Slot& s, LogRead& r, const LineSink& sink) {
        const LineBlock& b = s.block;
        if (b.lines > 0) {
            if (!sink(b, o_.linesBefore + r.lines)) {
                r.stopped = true;
                return false;
            }
            r.lines += b.lines;
            r.end = b.end;
        }
        if (!s.readError.empty() || !b.error.empty()) {
            r.error = "line " + std::to_string(o_.linesBefore + r.lines + 1) + ": " +
                      (b.error.empty() ? s.readError : b.error);
            return false;
        }
        // Only the block the cut line starts in knows it: the blocks after it hold no line start.
        if (b.cut) r.cut = true;
        if (o_.progress) o_.progress(s.reached);
        if (o_.cancel && o_.cancel->load()) {
            r.stopped = true;
            return false;
        }
        return true;
    }

    void Work() {
        for (;;) {
            int64_t k;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stop_ || claimed_ >= blocks_ ||
                           claimed_ < delivered_ + static_cast<int64_t>(slots_.size());
                });
                if (stop_ || claimed_ >= blocks_) return;
                k = claimed_++;
            }
            Slot& s = SlotOf(k);
            Parse(k, s);
            if (o_.counted) {
                int64_t before = 0;
                if (!Count(k, s.block.lines, before)) return;
                if (s.block.lines > 0) o_.counted(s.block, before);
            }
            {
                std::lock_guard lock(mutex_);
                s.ready = true;
            }
            changed_.notify_all();
        }
    }

    // Waits until the blocks before k are counted, then counts k's lines after them; false when
    // the reading stopped meanwhile. Blocks are claimed in order, so the one before is always
    // being parsed or done.
    bool Count(int64_t k, int64_t lines, int64_t& before) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || counted_ == k; });
            if (stop_) return false;
            before = nextLine_;
            nextLine_ += lines;
            ++counted_;
        }
        changed_.notify_all();
        return true;
    }

    // Block k holds the lines that start in [lo, hi); it reads one byte before (is lo a line
    // start?) and up to a longest line beyond hi (to end the last one).
    void Parse(int64_t k, Slot& s) {
        const int64_t lo = o_.from + k * blockBytes_;
        const int64_t hi = std::min(lo + blockBytes_, size_);
        const int64_t base = k == 0 ? lo : lo - 1;
        const int64_t readEnd = std::min(hi + static_cast<int64_t>(kDataTxtMaxLine) + 2, size_);
        s.text.resize(static_cast<std::size_t>(readEnd - base));
        s.readError.clear();
        s.reached = hi;
        const int64_t got = ReadAt(fd_, s.text.data(), readEnd - base, base);
        if (got < 0) {
            s.readError = ReadError(errno);
            s.block.lines = 0;
            s.block.error.clear();
            return;
        }
        const int64_t n = got;  // shorter when the file shrank meanwhile: its lines end there
        int64_t stop = std::min(hi - base, n);
        int64_t begin = 0;
        if (k == 0) {
            if (lo == 0) begin = ByteOrderMark(s.text.data(), n);
            // The first line starts after the mark, in this block even if the block is shorter.
            stop = std::max(stop, std::min(begin + 1, n));
        } else {
            const char* nl = static_cast<const char*>(
                std::memchr(s.text.data(), '\n', static_cast<std::size_t>(stop)));
            begin = nl ? nl - s.text.data() + 1 : stop;
        }
        ParseLineBlock(s.text.data(), base, begin, std::max(begin, stop), n, s.block);
        if (o_.prepare && s.block.lines > 0)
            o_.prepare(s.text.data() + (s.block.offset - base), s.block);
    }

    const int fd_;
    const LogReadOptions& o_;
    const int64_t size_;
    const int64_t blockBytes_;
    const int64_t blocks_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t claimed_ = 0;
    int64_t delivered_ = 0;
    int64_t counted_ = 0;   // blocks whose lines are counted
    int64_t nextLine_ = 0;  // the lines of those, and of the file before them
    bool stop_ = false;
};

// A pipe or FIFO: read as it comes; a line cut by a read waits for the next.
LogRead ReadStream(int fd, const LogReadOptions& o, const LineSink& sink) {
    LogRead r;
    r.end = o.from;
    const int64_t blockBytes = BlockBytes(o);
    std::vector<char> text(static_cast<std::size_t>(blockBytes) + kDataTxtMaxLine + 2);
    LineBlock block;
    int64_t held = 0;  // bytes of a cut line at the start of `text`
    int64_t offset = o.from;
    bool first = o.from == 0;
    for (;;) {
        const ssize_t got = ::read(fd, text.data() + held, static_cast<std::size_t>(blockBytes));
        if (got < 0) {
            if (errno == EINTR) continue;
            r.error =
                "line " + std::to_string(o.linesBefore + r.lines + 1) + ": " + ReadError(errno);
            return r;
        }
        const int64_t n = held + got;
        int64_t begin = 0;
        if (first && n >= 3) {
            begin = ByteOrderMark(text.data(), n);
            offset += begin;
            first = false;
        } else if (first && got == 0) {
            first = false;
        } else if (first) {
            held = n;
            continue;  // too short yet to tell
        }
        ParseLineBlock(text.data() + begin, offset, 0, n - begin, n - begin, block);
        if (o.prepare && block.lines > 0) o.prepare(text.data() + begin, block);
        if (o.counted && block.lines > 0) o.counted(block, o.linesBefore + r.lines);
        if (block.lines > 0) {
            if (!sink(block, o.linesBefore + r.lines)) {
                r.stopped = true;
                return r;
            }
            r.lines += block.lines;
            r.end = block.end;
        }
        if (!block.error.empty()) {
            r.error = "line " + std::to_string(o.linesBefore + r.lines + 1) + ": " + block.error;
            return r;
        }
        const int64_t used = block.end - offset;
        held = n - begin - used;
        std::memmove(text.data(), text.data() + begin + used, static_cast<std::size_t>(held));
        offset = block.end;
        if (o.progress) o.progress(offset);
        if (got == 0) {
            r.cut = held > 0;
            return r;
        }
        if (o.cancel && o.cancel->load()) {
            r.stopped = true;
            return r;
        }
    }
}

}  // namespace

int64_t ReadAt(int fd, char* out, int64_t want, int64_t offset) {
    int64_t done = 0;
    while (done < want) {
        const ssize_t got = ::pread(fd, out + done, static_cast<std::size_t>(want - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

LogRead ReadLogLines(int fd, const LogReadOptions& options, const LineSink& sink) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadStream(fd, options, sink);
    const int64_t size = options.size >= 0 ? options.size : static_cast<int64_t>(st.st_size);
    if (size <= options.from) {
        LogRead r;
        r.end = options.from;
        return r;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    int threads = options.threads;
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    threads = static_cast<int>(std::clamp<int64_t>(threads, 1, kMaxThreads));
    Ordered reader(fd, options, size, threads);
    return reader.Run(threads, sink);
}
