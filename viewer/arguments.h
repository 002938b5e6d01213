// scanview's command line, without Qt, so that a fuzzer can build it alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scanview {

inline constexpr int kDefaultWidth = 1200;
inline constexpr int kDefaultHeight = 800;
inline constexpr int kMaxSide = 16384;
// The smallest picture that still shows something: the plot's margins (132 + 10 across,
// 6 + 22 down), 64 columns of plot, and room for each of the seven lanes' two y labels and
// its name. main.cpp checks these against the plot's layout.
inline constexpr int kMinWidth = 132 + 10 + 64;
inline constexpr int kMinHeight = 6 + 22 + 7 * 16;

// Seconds per record that --period takes: from a picosecond to eleven days, so that every
// frequency and time computed from it is a finite number.
inline constexpr double kMinPeriod = 1e-12;
inline constexpr double kMaxPeriod = 1e6;

// A lane given by a name that is no column's: a derived lane's, resolved once the derived lanes
// are compiled (the plot settings may define it).
inline constexpr int kLaneByName = 1000;

struct Arguments {
    std::string file;
    std::optional<std::string> png;
    std::optional<std::string> exportTo;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    bool sized = false;
    bool follow = false;
    bool stats = false;
    bool json = false;
    bool ranged = false;
    int64_t from = 1, to = INT64_MAX;  // lines, 1-based, inclusive
    // --spectrum LANE or --step LANE: the lane's column, 0-based (kLaneByName: the name in
    // spectrumName or stepName); -1 without.
    int spectrumLane = -1;
    int stepLane = -1;
    std::string spectrumName, stepName;
    // --xy X:Y (with --png): the lanes as for --spectrum; -1 without.
    int xLane = -1, yLane = -1;
    std::string xName, yName;
    bool equal = false;  // --equal: the same units per pixel on both axes
    // --math NAME=EXPR or NAME[unit]=EXPR, in the order given; checked as text only.
    std::vector<std::string> math;
    std::optional<std::string> window;  // a window function's name, checked
    std::optional<double> period;       // seconds per record, > 0
};

extern const char* const kUsage;

// The arguments, or the reason they are wrong (empty for no arguments that make sense together
// and say nothing more: the usage then says it all). The reason may hold the user's bytes as
// given: print it through ascii::Printable.
std::optional<Arguments> Parse(int argc, char** argv, std::string& why);

}  // namespace scanview
