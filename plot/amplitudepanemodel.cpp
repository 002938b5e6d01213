#include "plot/amplitudepanemodel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string Integer(int64_t v) {
    return std::to_string(v);
}

std::string RangeName(AmplitudeRange r) {
    switch (r) {
        case AmplitudeRange::View:
            return "view";
        case AmplitudeRange::Cursors:
            return "between the cursors";
        case AmplitudeRange::Trigger:
            return "trigger capture";
    }
    return {};
}

// The largest power of two up to n, as an analyser's transform lengths go: FFTW plans a new
// length in 5-10 ms (40-70 ms under the sanitizers), so the pane keeps to the 17 lengths up to
// 65,536 and keeps each one's plan; a paused or zoomed view of any length then plans nothing
// new on the GUI thread after the first time (a view of 50,361 records, 3 x 16,787, took 14 ms
// to plan and 4 ms to run).
int64_t TransformLength(int64_t n) {
    int64_t m = 1;
    while (m * 2 <= n) m *= 2;
    return m;
}

}  // namespace

std::string PaneNumber(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "+INF" : "-INF";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

void AmplitudePaneModel::Set(const AmplitudePaneSettings& s) {
    const bool restart = s.lane != settings_.lane || s.range != settings_.range ||
                         s.window != settings_.window || s.averages != settings_.averages;
    settings_ = s;
    settings_.averages = std::max(1, s.averages);
    if (restart) Forget();
}

void AmplitudePaneModel::Forget() {
    average_.Clear();
    averageLength_ = 0;
    shown_ = Spectrum{};
    peaks_.clear();
    averaged_ = 0;
    key_ = Key{};
    title_.clear();
    missing_.clear();
}

void AmplitudePaneModel::Refuse(const std::string& why) {
    shown_ = Spectrum{};
    peaks_.clear();
    average_.Clear();
    averageLength_ = 0;
    averaged_ = 0;
    missing_ = why;
}

bool AmplitudePaneModel::Update(SeriesReadings series, const PlotView& view,
                                const AmplitudeSources& in) {
    const int lane = settings_.lane;
    const LaneStyle style = view.Style(lane);
    const std::string records = view.xName + "s";
    const int64_t count = series.Count();
    const auto clampRecord = [count](int64_t r) { return std::clamp<int64_t>(r, 0, count); };
    int64_t a = 0, b = 0;
    std::string none;
    switch (settings_.range) {
        case AmplitudeRange::View:
            a = clampRecord(series.Boundary(in.x0));
            b = clampRecord(series.Boundary(in.x1));
            break;
        case AmplitudeRange::Cursors:
            if (!in.cursors) {
                none = "the cursors are not shown (C shows them)";
                break;
            }
            a = clampRecord(static_cast<int64_t>(std::floor(std::min(in.cursor[0], in.cursor[1]))));
            b = clampRecord(static_cast<int64_t>(std::floor(std::max(in.cursor[0], in.cursor[1]))) +
                            1);
            break;
        case AmplitudeRange::Trigger:
            if (in.captureSpan <= 0) {
                none = in.noCapture.empty() ? "no triggered window captured yet" : in.noCapture;
                break;
            }
            a = clampRecord(in.captureFirst);
            b = clampRecord(in.captureFirst + in.captureSpan);
            break;
    }
    int64_t from = b - TransformLength(b - std::max(a, b - kMaxLength));
    // Averaged spectra keep one length: a followed view's records differ by one now and then,
    // and a spectrum of another length would start the average over at every such frame.
    if (settings_.averages > 1 && averageLength_ > 0 && b - from > averageLength_)
        from = b - averageLength_;
    const bool held = b > from && series.HasDetail(lane, from) && series.HasDetail(lane, b - 1);
    const Key key{lane,        from,         b,          view.xOrigin, view.period,
                  style.scale, style.offset, style.name, style.unit,   held};
    // The same records under the same settings: the same spectrum, not to be averaged again.
    if (key == key_ && none.empty() && (HasSpectrum() || !missing_.empty())) return false;
    if (!none.empty() && none == missing_) return false;
    key_ = key;
    period_ = view.period;
    unit_ = style.unit;

    std::string name = style.name;
    if (!style.unit.empty()) name += " [" + style.unit + "]";
    title_ = name + ", " + std::string(WindowName(settings_.window)) + " window, " +
             RangeName(settings_.range);
    if (!none.empty()) {
        Refuse(none);
        return true;
    }
    const int64_t n = b - from;
    title_ +=
        ": " + records + " " + Integer(a + view.xOrigin) + " .. " + Integer(b - 1 + view.xOrigin);
    if (from > a) title_ += " (the last " + Integer(n) + " of " + Integer(b - a) + ")";
    title_ += ", N = " + Integer(n);
    if (n < 2) {
        Refuse("fewer than 2 " + records + " in the range");
        return true;
    }
    if (!held) {
        Refuse(records + " " + Integer(from + view.xOrigin) + " .. " +
               Integer(b - 1 + view.xOrigin) +
               " are not held in full (zoom in nearer the newest ones)");
        return true;
    }
    values_.resize(static_cast<std::size_t>(n));
    for (int64_t r = from; r < b; ++r)
        values_[static_cast<std::size_t>(r - from)] = style.Shown(series.Value(lane, r));
    first_ = from;
    end_ = b;
    ++transforms_;
    const SpectrumOptions options{settings_.window, view.period};
    if (const auto bad = analyzer_.Compute(values_.data(), n, options, last_)) {
        // One such value would spread over every bin: said, never drawn as a line.
        Refuse(view.xName + " " + Integer(from + *bad + view.xOrigin) + " is " +
               PaneNumber(values_[static_cast<std::size_t>(*bad)]) +
               ": a NaN or an infinity has no amplitudes; choose a range without it");
        return true;
    }
    missing_.clear();
    if (settings_.averages <= 1) {
        shown_ = last_;
        averaged_ = 1;
    } else {
        // Blocks of `averages` spectra: the last complete block stays shown while the next
        // gathers, so the picture does not fall back to one noisy spectrum every block.
        if (n != averageLength_) {
            // A shorter range: the average starts again at its length.
            average_.Clear();
            averaged_ = 0;
            averageLength_ = n;
        }
        const bool hadBlock = averaged_ == settings_.averages;
        average_.Add(last_);
        if (average_.Count() >= settings_.averages) {
            shown_ = average_.Result();
            averaged_ = average_.Count();
            average_.Clear();
        } else if (!hadBlock) {
            shown_ = average_.Result();
            averaged_ = average_.Count();
        }
    }
    if (settings_.averages > 1) {
        if (averaged_ < settings_.averages)
            title_ += ", averaging " + Integer(averaged_) + " of " + Integer(settings_.averages);
        else
            title_ += ", average of " + Integer(averaged_);
        if (averaged_ == settings_.averages && average_.Count() > 0)
            title_ +=
                " (next " + Integer(average_.Count()) + " of " + Integer(settings_.averages) + ")";
    }
    title_ += view.period > 0 ? ", frequency in Hz" : ", frequency in cycles per record";
    peaks_ = FindPeaks(shown_, kPeaks);
    return true;
}

std::vector<std::string> AmplitudePaneModel::PeakLines() const {
    std::vector<std::string> lines;
    const std::string f = period_ > 0 ? " Hz" : " /rec";
    const std::string u = unit_.empty() ? "" : " " + unit_;
    for (std::size_t i = 0; i < peaks_.size(); ++i) {
        std::string line = std::to_string(i + 1) + "  " + PaneNumber(peaks_[i].frequency) + f +
                           "  " + PaneNumber(peaks_[i].amplitude) + u;
        if (settings_.decibels) line += " (" + PaneNumber(Decibels(peaks_[i].amplitude)) + " dB)";
        lines.push_back(line);
    }
    return lines;
}
