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
