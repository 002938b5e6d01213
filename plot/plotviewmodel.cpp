/*
 * Keeps the plot window's follow, zoom and pan arithmetic and its trigger bookkeeping as plain
 * numbers. SampleRate feeds rate_, FollowSpan turns the rate into a span in records, and Follow
 * places that span on pixel-column boundaries, remembering it for the next frame. Zoomed, Panned,
 * All and ClampCursor are pure clamps. SearchTrigger wraps TriggerSearch and turns its answer into
 * Show, Hold or Follow.
 */
#include "plot/plotviewmodel.h"

#include <algorithm>
#include <cmath>

bool PlotViewModel::SetWindowSeconds(double seconds) {
    if (!(seconds > 0)) return false;
    windowSeconds_ = seconds;
    return true;
}

void PlotViewModel::SampleRate(int64_t nowMs, int64_t count) {
    if (count > 0 && !rateStarted_) {
        rateStarted_ = true;
        rateSamples_.clear();
    }
    if (!rateStarted_) return;
    rateSamples_.emplace_back(nowMs, count);
    // The front sample is dropped only while the second one is itself a window old, so the front
    // stays at or just past the window and two samples always remain.
    while (rateSamples_.size() > 2 && nowMs - rateSamples_[1].first >= kRateWindowMs)
        rateSamples_.pop_front();
    const auto& [then, thenCount] = rateSamples_.front();
    // No rate until the samples cover a quarter of the window: 5000 more records over 1000 ms give
    // 5000 per second.
    if (nowMs - then >= kRateWindowMs / 4)
        rate_ = static_cast<double>(count - thenCount) * 1000.0 / static_cast<double>(nowMs - then);
}

void PlotViewModel::ForgetScan() {
    rateStarted_ = false;
    rate_ = 0;
    followSpan_ = 0;
    trigger_.Reset();
}

double PlotViewModel::FollowSpan(int64_t count) const {
    return rate_ > 0 ? std::max(kMinSpan, windowSeconds_ * rate_)
                     : std::max<double>(kMinSpan, static_cast<double>(count));
}

ViewRange PlotViewModel::Follow(double span, int64_t count, int columns) {
    // A span of 1000 is kept for a new 1020 (within 30) but replaced by 1040.
    if (followSpan_ > 0 && std::abs(span - followSpan_) <= 0.03 * followSpan_) span = followSpan_;
    followSpan_ = span;
    const auto n = static_cast<double>(count);
    const double w = span / std::max(1, columns);
    double x1 = n;
    // Span 1000 over 500 columns gives w = 2; with 1001 records x1 = ceil(500.5) x 2 = 1002, x0 =
    // 2 and the overshoot is 1.
    if (w >= 1) x1 = std::ceil(n / w) * w;  // the newest record in the last column
    const double x0 = std::max(0.0, x1 - span);
    followOvershoot_ = std::max(0.0, x0 + span - n);
    if (followOvershoot_ >= std::max(1.0, w)) followOvershoot_ = 0;  // a scan shorter than the view
    return {x0, x0 + span};
}

ViewRange PlotViewModel::Zoomed(ViewRange view, double factor, double around, int64_t count) {
    if (!(factor > 0)) return view;
    const double total = std::max<double>(kMinSpan, static_cast<double>(count));
    const double span = std::clamp(view.Span() / factor, kMinSpan, total);
    // Where `around` sat in the old view (0 left edge, 1 right edge) stays where it sits: view [0,
    // 100), around 50, factor 2 give span 50 and x0 = 25.
    const double share = (around - view.x0) / std::max(1e-9, view.Span());
    const double x0 = std::clamp(around - share * span, 0.0, std::max(0.0, total - span));
    return {x0, x0 + span};
}

ViewRange PlotViewModel::Panned(ViewRange view, double records, int64_t count) {
    const double span = view.Span();
    const double total = std::max<double>(span, static_cast<double>(count));
    const double x0 = std::clamp(view.x0 + records, 0.0, total - span);
    return {x0, x0 + span};
}

ViewRange PlotViewModel::All(int64_t count) {
    return {0, std::max<double>(kMinSpan, static_cast<double>(count))};
}

double PlotViewModel::ClampCursor(double record, int64_t count) {
    return std::clamp(record, 0.0, std::max(0.0, static_cast<double>(count) - 0.5));
}

void PlotViewModel::SetTrigger(bool on, const TriggerSettings& settings, int64_t now) {
    triggerOn_ = on;
    trigger_.Configure(settings, now);
}

void PlotViewModel::RearmTrigger(int64_t now) {
    trigger_.Rearm(now);
}

PlotViewModel::Triggered PlotViewModel::SearchTrigger(SeriesReadings series, int64_t span) {
    trigger_.Search(series, span);
    const int64_t t = trigger_.Shown();
    const TriggerMode mode = trigger_.Settings().mode;
    // Auto's timeout counted in records: one second at the measured rate, or 20000 records while
    // no rate is known.
    const double timeout = (rate_ > 0 ? rate_ : kAssumedRate) * kAutoTimeoutSeconds;
    const bool show = t >= 0 && (mode != TriggerMode::Auto ||
                                 static_cast<double>(trigger_.SinceTrigger()) < timeout);
    freeRunning_ = mode == TriggerMode::Auto && !show;
    Triggered r;
    if (show) {
        r.what = Triggered::What::Show;
        r.point = t;
        r.x0 = static_cast<double>(trigger_.WindowStart(t, span));
    } else {
        r.what = mode == TriggerMode::Auto ? Triggered::What::Follow : Triggered::What::Hold;
    }
    return r;
}

TriggerSettings TriggerInRecordUnits(const TriggerSettings& shown, double scale, double offset) {
    TriggerSettings t = shown;
    t.level = (shown.level - offset) / scale;
    t.hysteresis = shown.hysteresis / std::abs(scale);
    // A negative scale turns the values upside down, so a shown edge is the opposite recorded
    // edge; Either needs no change.
    if (scale < 0 && t.edge != TriggerEdge::Either)
        t.edge = t.edge == TriggerEdge::Rising ? TriggerEdge::Falling : TriggerEdge::Rising;
    return t;
}
