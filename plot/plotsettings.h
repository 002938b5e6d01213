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
// Lane sections are named after the lane's own name, as the log's columns are. Numbers are
// read without regard to the locale; a value that does not parse leaves the default and is named
// in the problems.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "plot/plotrender.h"
#include "plot/trigger.h"

struct PlotSettings {
    double period = 0;
    double windowSeconds = 0;      // the followed window's length; 0: the window's default
    std::vector<LaneStyle> lanes;  // one per lane name asked for, in that order
    bool triggerOn = false;
    TriggerSettings trigger;
};

// $XDG_CONFIG_HOME/scanbench/plot.ini, or ~/.config/scanbench/plot.ini.
std::string PlotSettingsPath();

// A missing file is no problem: every lane as its name says, nothing fixed, trigger off.
PlotSettings ReadPlotSettings(const std::string& path, const QStringList& laneNames,
                              QStringList* problems = nullptr);

// Keeps what the window changes: each lane's Hidden, the period, the followed window's length
// and the trigger; every other
// line of the file stays as it was. Empty on success, else the reason.
QString WritePlotSettings(const std::string& path, const PlotSettings& settings,
                          const QStringList& laneNames);
