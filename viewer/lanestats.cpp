/*
 * Gathers each lane's BinStats over interleaved records and turns them into the two reports of the
 * stats command. Add feeds each lane from a strided view of a block of records. StatsTable and
 * StatsJson then read each lane's Measures through Figures and format every figure with
 * FigureText, so the table and the JSON print the same text for a value.
 */
#include "viewer/lanestats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/jsontext.h"

void LaneStats::Add(const double* values, int64_t rows) {
    const std::size_t n = lanes_.size();
    // In pieces the cache holds: each lane's values are read twice.
    constexpr int64_t kPiece = 4096;
    // Rows are taken kPiece at a time, and within a piece every lane reads its column with a
    // stride of n doubles starting at offset l; for 10000 rows the pieces are 4096, 4096 and 1808,
    // the last bounded by rows - r.
    for (int64_t r = 0; r < rows; r += kPiece)
        for (std::size_t l = 0; l < n; ++l)
            lanes_[l].Add(BinStats::Of(reinterpret_cast<const unsigned char*>(values + r * n + l),
                                       n * sizeof(double), std::min(kPiece, rows - r)));
}

std::string FigureText(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "+INF" : "-INF";
    char text[32];
    // NaN and the infinities were returned above, so to_chars here writes the shortest text that
    // reads back to v, which fits in the 32 bytes.
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

namespace {

std::string JsonNumber(double v) {
    // JSON has no literal for NaN or infinity, so those go as the strings "NAN", "+INF" and
    // "-INF", while finite values stay bare numbers.
    return std::isfinite(v) ? FigureText(v) : "\"" + FigureText(v) + "\"";
}

}  // namespace

std::string StatsTable(const LaneStats& stats, const std::vector<std::string>& names) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-8s %12s %8s %14s %14s %14s %14s %14s %14s\n", "lane",
                  "count", "nan", "min", "max", "mean", "rms", "std", "pp");
    out += line;
    for (int lane = 0; lane < stats.Lanes(); ++lane) {
        const Measures f = stats.Figures(lane);
        // names is indexed by lane without a check, so it needs at least Lanes() entries; a name
        // longer than 8 characters widens its row instead of being cut.
        std::snprintf(line, sizeof line, "%-8s %12lld %8lld %14s %14s %14s %14s %14s %14s\n",
                      names[static_cast<std::size_t>(lane)].c_str(),
                      static_cast<long long>(f.count), static_cast<long long>(f.nan),
                      FigureText(f.min).c_str(), FigureText(f.max).c_str(),
                      FigureText(f.mean).c_str(), FigureText(f.rms).c_str(),
                      FigureText(f.std).c_str(), FigureText(f.pp).c_str());
        out += line;
    }
    return out;
}

std::string StatsJson(const LaneStats& stats, const std::vector<std::string>& names,
                      const std::string& file, int64_t from, int64_t to) {
    // The head carries the file and the from/to bounds as given, and each lane becomes one object
    // in the lanes array, separated by ", ".
    std::string out = "{\"file\": " + JsonString(file) + ", \"from\": " + std::to_string(from) +
                      ", \"to\": " + std::to_string(to) + ", \"lanes\": [";
    for (int lane = 0; lane < stats.Lanes(); ++lane) {
        const Measures f = stats.Figures(lane);
        if (lane > 0) out += ", ";
        out += "{\"name\": " + JsonString(names[static_cast<std::size_t>(lane)]) +
               ", \"count\": " + std::to_string(f.count) + ", \"nan\": " + std::to_string(f.nan) +
               ", \"min\": " + JsonNumber(f.min) + ", \"max\": " + JsonNumber(f.max) +
               ", \"mean\": " + JsonNumber(f.mean) + ", \"rms\": " + JsonNumber(f.rms) +
               ", \"std\": " + JsonNumber(f.std) + ", \"pp\": " + JsonNumber(f.pp) + "}";
    }
    return out + "]}\n";
}
