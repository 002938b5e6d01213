// CSV: a header line of the column names (with the unit in brackets where one is given), then
// one line per record, comma-separated. A number the log wrote plainly (a sign, at most 15
// digits and a point) is carried as written: the reader has checked it, and any correct reader
// takes the same double from it. Anything else (an infinity, NaN, an exponent, more digits) is
// the shortest text that reads back to the double read. The lines are made on the cores that
// parse them; only the writing is in file order.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/atomicoutput.h"
#include "platform/writebehind.h"
#include "plot/csvexport.h"
#include "viewer/recordexport.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The most a line's part can take: a number is at most 24 characters as to_chars writes it
// (and a plain one no longer than it was), then a comma or the line end.
constexpr std::size_t kNumberRoom = 25;

// The block's lines as CSV, from the text the reader checked and the values it read.
void CsvLines(const char* text, LineBlock& b) {
    const std::size_t room = static_cast<std::size_t>(b.end - b.offset) +
                             static_cast<std::size_t>(b.lines) * kDataTxtColumns * kNumberRoom;
    if (b.made.size() < room) b.made.resize(room);
    b.madeEnds.resize(static_cast<std::size_t>(b.lines));
    char* out = b.made.data();
    const char* p = text;
    const double* row = b.rows.data();
    for (int64_t line = 0; line < b.lines; ++line, row += kDataTxtColumns) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', kDataTxtMaxLine + 2));
        const char* content = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
        for (int c = 0; c < kDataTxtColumns; ++c) {
            while (IsBlank(*p)) ++p;
            if (c > 0) *out++ = ',';
            // Copied as it is checked, in one pass: taken back for the few that are not plain.
            char* const start = out;
            p += *p == '+';
            if (p < content && *p == '-') *out++ = *p++;
            int digits = 0;
            bool point = false, plain = true;
            for (; p < content && !IsBlank(*p); ++p) {
                const char ch = *p;
                if (ch >= '0' && ch <= '9')
                    ++digits;
                else if (ch == '.' && !point)
                    point = true;
                else
                    plain = false;
                *out++ = ch;
            }
            if (!plain || digits < 1 || digits > 15)
                out = std::to_chars(start, start + kNumberRoom, row[c]).ptr;
        }
        *out++ = '\n';
        b.madeEnds[static_cast<std::size_t>(line)] = static_cast<uint32_t>(out - b.made.data());
        p = nl + 1;
    }
}

class CsvExport final : public RecordExport {
  public:
    explicit CsvExport(std::string path) : path_(std::move(path)) {}

    bool Open(std::string& error) { return output_.Open(path_, error); }

    bool Put(const std::string& text) { return Put(text.data(), text.size()); }
    bool Put(const char* at, std::size_t left) {
        while (left > 0) {
            const ssize_t n = ::write(output_.Fd(), at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
                output_.Abandon();
                return false;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
            behind_.Wrote(output_.Fd(), n);
        }
        return true;
    }

    std::function<void(const char*, LineBlock&)> Prepare() const override { return CsvLines; }

    bool Write(const LineBlock& b, int64_t first, int64_t n) override {
        if (n <= 0) return true;
        const std::size_t from = first > 0 ? b.madeEnds[static_cast<std::size_t>(first - 1)] : 0;
        const std::size_t to = b.madeEnds[static_cast<std::size_t>(first + n - 1)];
        return Put(b.made.data() + from, to - from);
    }

    bool Finish() override { return output_.Commit(error_); }

  private:
    std::string path_;
    AtomicOutput output_;
    WriteBehind behind_;
};

}  // namespace

std::unique_ptr<RecordExport> OpenCsvExport(const std::string& path,
                                            const std::vector<std::string>& columns,
                                            const std::vector<std::string>& units,
                                            std::string& error) {
    auto out = std::make_unique<CsvExport>(path);
    if (!out->Open(error)) return nullptr;
    std::vector<std::string> header;
    for (std::size_t c = 0; c < columns.size(); ++c)
        header.push_back(c < units.size() && !units[c].empty() ? columns[c] + " [" + units[c] + "]"
                                                               : columns[c]);
    if (!out->Put(CsvHeaderLine(header))) {
        error = out->Error();
        return nullptr;
    }
    return out;
}
