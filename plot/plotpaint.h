// The plot's painters and what they share: one picture's frame (painter, view, layout, columns),
// one row's scale, and the few drawing primitives every painter uses. RenderPlot calls the
// painters in the order their layers lie: the x grid, then per row its y axis, the NaN shading,
// the lanes (envelope or points) and the trigger's level, its names; then the binned history's
// edge, the frame and the x axis.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "plot/plotrender.h"
#include "plot/scanseries.h"

namespace plotpaint {

inline const QColor kGrid(0xeb, 0xeb, 0xeb);
// The marks of what has no place on the scale, in colours no lane has, three columns wide so
// a single record among millions is seen.
inline const QColor kNanShade(0xff, 0xc8, 0xc8);
inline const QColor kInfColor(0x00, 0x00, 0x00);

// What every painter of one picture reads.
struct Frame {
    QPainter& p;
    const QRect area;
    const SeriesPicture series;
    const PlotView& view;
    const PlotLayout& layout;
    const int columns;
    const double span;
    const QFontMetrics fm;
    // The text column at the left: lane names, then the y labels.
    const int textLeft = area.left() + 2;
    static constexpr int kNameWidth = 60;
    const int labelLeft = textLeft + kNameWidth;
    static constexpr int kLabelWidth = PlotLayout::kLeft - kNameWidth - 8;

    // The pixel x of an x tick at record position `at`.
    int TickX(double at) const {
        return layout.plot.left() + static_cast<int>(std::floor((at - view.x0) / span * columns));
    }
    // The pixel x of record x's middle.
    double XOf(int64_t x) const {
        return layout.plot.left() + (static_cast<double>(x) + 0.5 - view.x0) / span * columns;
    }
};

// A row's y scale over its finite values. All arithmetic on halves, so a lane spanning the whole
// double range still scales without overflow.
struct YScale {
    double lo = -1, hi = 1;
    int top = 0, bottom = 0;

    void Auto(double a, double b);
    int Y(double v) const;
};

// One row of lanes as painted: its rectangle, its scale, the rows of its infinity bands, its
// lanes' columns' statistics and whether any column has an infinity at the top or bottom.
struct Row {
    QRect r;
    std::vector<int> lanes;
    std::vector<std::vector<BinStats>> stats;  // per lane of the row, per column
    YScale y;
    int infTop = 0, infBottom = 0;
    bool anyTop = false, anyBottom = false;
    // The painters' lines, kept from row to row: no allocation per lane and frame.
    mutable std::vector<QLine> lines, marks;
};

// A column's finite extent and infinities in the lane's shown units.
struct Shown {
    double min = INFINITY, max = -INFINITY;
    bool finite = false, top = false, bottom = false, nan = false;
};
Shown ShownOf(const BinStats& s, const LaneStyle& style);

// The marks with a column either side of each, inside the lane `r`.
std::vector<QLine> Widened(const std::vector<QLine>& marks, const QRect& r);
// Vertical one-pixel lines, as the envelope is made of.
void DrawColumns(QPainter& p, const std::vector<QLine>& lines, const QColor& color);
// A label laid out once and drawn from then on.
void DrawLabel(QPainter& p, const QRect& r, Qt::Alignment align, const QString& text);

// The painters, in the order RenderPlot calls them.
void PaintXGrid(const Frame& f, const std::vector<std::pair<double, QString>>& ticks);
void PaintYAxis(const Frame& f, const Row& row);
void PaintNanShading(const Frame& f, const Row& row);
// Through the points of records [first, last) held in full.
void PaintPoints(const Frame& f, const Row& row, int lane, int64_t first, int64_t last);
// Per column the minimum to maximum of its records; columns before `binnedColumns` hold records
// only as the pyramid's bins.
void PaintEnvelope(const Frame& f, const Row& row, std::size_t k, int binnedColumns);
void PaintTriggerLevel(const Frame& f, const Row& row);
// The reference trace of the row's lanes, faint, on the row's scale, under the lanes.
void PaintReference(const Frame& f, const Row& row);
void PaintLaneNames(const Frame& f, const Row& row);
void PaintBinnedEdge(const Frame& f, int binnedColumns);
void PaintFrameAndXAxis(const Frame& f, const std::vector<std::pair<double, QString>>& ticks);

}  // namespace plotpaint
