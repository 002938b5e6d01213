// Figures of each lane over a stretch of a log, gathered line by line in constant memory:
// count, NaN count, minimum, maximum, mean, root mean square, population standard deviation and
// peak to peak. NaN records count only as `nan`. Finite values are summed with Welford's update,
// so a large offset does not swamp the deviation; infinities give infinite or undefined figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LaneFigures {
    int64_t count = 0, nan = 0;
    double min = 0, max = 0, mean = 0, rms = 0, std = 0, pp = 0;  // NaN where undefined
};

class LaneStats {
  public:
    explicit LaneStats(int lanes) : lanes_(static_cast<std::size_t>(lanes)) {}
    // `rows` records of Lanes() doubles side by side.
    void Add(const double* values, int64_t rows);
    int Lanes() const { return static_cast<int>(lanes_.size()); }
    LaneFigures Figures(int lane) const;

  private:
    struct Sums {
        int64_t finite = 0, nan = 0, posInf = 0, negInf = 0;
        double min = 0, max = 0;
        double mean = 0, m2 = 0, squares = 0;
    };
    std::vector<Sums> lanes_;
};

// A figure as the reports write it: the shortest text that reads back to the same double, or
// "+INF", "-INF", "NAN".
std::string FigureText(double v);

// The report of `scanview --stats`: a table, or one JSON object.
std::string StatsTable(const LaneStats& stats, const std::vector<std::string>& names);
std::string StatsJson(const LaneStats& stats, const std::vector<std::string>& names,
                      const std::string& file, int64_t from, int64_t to);
