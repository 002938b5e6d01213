#include "viewer/lanestats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

void LaneStats::Add(const double* values, int64_t rows) {
    const std::size_t n = lanes_.size();
    for (int64_t r = 0; r < rows; ++r, values += n) {
        for (std::size_t l = 0; l < n; ++l) {
            const double v = values[l];
            Sums& s = lanes_[l];
            if (std::isnan(v)) {
                ++s.nan;
                continue;
            }
            if (s.finite + s.posInf + s.negInf == 0) s.min = s.max = v;
            if (v < s.min) s.min = v;
            if (v > s.max) s.max = v;
            if (std::isinf(v)) {
                ++(v > 0 ? s.posInf : s.negInf);
                continue;
            }
            ++s.finite;
            const double d = v - s.mean;
            s.mean += d / static_cast<double>(s.finite);
            s.m2 += d * (v - s.mean);
            s.squares += v * v;
        }
    }
}

LaneFigures LaneStats::Figures(int lane) const {
    const Sums& s = lanes_[static_cast<std::size_t>(lane)];
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    LaneFigures f;
    f.nan = s.nan;
    f.count = s.finite + s.posInf + s.negInf;
    if (f.count == 0) {
        f.min = f.max = f.mean = f.rms = f.std = f.pp = kNan;
        return f;
    }
    f.min = s.min;
    f.max = s.max;
    f.pp = s.max - s.min;
    const auto n = static_cast<double>(s.finite);
    if (s.posInf > 0 || s.negInf > 0) {
        f.mean = s.posInf > 0 && s.negInf > 0 ? kNan : (s.posInf > 0 ? kInf : -kInf);
        f.rms = kInf;
        f.std = kNan;
    } else {
        f.mean = s.mean;
        f.rms = std::sqrt(s.squares / n);
        f.std = std::sqrt(std::max(0.0, s.m2 / n));
    }
    return f;
}

std::string FigureText(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "+INF" : "-INF";
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double v) {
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
        const LaneFigures f = stats.Figures(lane);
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
    std::string out = "{\"file\": " + JsonString(file) + ", \"from\": " + std::to_string(from) +
                      ", \"to\": " + std::to_string(to) + ", \"lanes\": [";
    for (int lane = 0; lane < stats.Lanes(); ++lane) {
        const LaneFigures f = stats.Figures(lane);
        if (lane > 0) out += ", ";
        out += "{\"name\": " + JsonString(names[static_cast<std::size_t>(lane)]) +
               ", \"count\": " + std::to_string(f.count) + ", \"nan\": " + std::to_string(f.nan) +
               ", \"min\": " + JsonNumber(f.min) + ", \"max\": " + JsonNumber(f.max) +
               ", \"mean\": " + JsonNumber(f.mean) + ", \"rms\": " + JsonNumber(f.rms) +
               ", \"std\": " + JsonNumber(f.std) + ", \"pp\": " + JsonNumber(f.pp) + "}";
    }
    return out + "]}\n";
}
