#include "plot/trigger.h"

#include <algorithm>
#include <cmath>

void TriggerSearch::Configure(const TriggerSettings& settings, int64_t now) {
    settings_ = settings;
    settings_.pre = std::clamp(settings.pre, 0.0, 1.0);
    settings_.hysteresis = std::abs(settings.hysteresis);
    Rearm(now);
}

void TriggerSearch::Reset() {
    searched_ = 0;
    lastFired_ = 0;
    shown_ = pending_ = -1;
    held_ = false;
    armedRise_ = armedFall_ = false;
}

void TriggerSearch::Rearm(int64_t now) {
    held_ = false;
    shown_ = pending_ = -1;
    armedRise_ = armedFall_ = false;
    searched_ = std::max(searched_, now);
    lastFired_ = searched_;
}

TriggerState TriggerSearch::State() const {
    if (held_) return TriggerState::Stopped;
    return shown_ >= 0 ? TriggerState::Triggered : TriggerState::Armed;
}

int64_t TriggerSearch::WindowStart(int64_t t, int64_t window) const {
    return t - static_cast<int64_t>(std::llround(settings_.pre * static_cast<double>(window)));
}

int64_t TriggerSearch::Scan(SeriesReadings series, int64_t from, int64_t to) {
    const int lane = settings_.lane;
    const double level = settings_.level, band = settings_.hysteresis;
    const bool rising = settings_.edge != TriggerEdge::Falling;
    const bool falling = settings_.edge != TriggerEdge::Rising;
    // Armed once the signal has been beyond the band on the edge's starting side; fires where
    // it then reaches the level. NaN neither arms nor fires.
    for (int64_t x = from; x < to; ++x) {
        const double v = series.Value(lane, x);
        if (rising) {
            if (v < level - band) {
                armedRise_ = true;
            } else if (armedRise_ && v >= level) {
                armedRise_ = armedFall_ = false;
                searched_ = x + 1;
                return x;
            }
        }
        if (falling) {
            if (v > level + band) {
                armedFall_ = true;
            } else if (armedFall_ && v <= level) {
                armedRise_ = armedFall_ = false;
                searched_ = x + 1;
                return x;
            }
        }
    }
    searched_ = to;
    return -1;
}

void TriggerSearch::Search(SeriesReadings series, int64_t window) {
    window = std::max<int64_t>(window, 1);
    const int64_t count = series.Count();
    if (settings_.lane < 0 || settings_.lane >= series.Lanes()) return;
    if (searched_ > count) Reset();  // the series was cleared under us
    // The window around t is [t - before, t + post): complete once record t + post - 1 arrived.
    const int64_t post = window + WindowStart(0, window);
    while (!held_) {
        if (pending_ >= 0) {
            // A window is filling: triggers inside it are not searched (the hold-off).
            if (pending_ + post > count) return;
            shown_ = pending_;
            pending_ = -1;
            if (settings_.mode == TriggerMode::Single) {
                held_ = true;
                return;
            }
            searched_ = std::max(searched_, shown_ + post);
            continue;
        }
        searched_ = std::max(searched_, series.DetailBegin());
        if (searched_ >= count) return;
        const int64_t t = Scan(series, searched_, count);
        if (t < 0) return;
        pending_ = t;
        lastFired_ = t;
    }
}
