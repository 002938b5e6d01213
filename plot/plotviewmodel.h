// What the plot window shows of a series and how it moves, without a widget: following the
// newest records, the rate they arrive at, the limits of zoom and pan, and where a trigger puts
// the view. The window feeds it the series' count and the time of its frames and draws what it
// says; tests drive it with numbers alone.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "plot/trigger.h"

// The records in view: [x0, x1), fractional at either end.
struct ViewRange {
    double x0 = 0;
    double x1 = 1;
    double Span() const { return x1 - x0; }
    bool operator==(const ViewRange&) const = default;
};

class PlotViewModel {
  public:
    static constexpr double kMinSpan = 8;  // records: the deepest zoom
    static constexpr double kDefaultWindowSeconds = 10.0;
    static constexpr int64_t kRateWindowMs = 2000;
    static constexpr double kAutoTimeoutSeconds = 1.0;
    // Records per second Auto's timeout goes by before the rate is known (the board's top rate).
    static constexpr double kAssumedRate = 20000.0;

    bool Following() const { return following_; }
    void SetFollowing(bool on) { following_ = on; }
    double WindowSeconds() const { return windowSeconds_; }
    // False (and nothing changed) for a length that is not above 0.
    bool SetWindowSeconds(double seconds);

    // The series held `count` records at `nowMs` (any clock's milliseconds, only differences
    // count). The rate is taken over the last two seconds or so, so the followed window's
    // length follows a change of the board's rate within a few frames; it is known from half a
    // second after the first record.
    void SampleRate(int64_t nowMs, int64_t count);
    // Records per second; 0 while unknown.
    double Rate() const { return rate_; }

    // Another clock: the samples taken on the old one are dropped, the rate stays until new ones
    // tell another.
    void RestartRate() { rateStarted_ = false; }
    // A new scan: the rate, the followed span and the trigger start afresh.
    void ForgetScan();

    // The followed window's length in records: the window's seconds at the rate, the whole scan
    // so far before the rate is known; never below kMinSpan.
    double FollowSpan(int64_t count) const;
    // The last `span` records in `columns` pixel columns, moving by whole columns so the columns
    // already drawn keep their records. The span is kept while a new one stays within 3 % of it,
    // for the same reason.
    ViewRange Follow(double span, int64_t count, int columns);
    // How far the followed view's last column reaches past the newest record.
    double FollowOvershoot() const { return followOvershoot_; }

    // `factor` above 1 zooms in, keeping `around` where it is; never narrower than kMinSpan,
    // never wider than the series, never before record 0 or past the end.
    static ViewRange Zoomed(ViewRange view, double factor, double around, int64_t count);
    // Moved by `records`, the span kept, within [0, count) (or [0, span) when shorter).
    static ViewRange Panned(ViewRange view, double records, int64_t count);
    static ViewRange All(int64_t count);
    // A cursor lies on a record of the series, at most half a record before its end.
    static double ClampCursor(double record, int64_t count);

    // The trigger: while on, a followed view shows the last complete triggered window.
    void SetTrigger(bool on, const TriggerSettings& settings, int64_t now);
    bool TriggerOn() const { return triggerOn_; }
    void RearmTrigger(int64_t now);
    const TriggerSearch& Trigger() const { return trigger_; }
    // Auto with nothing triggered within its timeout: the plain followed view.
    bool FreeRunning() const { return freeRunning_; }

    struct Triggered {
        enum class What {
            Follow,  // nothing to show: follow as without a trigger (Auto free-running)
            Hold,    // Normal or Single waiting: the view stays
            Show,    // the window [x0, x0 + span) around trigger point `point`
        } what = What::Follow;
        int64_t point = -1;
        double x0 = 0;
    };
    // Searches the records that arrived and says what a followed view of `span` records shows.
    Triggered SearchTrigger(SeriesReadings series, int64_t span);

  private:
    bool following_ = false;
    double windowSeconds_ = kDefaultWindowSeconds;
    bool rateStarted_ = false;
    std::deque<std::pair<int64_t, int64_t>> rateSamples_;  // (ms, records)
    double rate_ = 0;
    double followSpan_ = 0;
    double followOvershoot_ = 0;
    TriggerSearch trigger_;
    bool triggerOn_ = false;
    bool freeRunning_ = false;
};

// A trigger set in a lane's shown units (value x scale + offset) as the search needs it, in the
// recorded values: the level and hysteresis taken back through the scale, and a rising edge of
// the shown lane a falling one of the record where the scale is negative.
TriggerSettings TriggerInRecordUnits(const TriggerSettings& shown, double scale, double offset);
