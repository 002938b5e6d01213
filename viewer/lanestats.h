// Figures of each lane over a stretch of a log, gathered block by block in constant memory:
// count, NaN count, minimum, maximum, mean, root mean square, population standard deviation and
// peak to peak. They are the plot's measurements (the same summation, the same figures), so
// `--stats` and the window's table agree; NaN records count only as `nan`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/minmaxpyramid.h"

class LaneStats {
  public:
    explicit LaneStats(int lanes) : lanes_(static_cast<std::size_t>(lanes)) {}
    // `rows` records of Lanes() doubles side by side.
    void Add(const double* values, int64_t rows);
    int Lanes() const { return static_cast<int>(lanes_.size()); }
    Measures Figures(int lane) const { return Measure(lanes_[static_cast<std::size_t>(lane)]); }

  private:
    std::vector<BinStats> lanes_;
};

// A figure as the reports write it: the shortest text that reads back to the same double, or
// "+INF", "-INF", "NAN".
std::string FigureText(double v);

// The report of `scanview --stats`: a table, or one JSON object.
std::string StatsTable(const LaneStats& stats, const std::vector<std::string>& names);
std::string StatsJson(const LaneStats& stats, const std::vector<std::string>& names,
                      const std::string& file, int64_t from, int64_t to);
