// The live plot's trigger: finds where one lane crosses a level (rising, falling or either edge,
// with hysteresis so noise around the level does not fire it again) in the records as they
// arrive, and says which triggered window is complete and may be shown. Runs on the plot's timer
// after the hand-over's drain, never inside the tick; no Qt.
#pragma once

#include <cstdint>

#include "plot/seriesviews.h"

enum class TriggerEdge { Rising, Falling, Either };
enum class TriggerMode {
    Auto,    // shows triggered windows; free-runs when nothing triggers within the timeout
    Normal,  // shows the last triggered window, waits for the next
    Single,  // captures one window and holds it until re-armed
};

struct TriggerSettings {
    int lane = 0;
    double level = 0;
    double hysteresis = 0;  // the signal must first go this far beyond the level's other side
    TriggerEdge edge = TriggerEdge::Rising;
    double pre = 0.5;  // share of the window before the trigger point, 0 .. 1
    TriggerMode mode = TriggerMode::Auto;
};

// What the operator is told: waiting for a trigger, showing a triggered window (and waiting
// for the next), or holding a single capture until re-armed.
enum class TriggerState { Armed, Triggered, Stopped };

class TriggerSearch {
  public:
    // New settings forget what the old ones found and wait for the next event from record `now`
    // on (the records already there happened before the operator asked).
    void Configure(const TriggerSettings& settings, int64_t now = 0);
    const TriggerSettings& Settings() const { return settings_; }
    // A new scan: nothing searched, nothing shown.
    void Reset();
    // Forgets the shown (or captured) window and waits for the next event from record `now` on.
    void Rearm(int64_t now);
    TriggerState State() const;

    // Searches the records that arrived since the last call, for windows of `window` records.
    // Records that fell out of the series' detail ring before they were searched are skipped.
    void Search(SeriesReadings series, int64_t window);

    // The trigger point of the last complete window; -1 when none.
    int64_t Shown() const { return shown_; }
    // A trigger found whose window is still filling; -1 when none.
    int64_t Pending() const { return pending_; }
    // Single mode and a window captured: nothing more is searched until Rearm.
    bool Held() const { return held_; }
    int64_t Searched() const { return searched_; }
    // Records searched since the last trigger fired (or since arming); Auto mode free-runs past
    // its timeout by this.
    int64_t SinceTrigger() const { return searched_ - lastFired_; }
    // The first record of the window around trigger point t.
    int64_t WindowStart(int64_t t, int64_t window) const;

  private:
    // Searches records [from, to) of the lane's ring; returns the first trigger, or -1.
    int64_t Scan(SeriesReadings series, int64_t from, int64_t to);

    TriggerSettings settings_;
    int64_t searched_ = 0;
    int64_t lastFired_ = 0;
    int64_t shown_ = -1, pending_ = -1;
    bool held_ = false;
    bool armedRise_ = false, armedFall_ = false;
};
