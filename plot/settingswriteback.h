// The plot settings file as a window keeps it: read once, its values applied, and from then on
// what the operator changes there (hidden lanes, the period, the followed window, the trigger)
// written back, only where it differs from what the file says. A window without a trigger row
// leaves the file's trigger as it is.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/plotsettings.h"
#include "plot/plotview.h"

class SettingsWriteBack {
  public:
    // The lanes' own names: the file's lane sections.
    explicit SettingsWriteBack(std::vector<std::string> laneKeys)
        : laneKeys_(std::move(laneKeys)) {}
    const std::vector<std::string>& LaneKeys() const { return laneKeys_; }

    // Reads the file. Nothing is written back until Attach: the window applies what it read
    // first, and its own controls' changes must not write the file while it does.
    PlotSettings Read(const std::string& path, std::vector<std::string>* problems);
    void Attach(const std::string& path) { path_ = path; }
    bool Attached() const { return !path_.empty(); }

    // What the window shows: its view's lanes and period, the followed window's length (0: a
    // window that follows nothing) and the trigger row's state (none: no row). Empty when written
    // or not attached, else the note for the operator.
    QString Write(const PlotView& view, int lanes, double windowSeconds,
                  const std::optional<std::pair<bool, TriggerSettings>>& trigger) const;

  private:
    std::vector<std::string> laneKeys_;
    std::string path_;
};
