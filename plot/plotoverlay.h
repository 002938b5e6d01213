// What is drawn over the lanes without repainting them: two cursors and the trigger's mark; and
// the read-out beside them: the cursors' values and the measurements of every shown lane over the
// view or between the cursors, shown in a panel below the lanes, never over the data. The window
// draws the marks over its cached picture of the lanes (a cursor move costs no lane repaint);
// the PNG export draws them over a fresh one with the read-out below, so the file shows what the
// screen shows.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

#include "plot/plotrender.h"

class QPainter;

struct PlotOverlay {
    bool cursors = false;
    double cursor[2] = {0, 0};  // record positions (x coordinates of the view)
    int active = 0;             // the cursor the keyboard moves
    bool measures = false;
    double trigger = -1;  // the trigger point's record; -1: none shown
};

struct LaneMeasures {
    int lane = 0;
    Measures m;
    double frequency = NAN;  // mean crossings per second (period set) or per record; NaN: none
    bool tooShort = false;   // held in full, but fewer than two periods: no frequency to trust
};

// The records measured: between the cursors when shown, else the view; as the store covers them.
std::pair<int64_t, int64_t> MeasuredSpan(SeriesReadings series, const PlotView& view,
                                         const PlotOverlay& overlay);
std::vector<LaneMeasures> MeasureLanes(SeriesReadings series, const PlotView& view, int64_t first,
                                       int64_t last);
// The cursors' read-out: x1, x2, dx (and times, 1/dt once the period is known), per shown lane
// its value at both and dy.
QString CursorText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay);
QString MeasureText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay);

// The read-out panel's text: the cursors' and the measurements', as shown; empty when neither.
QString ReadoutText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay);

void RenderOverlay(QPainter& painter, const QRect& area, SeriesPicture series, const PlotView& view,
                   const PlotOverlay& overlay);
