#include "viewer/datatxtreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Small enough that what one read copies is still in the cache when it is parsed.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr int64_t kStagedRows = 1 << 12;
// A line of the log takes at least this many bytes: "%5i", six "\t\t%.3f" and the line end.
constexpr int64_t kShortestLine = 48;

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The log's own numbers ("%5i", "%.3f") in one pass: a sign, at most 15 digits and a decimal
// point, up to a blank or the line's end. The digits as an integer and the power of ten are both
// exact doubles, so one division rounds correctly: the same double from_chars gives. Returns
// the end of the number, or nullptr for anything else.
const char* ParsePlainDecimal(const char* p, const char* end, double& out) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t mantissa = 0;
    const char* first = p;
    unsigned d;
    while (p < end && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
        mantissa = mantissa * 10 + d;
        ++p;
    }
    int digits = static_cast<int>(p - first);
    int fraction = 0;
    if (p < end && *p == '.') {
        const char* point = ++p;
        while (p < end && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
            mantissa = mantissa * 10 + d;
            ++p;
        }
        fraction = static_cast<int>(p - point);
        digits += fraction;
    }
    if (digits == 0 || digits > 15 || (p < end && !IsBlank(*p))) return nullptr;
    const double v = static_cast<double>(mantissa) / kPow10[fraction];
    out = negative ? -v : v;
    return p;
}

// Whether a number out of the doubles' range is too small rather than too large.
bool Tiny(const char* p, const char* end) {
    const char* e = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    if (e != end) {
        const char* exponentSign = e + 1;
        return exponentSign < end && *exponentSign == '-';
    }
    const char* nonzero = std::find_if(p, end, [](char c) { return c >= '1' && c <= '9'; });
    const char* point = std::find(p, end, '.');
    return point < nonzero;
}

// Parses one line (line end removed) into `row`; an empty string on success, else the reason.
std::string ParseLine(const char* p, const char* end, double* row) {
    int column = 0;
    for (;;) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) break;
        if (column == kDataTxtColumns)
            return "more than " + std::to_string(kDataTxtColumns) + " columns";
        const char* token = p;
        if (const char* next = ParsePlainDecimal(token, end, row[column])) {
            p = next;
            ++column;
            continue;
        }
        while (p < end && !IsBlank(*p)) ++p;
        // The log writes "+INF" and "+NAN"; from_chars takes no leading plus.
        const char* from = token + (*token == '+' && p - token > 1 && token[1] != '-' ? 1 : 0);
        double v = 0;
        const auto r = std::from_chars(from, p, v);
        if (r.ec != std::errc() || r.ptr != p) {
            if (r.ec == std::errc::result_out_of_range && r.ptr == p) {
                v = Tiny(from, p) ? 0.0 : HUGE_VAL;  // beyond the doubles either way
                if (*token == '-') v = -v;
            } else {
                return "column " + std::to_string(column + 1) + " is not a number: \"" +
                       std::string(token, std::min<std::size_t>(p - token, 40)) + "\"";
            }
        }
        row[column++] = v;
    }
    if (column != kDataTxtColumns)
        return std::to_string(column) + " columns instead of " + std::to_string(kDataTxtColumns);
    return {};
}

int64_t PowerOfTwoAtLeast(int64_t n) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

DataTxt ReadDataTxt(const std::string& path) {
    DataTxt out;
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        out.error = path + ": " + std::strerror(errno);
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        out.error = path + ": " + std::strerror(EISDIR);
        return out;
    }
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ScanSeries::Limits limits;
    // Every line of a log this size fits the detail window: the viewer zooms to single lines.
    limits.detailCapacity =
        PowerOfTwoAtLeast(std::max<int64_t>(st.st_size / kShortestLine + 1, 1024));
    out.series = std::make_unique<ScanSeries>(kDataTxtColumns, limits);

    std::vector<char> block(kBlockBytes + kDataTxtMaxLine + 2);
    std::vector<double> rows(static_cast<std::size_t>(kStagedRows * kDataTxtColumns));
    int64_t staged = 0;
    std::size_t carried = 0;  // bytes of an unfinished line at the start of `block`
    int64_t lineNo = 0;
    auto flush = [&] {
        out.series->Append(rows.data(), staged);
        out.lines += staged;
        staged = 0;
    };
    auto fail = [&](const std::string& why) {
        flush();
        out.error = path + ": line " + std::to_string(lineNo) + ": " + why;
    };
    for (;;) {
        const ssize_t got = ::read(file.fd, block.data() + carried, kBlockBytes);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(std::string("read error: ") + std::strerror(errno));
            return out;
        }
        const char* p = block.data();
        const char* end = p + carried + static_cast<std::size_t>(got);
        const bool last = got == 0;
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!nl && !last) break;
            if (!nl && p == end) break;
            const char* lineEnd = nl ? nl : end;
            ++lineNo;
            const char* content = lineEnd;
            if (content > p && content[-1] == '\r') --content;
            if (static_cast<std::size_t>(content - p) > kDataTxtMaxLine) {
                fail("longer than " + std::to_string(kDataTxtMaxLine) + " bytes");
                return out;
            }
            const std::string why =
                ParseLine(p, content, &rows[static_cast<std::size_t>(staged * kDataTxtColumns)]);
            if (!why.empty()) {
                fail(why);
                return out;
            }
            if (++staged == kStagedRows) flush();
            p = nl ? nl + 1 : end;
        }
        if (last) break;
        carried = static_cast<std::size_t>(end - p);
        if (carried > kDataTxtMaxLine + 1) {
            ++lineNo;
            fail("longer than " + std::to_string(kDataTxtMaxLine) + " bytes");
            return out;
        }
        std::memmove(block.data(), p, carried);
    }
    flush();
    if (out.lines == 0) out.error = path + ": the file holds no line";
    return out;
}
