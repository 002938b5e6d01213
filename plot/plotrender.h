// Draws a series as stacked lanes, each with its own y scale, over a range of records. Per pixel
// column a lane shows the minimum and maximum of the records it covers, so one record's spike
// stays visible at every zoom level; a view with fewer records than columns, all held in full,
// is drawn through the points. Pure painting: used by the plot window, the viewer's picture
// export and the benchmarks alike.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "plot/scanseries.h"

class QPainter;

struct PlotView {
    double x0 = 0;             // first visible record
    double x1 = 1;             // end of the visible records (exclusive)
    QStringList names;         // one per lane of the series
    std::vector<bool> hidden;  // per lane; missing entries count as shown
    QString xName = QStringLiteral("record");
    int64_t xOrigin = 0;  // added to record numbers on the axis (1: line numbers)

    bool Shown(int lane) const {
        return lane >= static_cast<int>(hidden.size()) || !hidden[static_cast<std::size_t>(lane)];
    }
};

// Where things go in a picture of `size`.
struct PlotLayout {
    static constexpr int kLeft = 72;  // lane names and y labels
    static constexpr int kRight = 8;
    static constexpr int kTop = 4;
    static constexpr int kBottom = 22;  // x labels

    PlotLayout(const QRect& area, const PlotView& view, int lanes);
    QRect plot;               // all lanes together
    std::vector<int> laneOf;  // shown lanes, top to bottom
    QRect Lane(int shownIndex) const;
    // The record under an x coordinate of the plot area.
    double RecordAt(const PlotView& view, int x) const;
};

void RenderPlot(QPainter& painter, const QRect& area, const ScanSeries& series,
                const PlotView& view);

// The text a hover shows for one record: its number, then "name = value" per shown lane, held
// in full, or "name = min .. max" of the records its pixel column covers.
QString HoverText(const ScanSeries& series, const PlotView& view, double recordsPerColumn,
                  int64_t record);

// Numbers on axes and in hover texts, locale-free, at most 6 significant digits.
QString AxisNumber(double v);
