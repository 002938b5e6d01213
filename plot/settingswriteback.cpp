/*
 * Reads the plot settings file and writes the window's current state back to it. The path is
 * attached only after the read, so applying what was read does not write. Write builds the
 * settings from the view and keeps the file's own trigger when the window has no trigger row.
 */
#include "plot/settingswriteback.h"

#include <QCoreApplication>

PlotSettings SettingsWriteBack::Read(const std::string& path, std::vector<std::string>* problems) {
    // Clearing the path detaches, so Write returns an empty note and writes nothing until Attach
    // is called again.
    path_.clear();
    return ReadPlotSettings(path, laneKeys_, problems);
}

QString SettingsWriteBack::Write(
    const PlotView& view, int lanes, double windowSeconds,
    const std::optional<std::pair<bool, TriggerSettings>>& trigger) const {
    if (path_.empty()) return {};
    PlotSettings s;
    s.period = view.period;
    s.windowSeconds = windowSeconds;
    for (int lane = 0; lane < lanes; ++lane) s.lanes.push_back(view.Style(lane));
    if (trigger) {
        s.triggerOn = trigger->first;
        s.trigger = trigger->second;
    } else {
        // With no trigger row, the file is read again so that its stored trigger is carried into
        // the settings written rather than replaced by defaults.
        const PlotSettings old = ReadPlotSettings(path_, laneKeys_);
        s.triggerOn = old.triggerOn;
        s.trigger = old.trigger;
    }
    const std::string error = WritePlotSettings(path_, s, laneKeys_);
    if (error.empty()) return {};
    return QCoreApplication::translate("PlotWindow", "Plot settings not saved: %1")
        .arg(QString::fromStdString(error));
}
