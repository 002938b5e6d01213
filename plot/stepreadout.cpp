/*
 * Computes one lane's step figures over records [first, last) and formats them as text. Spans
 * longer than the detail ring, and spans not held in full, are refused. Record counts become
 * seconds once a period is set. The cache recomputes only when its key changes: lane, span,
 * origin, period, style, x name or the held state.
 */
#include "plot/stepreadout.h"

#include <cmath>
#include <utility>
#include <vector>

#include "plot/amplitudepanemodel.h"

StepReadout ReadStep(SeriesReadings series, const PlotView& view, int lane, int64_t first,
                     int64_t last) {
    StepReadout out;
    const LaneStyle style = view.Style(lane);
    const std::string records = view.xName + "s";
    // The heading shows records first .. last - 1 shifted by the origin: first 100, last 200 and
    // origin 0 give "100 .. 199".
    out.text = "step figures of " + style.name + ", " + records + " " +
               std::to_string(first + view.xOrigin) + " .. " +
               std::to_string(last - 1 + view.xOrigin) + " (between the cursors)\n";
    const int64_t n = last - first;
    // This is checked before the detail test, so a span that is too long is told to narrow rather
    // than to zoom in.
    if (n > StepReadout::kMaxRecords) {
        out.text += "  more than " + std::to_string(StepReadout::kMaxRecords) + " " + records +
                    ": bring the cursors closer";
        return out;
    }
    // Only the span's two ends are tested for detail; n <= 0 covers cursors that coincide or are
    // reversed.
    if (n <= 0 || !series.HasDetail(lane, first) || !series.HasDetail(lane, last - 1)) {
        out.text += "  not held in full: zoom in nearer the newest " + records;
        return out;
    }
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int64_t r = first; r < last; ++r)
        values[static_cast<std::size_t>(r - first)] = style.Shown(series.Value(lane, r));
    StepFigures f;
    if (const auto refused = MeasureStep(values.data(), n, StepReadout::kBand, f)) {
        out.text += "  none: " + refused->why;
        // A refusal's index is an offset into the span and is reported as an x value: index 5 with
        // first 100 and origin 0 gives "(x 105)" when the x name is "x".
        if (refused->index >= 0)
            out.text += " (" + view.xName + " " +
                        std::to_string(first + refused->index + view.xOrigin) + ")";
        return out;
    }
    const bool seconds = view.period > 0;
    // Times come back in records. With a period of 0.001, a rise of 12 records becomes 0.012 s;
    // without a period k is 1 and the unit is the plural record name.
    const double k = seconds ? view.period : 1;
    f.rise *= k;
    f.settling *= k;
    f.peak *= k;
    out.ok = true;
    out.figures = f;
    const std::string unit = style.unit.empty() ? "" : " " + style.unit;
    const std::string t = seconds ? " s" : " " + records;
    out.text += "  initial " + PaneNumber(f.initial) + unit + "   final " + PaneNumber(f.final) +
                unit + "   rise (10-90 %) " + PaneNumber(f.rise) + t + "   overshoot " +
                PaneNumber(f.overshoot) + " %\n  settling (2 % band) " +
                (std::isnan(f.settling) ? std::string("not settled") : PaneNumber(f.settling) + t) +
                "   peak time " + PaneNumber(f.peak) + t;
    return out;
}

const StepReadout& StepReadoutCache::Read(SeriesReadings series, const PlotView& view, int lane,
                                          int64_t first, int64_t last) {
    const LaneStyle style = view.Style(lane);
    Key key{lane,
            first,
            last,
            view.xOrigin,
            view.period,
            style.scale,
            style.offset,
            style.name,
            style.unit,
            view.xName,
            last > first && series.HasDetail(lane, first) && series.HasDetail(lane, last - 1)};
    if (!(key == key_)) {
        readout_ = ReadStep(series, view, lane, first, last);
        key_ = std::move(key);
    }
    return readout_;
}
