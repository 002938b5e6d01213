// The plot settings file as a window keeps it: read once, its values applied, and from then on
// what the operator changes there (hidden lanes, the period, the followed window, the trigger)
// written back, only where it differs from what the file says. A window without a trigger row
// leaves the file's trigger as it is.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>

#include "plot/plotrender.h"
#include "plot/plotsettings.h"

class SettingsWriteBack {
  public:
    // The lanes' own names: the file's lane sections.
    explicit SettingsWriteBack(QStringList laneKeys) : laneKeys_(std::move(laneKeys)) {}
    const QStringList& LaneKeys() const { return laneKeys_; }

    // Reads the file. Nothing is written back until Attach: the window applies what it read
    // first, and its own controls' changes must not write the file while it does.
    PlotSettings Read(const std::string& path, QStringList* problems);
    void Attach(const std::string& path) { path_ = path; }
    bool Attached() const { return !path_.empty(); }

    // What the window shows: its view's lanes and period, the followed window's length (0: a
    // window that follows nothing) and the trigger row's state (none: no row). Empty when written
    // or not attached, else the note for the operator.
    QString Write(const PlotView& view, int lanes, double windowSeconds,
                  const std::optional<std::pair<bool, TriggerSettings>>& trigger) const;

  private:
    QStringList laneKeys_;
    std::string path_;
};
