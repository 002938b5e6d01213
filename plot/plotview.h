// What a picture of the series shows: each lane's style and the visible records. Plain data
// without Qt, so the settings file and scanview's figures and exports use it without widgets;
// texts are UTF-8 and become the toolkit's strings only where they are drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ReferenceTrace;

// How one lane is shown: what its values mean (value x scale + offset, in `unit`), its y range
// (automatic, or fixed so it does not move from frame to frame), and which axis it is drawn on
// (lanes with the same non-zero axis share one; 0: an axis of its own).
struct LaneStyle {
    std::string name;
    std::string unit;
    double scale = 1;
    double offset = 0;
    bool fixed = false;
    double lo = 0, hi = 1;  // the fixed range, in shown units
    bool hidden = false;
    int axis = 0;
    bool integer = false;  // the log writes the lane as an integer

    // Unscaled, the value itself: -0.0 + 0 would lose the sign the log writes ("-0.000").
    double Shown(double raw) const {
        return scale == 1 && offset == 0 ? raw : raw * scale + offset;
    }
};

struct PlotView {
    double x0 = 0;                   // first visible record
    double x1 = 1;                   // end of the visible records (exclusive)
    std::vector<std::string> names;  // one per lane of the series (used where `lanes` has none)
    std::vector<bool> hidden;        // per lane; missing entries count as shown
    std::vector<LaneStyle> lanes;    // per lane, when set; names and hidden above then unused
    std::string xName = "record";
    int64_t xOrigin = 0;        // added to record numbers on the axis (1: line numbers)
    double period = 0;          // seconds per record; 0: unknown, x in record numbers
    std::vector<bool> integer;  // per lane: written by the log as an integer
    int levelLane = -1;         // the lane the trigger watches, its level drawn; -1: none
    double level = 0;           // in the lane's shown units
    std::string binsNote;       // added to the label of records held as bins
    // Drawn faintly under the lanes where set and placed; not owned.
    const ReferenceTrace* reference = nullptr;

    bool Shown(int lane) const;
    std::string Name(int lane) const;
    // The lane's style, made from names and hidden where no style is set.
    LaneStyle Style(int lane) const;
};
