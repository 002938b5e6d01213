// The log reader as scanview runs it, against a plain reading of one line at a time: the same
// doubles bit for bit, the same number of lines, the same first malformed line and the same cut
// last line, however the text is split. The text lies in a memfd read by the parallel reader in
// small blocks, in as many growing reads as --follow makes of a file still being written (each
// from where the last one ended), and goes through a pipe into the stream reader in chunks.
//
// Input: byte 0 the block size (1 to 256 bytes), byte 1 bits 0-1 the threads (1 to 4) and bits
// 2-3 the number of reads before the whole text (0 to 3), bytes 2-7 where each of those ends
// (16 bits each, modulo the text's length); the rest is the text.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "logtext/logread.h"
#include "scan/datatxt.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "log reader: %s %s\n", what, detail.c_str());
    std::abort();
}

struct Reading {
    std::vector<double> rows;
    int64_t errorLine = 0;  // the first malformed line, 1-based; 0: none
    bool cut = false;
    int64_t end = 0;  // just past the last line read; 0 before the first
};

// One token as the writer means it: what from_chars reads of the whole token, a leading '+'
// allowed before anything but a sign; beyond the doubles' range, an infinity or a zero of the
// token's sign, whichever strtod (which decides that by itself) gives.
bool ReferenceNumber(const std::string& token, double& out) {
    std::size_t from = 0;
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') from = 1;
    const char* first = token.data() + from;
    const char* last = token.data() + token.size();
    const auto r = std::from_chars(first, last, out);
    if (r.ptr != last) return false;
    if (r.ec == std::errc()) return true;
    if (r.ec != std::errc::result_out_of_range) return false;
    const double v = std::strtod(std::string(first, last).c_str(), nullptr);
    out = std::isinf(v) ? v : (token[0] == '-' ? -0.0 : 0.0);
    return true;
}

bool ReferenceLine(const std::string& line, double* row) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line + ' ') {
        if (c == ' ' || c == '\t') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (tokens.size() != kDataTxtColumns) return false;
    for (int c = 0; c < kDataTxtColumns; ++c)
        if (!ReferenceNumber(tokens[static_cast<std::size_t>(c)], row[c])) return false;
    return true;
}

Reading Reference(const std::string& text) {
    Reading r;
    std::size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int64_t lines = 0;
    while (p < text.size()) {
        const std::size_t nl = text.find('\n', p);
        if (nl == std::string::npos) {
            if (text.size() - p <= kDataTxtMaxLine + 1)
                r.cut = true;
            else
                r.errorLine = lines + 1;
            break;
        }
        std::string line = text.substr(p, nl - p);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        double row[kDataTxtColumns];
        if (line.size() > kDataTxtMaxLine || !ReferenceLine(line, row)) {
            r.errorLine = lines + 1;
            break;
        }
        r.rows.insert(r.rows.end(), row, row + kDataTxtColumns);
        ++lines;
        p = nl + 1;
        r.end = static_cast<int64_t>(p);
    }
    return r;
}

int64_t ErrorLine(const std::string& error) {
    long long n = 0;
    if (std::sscanf(error.c_str(), "line %lld: ", &n) != 1 || n < 1) Fault("error", error);
    return n;
}

void Compare(const char* how, const Reading& want, const Reading& got) {
    if (got.rows.size() != want.rows.size())
        Fault(how, "lines " + std::to_string(got.rows.size() / kDataTxtColumns) + " instead of " +
                       std::to_string(want.rows.size() / kDataTxtColumns));
    if (!want.rows.empty() &&
        std::memcmp(got.rows.data(), want.rows.data(), want.rows.size() * sizeof(double)) != 0)
        Fault(how, "values differ");
    if (got.errorLine != want.errorLine)
        Fault(how, "malformed line " + std::to_string(got.errorLine) + " instead of " +
                       std::to_string(want.errorLine));
    if (!want.errorLine && got.cut != want.cut) Fault(how, "cut last line");
    if (got.end != want.end)
        Fault(how, "end " + std::to_string(got.end) + " instead of " + std::to_string(want.end));
}

// The sink of every reading: the blocks must come in order, each after the lines before it.
LineSink Collect(Reading& into) {
    return [&into](const LineBlock& b, int64_t before) {
        if (before * kDataTxtColumns != static_cast<int64_t>(into.rows.size()))
            Fault("a block out of order");
        if (b.lines < 1) Fault("an empty block handed on");
        into.rows.insert(into.rows.end(), b.rows.data(), b.rows.data() + b.lines * kDataTxtColumns);
        return true;
    };
}

// The file still being written: one read up to each of `sizes`, each from where the last ended.
Reading FollowFile(const std::string& text, const std::vector<int64_t>& sizes, int threads,
                   int64_t blockBytes) {
    const int fd = memfd_create("fuzz_logreader", MFD_CLOEXEC);
    if (fd < 0) Fault("memfd_create", std::strerror(errno));
    if (!text.empty() && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        Fault("memfd write");
    Reading got;
    int64_t lines = 0;
    for (const int64_t size : sizes) {
        LogReadOptions o;
        o.from = got.end;
        o.linesBefore = lines;
        o.size = size;
        o.threads = threads;
        o.blockBytes = blockBytes;
        const LogRead r = ReadLogLines(fd, o, Collect(got));
        if (r.stopped) Fault("stopped");
        if (r.lines < 0 || r.end < o.from) Fault("went back");
        lines += r.lines;
        if (lines * kDataTxtColumns != static_cast<int64_t>(got.rows.size()))
            Fault("lines counted apart from those handed on");
        if (r.lines > 0 || r.end > got.end) got.end = r.end;
        if (!r.error.empty()) {
            got.errorLine = ErrorLine(r.error);
            break;
        }
        got.cut = r.cut;
    }
    ::close(fd);
    return got;
}

// A pipe: the stream reader takes what comes, in reads of `blockBytes`.
Reading Stream(const std::string& text, const std::vector<int64_t>& sizes, int64_t blockBytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) Fault("pipe", std::strerror(errno));
    std::thread writer([&] {
        int64_t at = 0;
        for (const int64_t size : sizes) {
            for (; at < size;) {
                const ssize_t n =
                    ::write(fds[1], text.data() + at, static_cast<std::size_t>(size - at));
                if (n < 0 && errno == EPIPE) {  // the reader stopped at a malformed line
                    ::close(fds[1]);
                    return;
                }
                if (n <= 0) Fault("pipe write");
                at += n;
            }
        }
        ::close(fds[1]);
    });
    Reading got;
    LogReadOptions o;
    o.blockBytes = blockBytes;
    const LogRead r = ReadLogLines(fds[0], o, Collect(got));
    ::close(fds[0]);
    writer.join();
    if (r.stopped) Fault("stopped");
    if (r.lines * kDataTxtColumns != static_cast<int64_t>(got.rows.size()))
        Fault("stream: lines counted apart from those handed on");
    got.end = r.end;
    if (!r.error.empty()) got.errorLine = ErrorLine(r.error);
    got.cut = r.cut;
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);  // a reader that stops at a malformed line closes its pipe
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[8] = {};
    std::memcpy(head, data, std::min<size_t>(size, 8));
    const std::string text(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 8),
                           size - std::min<size_t>(size, 8));
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t blockBytes = 1 + head[0];
    const int threads = 1 + (head[1] & 3);
    std::vector<int64_t> sizes;
    for (int i = 0; i < ((head[1] >> 2) & 3); ++i)
        sizes.push_back((head[2 + 2 * i] | head[3 + 2 * i] << 8) % (n + 1));
    std::sort(sizes.begin(), sizes.end());
    sizes.push_back(n);

    const Reading want = Reference(text);
    Compare("file", want, FollowFile(text, sizes, threads, blockBytes));
    Compare("stream", want, Stream(text, sizes, blockBytes));
    return 0;
}
