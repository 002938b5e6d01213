/*
 * Turns series records into CSV text and writes it to a file that AtomicOutput only commits once
 * every write has succeeded. Header fields are quoted only where needed. Numbers come from
 * std::to_chars, so no locale can change them. Only records the series still holds in detail are
 * written, and the text is flushed in chunks of about a megabyte.
 */
#include "plot/csvexport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/atomicoutput.h"
#include "plot/recordtime.h"

std::string CsvField(const std::string& text) {
    // Fields without a comma, quote or line end stay as they are; otherwise quotes are doubled and
    // the whole is wrapped, so a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + '"';
}

std::string CsvHeaderLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    return line + '\n';
}

void AppendCsvNumber(std::string& out, double v) {
    char number[32];
    // std::to_chars without a format gives the shortest text that reads back to the same double.
    out.append(number, std::to_chars(number, number + sizeof number, v).ptr);
}

namespace {

// All of `text`, or errno's reason (ENOSPC for a write that took nothing).
int WriteAll(int fd, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes no bytes is reported as ENOSPC rather than retried, so a full disk
        // cannot make the loop spin forever.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

CsvResult WriteCsvColumns(const std::string& path, SeriesReadings series,
                          const std::vector<CsvColumn>& columns, int64_t first, int64_t last,
                          const std::string& xName, int64_t xOrigin, double period) {
    CsvResult result;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, series.Count());
    const int64_t held = std::max(first, series.DetailBegin());
    const int64_t heldEnd = std::min(last, series.DetailEnd());
    // Records of the range outside the detail window, for example range [0, 1000) with detail
    // [400, 1000): held is [400, 1000), so 600 are written and notHeld is 400; an empty range
    // gives 0 either way.
    result.notHeld = std::max<int64_t>(0, last - first) - std::max<int64_t>(0, heldEnd - held);

    AtomicOutput file;
    if (!file.Open(path, result.error)) return result;
    std::vector<std::string> header{xName};
    if (period > 0) header.emplace_back("time [s]");
    for (const CsvColumn& c : columns) header.push_back(c.header);
    std::string out = CsvHeaderLine(header);
    int failed = 0;
    for (int64_t x = held; x < heldEnd && !failed; ++x) {
        out += std::to_string(x + xOrigin);
        if (period > 0) {
            out += ',';
            AppendCsvNumber(out, RecordTime(static_cast<double>(x), xOrigin, period));
        }
        for (const CsvColumn& c : columns) {
            out += ',';
            // The field stays empty, but the comma is still written, so later columns keep their
            // place.
            if (!series.HasDetail(c.lane, x)) continue;  // a lane the log does not hold
            double v = series.Value(c.lane, x);
            if (c.scale != 1 || c.offset != 0) v = v * c.scale + c.offset;
            AppendCsvNumber(out, v);
        }
        out += '\n';
        ++result.written;
        // Flushing at 1 MiB bounds the buffer whatever the range's length; a failed flush also
        // ends the loop.
        if (out.size() >= (1u << 20)) {
            failed = WriteAll(file.Fd(), out);
            out.clear();
        }
    }
    if (!failed) failed = WriteAll(file.Fd(), out);
    if (failed)
        result.error = path + ": " + std::strerror(failed);
    else
        file.Commit(result.error, false);  // on the GUI thread during a scan: no wait for the disk
    // Without a committed file no lines count as written, whatever was buffered before the
    // failure.
    if (!result.error.empty()) result.written = 0;
    return result;
}
