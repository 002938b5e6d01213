// The axes and the grid: the x grid behind everything, a row's y grid and tick labels (and its
// +INF / -INF labels), its lanes' names and units, and at the end the frame, the lane separators
// and the x axis' ticks and name.
#include <algorithm>

#include "plot/plotpaint.h"

namespace plotpaint {

void PaintXGrid(const Frame& f, const std::vector<std::pair<double, QString>>& ticks) {
    f.p.setPen(kGrid);
    for (const auto& [at, label] : ticks) {
        const int x = f.TickX(at);
        if (x >= f.layout.plot.left() && x <= f.layout.plot.right())
            f.p.drawLine(x, f.layout.plot.top(), x, f.layout.plot.bottom());
    }
}

void PaintYAxis(const Frame& f, const Row& row) {
    QPainter& p = f.p;
    const YScale& y = row.y;
    const QRect& r = row.r;
    const int h = f.fm.height();
    const double step = TickStep(y.lo, y.hi, std::max(2, (y.bottom - y.top) / 20));
    for (double k = std::ceil(y.lo / step), n = 0; k * step <= y.hi && n < 60; ++k, ++n) {
        const double v = k * step;
        const int yy = y.Y(v);
        p.setPen(kGrid);
        p.drawLine(r.left(), yy, r.right(), yy);
        // A label is left out where the band of infinities says its own.
        if ((row.anyTop && yy < r.top() + h) || (row.anyBottom && yy > r.bottom() - h)) continue;
        p.setPen(Qt::black);
        DrawLabel(p, QRect(f.labelLeft, yy - h / 2, Frame::kLabelWidth, h),
                  Qt::AlignRight | Qt::AlignVCenter, TickLabel(v, step));
    }
    p.setPen(Qt::black);
    if (row.anyTop)
        DrawLabel(p, QRect(f.labelLeft, r.top(), Frame::kLabelWidth, h), Qt::AlignRight,
                  QStringLiteral("+INF"));
    if (row.anyBottom)
        DrawLabel(p, QRect(f.labelLeft, r.bottom() - h + 1, Frame::kLabelWidth, h), Qt::AlignRight,
                  QStringLiteral("-INF"));
}

void PaintLaneNames(const Frame& f, const Row& row) {
    // Each with its unit on a line below, stacked around the row's middle.
    const int h = f.fm.height();
    int lines = 0;
    for (int lane : row.lanes) lines += f.view.Style(lane).unit.empty() ? 1 : 2;
    int ty = row.r.center().y() - lines * h / 2;
    for (int lane : row.lanes) {
        const LaneStyle style = f.view.Style(lane);
        f.p.setPen(LaneColor(lane));
        DrawLabel(
            f.p, QRect(f.textLeft, ty, Frame::kNameWidth, h), Qt::AlignLeft,
            f.fm.elidedText(QString::fromStdString(style.name), Qt::ElideRight, Frame::kNameWidth));
        ty += h;
        if (style.unit.empty()) continue;
        DrawLabel(f.p, QRect(f.textLeft, ty, Frame::kNameWidth, h), Qt::AlignLeft,
                  f.fm.elidedText(QString::fromStdString('[' + style.unit + ']'), Qt::ElideRight,
                                  Frame::kNameWidth));
        ty += h;
    }
}

void PaintFrameAndXAxis(const Frame& f, const std::vector<std::pair<double, QString>>& ticks) {
    QPainter& p = f.p;
    const QRect& plot = f.layout.plot;
    // The frame and the lane separators lie outside every data pixel: around the plot area, and
    // on each lane's top row, which the data never reaches.
    p.setPen(Qt::gray);
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    for (int i = 1; i < static_cast<int>(f.layout.laneOf.size()); ++i)
        p.drawLine(plot.left(), f.layout.Lane(i).top(), plot.right(), f.layout.Lane(i).top());

    // x axis: round record numbers, or times once the period is known.
    p.setPen(Qt::black);
    const int ty = plot.bottom() + 3;
    const int w = 120;
    const int h = f.fm.height();
    QString xName = QString::fromStdString(f.view.xName);
    if (f.view.period > 0)
        xName = TickStep(f.view.x0 * f.view.period, f.view.x1 * f.view.period,
                         std::max(2, f.columns / 110)) < 0.1
                    ? QStringLiteral("time [ms]")
                    : QStringLiteral("time [s]");
    const QRect nameRect(f.textLeft, ty, PlotLayout::kLeft - 8, h);
    DrawLabel(p, nameRect, Qt::AlignRight, xName);
    // A tick label that would touch the axis' name is left out (its tick stays): the name
    // must read as the name, not as part of a number.
    const int nameRight = nameRect.right() + 6;
    for (const auto& [at, label] : ticks) {
        const int x = f.TickX(at);
        if (x < plot.left() || x > plot.right()) continue;
        p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 3);
        if (x - (f.fm.horizontalAdvance(label) + 1) / 2 <= nameRight) continue;
        DrawLabel(p, QRect(x - w / 2, ty, w, h), Qt::AlignHCenter, label);
    }
}

}  // namespace plotpaint
