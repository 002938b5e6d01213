// What the amplitude pane shows, without a widget: one lane's single-sided amplitude spectrum over
// the view, between the cursors or over the trigger's last captured window, under a chosen
// window function, averaged over successive spectra, with its strongest peaks. The window tells
// it where the records lie each time the view, the cursors or the capture move; it transforms
// again only when the records it covers or its settings changed, so a paused view costs nothing.
// The last 2^k records of the range are transformed, at most kMaxLength: a frame's cost stays a
// few milliseconds whatever the range's length, each length is planned once, and the pane says
// when it cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/amplitudeaverage.h"
#include "analysis/amplitudepeaks.h"
#include "analysis/amplitudes.h"
#include "plot/plotview.h"
#include "plot/seriesviews.h"

enum class AmplitudeRange { View, Cursors, Trigger };

struct AmplitudePaneSettings {
    int lane = 0;
    AmplitudeRange range = AmplitudeRange::View;
    WindowFunction window = WindowFunction::Hann;
    bool decibels = false;
    bool logFrequency = false;  // the pane's frequency axis; changes nothing computed
    int averages = 1;           // successive spectra averaged into one; 1: none
    bool operator==(const AmplitudePaneSettings&) const = default;
};

// Where the records of each range lie now, as the window knows it.
struct AmplitudeSources {
    double x0 = 0, x1 = 0;  // the view
    bool cursors = false;
    double cursor[2] = {0, 0};
    // The trigger's last captured window [captureFirst, captureFirst + captureSpan); span 0: none.
    int64_t captureFirst = 0, captureSpan = 0;
    // Why there is no capture ("the trigger is off", ...), said when the range is the trigger's.
    std::string noCapture;
};

class AmplitudePaneModel {
  public:
    static constexpr int64_t kMaxLength = int64_t{1} << 16;
    static constexpr std::size_t kPeaks = 10;

    // Another lane, range, window or averaging starts the average over.
    void Set(const AmplitudePaneSettings& s);
    const AmplitudePaneSettings& Settings() const { return settings_; }
    // True when what the pane shows changed. `view` gives the lane's style, the period and the
    // x axis' numbering.
    bool Update(SeriesReadings series, const PlotView& view, const AmplitudeSources& sources);
    // A new scan: nothing it computed belongs to it.
    void Forget();

    bool HasSpectrum() const { return !shown_.amplitudes.empty(); }
    // The averaged spectrum (the last one alone without averaging), in the lane's shown unit.
    const Spectrum& Shown() const { return shown_; }
    const std::vector<SpectrumPeak>& Peaks() const { return peaks_; }
    // Records [First(), End()) were transformed (the range's last 2^k, at most kMaxLength).
    int64_t First() const { return first_; }
    int64_t End() const { return end_; }
    // Spectra in the average shown.
    int64_t Averaged() const { return averaged_; }
    // Transforms run so far: a view that did not move runs none.
    int64_t Transforms() const { return transforms_; }
    bool Hertz() const { return period_ > 0; }

    // UTF-8 texts for the pane: what is shown (lane, window, range, N, averaging, the frequency's
    // unit); why nothing is (empty while a spectrum is shown); a line per peak.
    const std::string& Title() const { return title_; }
    const std::string& Missing() const { return missing_; }
    std::vector<std::string> PeakLines() const;
    const std::string& Unit() const { return unit_; }

  private:
    void Refuse(const std::string& why);

    AmplitudePaneSettings settings_;
    SpectrumAnalyzer analyzer_{17};  // a plan for each power of two up to kMaxLength
    SpectrumAverage average_;
    Spectrum last_, shown_;
    std::vector<SpectrumPeak> peaks_;
    std::vector<double> values_;
    int64_t first_ = 0, end_ = 0;
    int64_t averaged_ = 0, transforms_ = 0;
    int64_t averageLength_ = 0;  // of the spectra averaged; 0: none yet
    double period_ = 0;
    std::string unit_;
    std::string title_, missing_;
    // What the last spectrum was made of, and what its title names: the same again is not
    // transformed or averaged again; records read back since are.
    struct Key {
        int lane = -1;
        int64_t first = 0, end = 0, origin = 0;
        double period = 0, scale = 1, offset = 0;
        std::string name, unit;
        bool held = false;
        bool operator==(const Key&) const = default;
    } key_;
};

// Numbers in the pane's and the step figures' texts: six significant digits, locale-free; +INF,
// -INF and NAN for the others.
std::string PaneNumber(double v);
