#include "plot/csvexport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A header from the settings file may hold a comma or a quote: then it is quoted.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + '"';
}

}  // namespace

CsvResult WriteCsv(const std::string& path, const ScanSeries& series,
                   const std::vector<std::string>& names, int64_t first, int64_t last,
                   const std::string& xName, int64_t xOrigin) {
    std::vector<CsvColumn> columns;
    for (int lane = 0; lane < series.Lanes(); ++lane)
        columns.push_back({lane,
                           lane < static_cast<int>(names.size())
                               ? names[static_cast<std::size_t>(lane)]
                               : std::to_string(lane + 1),
                           1, 0});
    return WriteCsvColumns(path, series, columns, first, last, xName, xOrigin);
}

CsvResult WriteCsvColumns(const std::string& path, const ScanSeries& series,
                          const std::vector<CsvColumn>& columns, int64_t first, int64_t last,
                          const std::string& xName, int64_t xOrigin, double period) {
    CsvResult result;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, series.Count());
    const int64_t held = std::max(first, series.DetailBegin());
    const int64_t heldEnd = std::min(last, series.DetailEnd());
    result.notHeld = std::max<int64_t>(0, last - first) - std::max<int64_t>(0, heldEnd - held);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    std::string line = xName;
    if (period > 0) line += ",time [s]";
    for (const CsvColumn& c : columns) line += "," + Field(c.header);
    line += '\n';
    std::string out = line;
    char number[32];
    bool failed = false;
    for (int64_t x = held; x < heldEnd && !failed; ++x) {
        out += std::to_string(x + xOrigin);
        if (period > 0) {
            out += ',';
            const double t = static_cast<double>(x + xOrigin) * period;
            out.append(number, std::to_chars(number, number + sizeof number, t).ptr);
        }
        for (const CsvColumn& c : columns) {
            out += ',';
            double v = series.Value(c.lane, x);
            if (c.scale != 1 || c.offset != 0) v = v * c.scale + c.offset;
            const auto r = std::to_chars(number, number + sizeof number, v);
            out.append(number, r.ptr);
        }
        out += '\n';
        ++result.written;
        if (out.size() >= (1u << 20)) {
            failed = std::fwrite(out.data(), 1, out.size(), file.get()) != out.size();
            out.clear();
        }
    }
    if (!failed) failed = std::fwrite(out.data(), 1, out.size(), file.get()) != out.size();
    if (!failed) failed = std::fflush(file.get()) != 0;
    if (failed) result.error = path + ": " + std::strerror(errno);
    if (std::fclose(file.release()) != 0 && !failed) {
        failed = true;
        result.error = path + ": " + std::strerror(errno);
    }
    if (failed) result.written = 0;
    return result;
}
