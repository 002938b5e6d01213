// The step figures of one lane between the cursors, for the read-out panel: initial and final
// value, rise time (10-90 %), overshoot, settling time to a 2 % band and peak time, from the same
// computation as scanview's --step. Times in records, or in seconds once the period is set.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/stepfigures.h"
#include "plot/plotview.h"
#include "plot/seriesviews.h"

struct StepReadout {
    static constexpr double kBand = 0.02;
    // Records copied at most: the detail ring's length; a longer span is refused, not cut (a step's
    // figures depend on where the span begins and ends).
    static constexpr int64_t kMaxRecords = int64_t{1} << 20;

    bool ok = false;
    StepFigures figures;  // in the lane's shown unit; times in seconds once the period is set
    std::string text;     // UTF-8, a heading line and the figures, or why there are none
};

// Records [first, last) of `lane`, as shown (scale and offset applied).
StepReadout ReadStep(SeriesReadings series, const PlotView& view, int lane, int64_t first,
                     int64_t last);

// The read-out of the span asked for last, read again only when the span, the lane, its style,
// the period or whether the span is held in full changed: the panel is brought up to date at
// every step of a followed view, while the cursors' records stay the same.
class StepReadoutCache {
  public:
    const StepReadout& Read(SeriesReadings series, const PlotView& view, int lane, int64_t first,
                            int64_t last);

  private:
    struct Key {
        int lane = -1;
        int64_t first = 0, last = 0, origin = 0;
        double period = 0, scale = 1, offset = 0;
        std::string name, unit, xName;
        bool held = false;
        bool operator==(const Key&) const = default;
    } key_;
    StepReadout readout_;
};
