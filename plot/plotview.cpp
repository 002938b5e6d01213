/*
 * Answers per-lane questions about a PlotView, preferring a lane's set LaneStyle and falling back
 * to the plain names, hidden and integer vectors; Style merges both sources into one answer.
 */
#include "plot/plotview.h"

#include <cstddef>

bool PlotView::Shown(int lane) const {
    if (lane < static_cast<int>(lanes.size())) return !lanes[static_cast<std::size_t>(lane)].hidden;
    return lane >= static_cast<int>(hidden.size()) || !hidden[static_cast<std::size_t>(lane)];
}

std::string PlotView::Name(int lane) const {
    const auto i = static_cast<std::size_t>(lane);
    if (lane >= 0 && i < lanes.size() && !lanes[i].name.empty()) return lanes[i].name;
    if (lane >= 0 && i < names.size()) return names[i];
    // No name anywhere: lanes are numbered from 1, so lane 2 reads "3".
    return std::to_string(lane + 1);
}

LaneStyle PlotView::Style(int lane) const {
    LaneStyle s;
    if (lane < static_cast<int>(lanes.size())) s = lanes[static_cast<std::size_t>(lane)];
    s.integer = lane < static_cast<int>(integer.size()) && integer[static_cast<std::size_t>(lane)];
    s.name = Name(lane);
    s.hidden = !Shown(lane);
    return s;
}
