// The plot settings file: the lanes' set-up (name, unit, scale and offset, y range, hidden,
// shared axis), the sample period and the trigger, per user, read by the live plot and by
// scanview alike. A file of its own, so the program's settings file keeps only its own keys.
//
//   [Plot]                      [Lane Col 2]             [Trigger]
//   Period=0.00005              Name=Position            Mode=normal   (off, auto, normal, single)
//   Window=10  (s, followed)
//                               Unit=mm                  Lane=Col 2
//                               Scale=0.001              Edge=rising   (rising, falling, either)
//                               Offset=0                 Level=0
//                               Min=-10                  Hysteresis=0.5
//                               Max=10     (both: fixed) Pre=50        (percent of the window)
//                               Hidden=0
//                               Axis=1     (same non-zero Axis: one shared axis)
//
// Lane sections are named after the lane's own name, as the log's columns are. A ";" at the start
// of a value or after a blank begins a comment. The file is read once, and only up to
// kMaxPlotSettingsBytes: a larger one is not a settings file anyone wrote by hand. Numbers are read
// without regard to the locale; a value that does not parse leaves the default, and it, any
// section or key the plot does not know and any line that is no key=value are named in the
// problems, with their line numbers. Texts are UTF-8, as written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plot/plotview.h"
#include "plot/trigger.h"

inline constexpr std::size_t kMaxPlotSettingsBytes = 64 * 1024;

struct PlotSettings {
    double period = 0;
    double windowSeconds = 0;      // the followed window's length; 0: the window's default
    std::vector<LaneStyle> lanes;  // one per lane name asked for, in that order
    bool triggerOn = false;
    TriggerSettings trigger;
    // The [Math] section's lines (number, text) as written: derived lanes, read by their own
    // reader (analysis/derivedlanes.h).
    std::vector<std::pair<int, std::string>> mathLines;
};

// A finite number in the C locale's form (an optional sign, a point for the decimals, an
// exponent), the whole text; none for anything else.
std::optional<double> ParsePlotNumber(std::string_view text);

// $XDG_CONFIG_HOME/scanbench/plot.ini, or ~/.config/scanbench/plot.ini.
std::string PlotSettingsPath();

// A missing file is no problem: every lane as its name says, nothing fixed, trigger off.
// Problems are added without the file's name ("line 3: ...: why"), for the caller to give it.
PlotSettings ReadPlotSettings(const std::string& path, const std::vector<std::string>& laneNames,
                              std::vector<std::string>* problems = nullptr);

// Keeps what the window changes: each lane's Hidden, the period, the followed window's length
// and the trigger. Only keys whose value differs from what the file says are written, each where
// it stands with its comment; every other line stays as it was, and a file that already says it
// all is not touched. The file is replaced whole (written beside it, then renamed). Empty on
// success, else the reason; a file too large to read is never rewritten.
std::string WritePlotSettings(const std::string& path, const PlotSettings& settings,
                              const std::vector<std::string>& laneNames);
