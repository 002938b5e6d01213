// The marks over and behind the lanes: NaN shading its columns, the trigger's level dashed across
// its lane, and the edge before which records are held only as the pyramid's bins.
#include <algorithm>

#include "plot/plotpaint.h"

namespace plotpaint {

void PaintNanShading(const Frame& f, const Row& row) {
    std::vector<QLine>& marks = row.marks;
    marks.clear();
    for (const std::vector<BinStats>& lane : row.stats)
        for (int c = 0; c < f.columns; ++c)
            if (lane[static_cast<std::size_t>(c)].nan > 0)
                marks.emplace_back(row.r.left() + c, row.infTop, row.r.left() + c, row.infBottom);
    if (!marks.empty()) DrawColumns(f.p, Widened(marks, row.r), kNanShade);
}

void PaintTriggerLevel(const Frame& f, const Row& row) {
    const PlotView& view = f.view;
    if (view.levelLane < 0 ||
        std::find(row.lanes.begin(), row.lanes.end(), view.levelLane) == row.lanes.end())
        return;
    // One beyond the scale at the lane's edge, with its value, so it is never out of sight.
    const QRect& r = row.r;
    const int h = f.fm.height();
    const int ly = row.y.Y(view.level);
    QPen pen(kTriggerColor);
    pen.setStyle(Qt::DashLine);
    f.p.setPen(pen);
    f.p.drawLine(r.left(), ly, r.right(), ly);
    const bool above = view.level > row.y.hi, below = view.level < row.y.lo;
    const QString text = QStringLiteral("level ") + AxisNumber(view.level) +
                         (above   ? QStringLiteral(" (above)")
                          : below ? QStringLiteral(" (below)")
                                  : QString());
    const int tw = f.fm.horizontalAdvance(text) + 4;
    f.p.setPen(kTriggerColor.darker(130));
    DrawLabel(f.p, QRect(r.right() - tw, ly + (ly - r.top() < h + 2 ? 1 : -h - 1), tw, h),
              Qt::AlignRight, text);
}

void PaintBinnedEdge(const Frame& f, int binnedColumns) {
    if (binnedColumns <= 0 || f.series.Count() <= 0) return;
    // Said, with the bins' width, and where they end.
    QString text = QStringLiteral("held as bins of %1 records").arg(f.series.BinWidth());
    if (!f.view.binsNote.empty())
        text += QStringLiteral(": ") + QString::fromStdString(f.view.binsNote);
    const QRect& plot = f.layout.plot;
    const int x = plot.left() + binnedColumns;
    QPen pen(Qt::gray);
    pen.setStyle(Qt::DotLine);
    f.p.setPen(pen);
    if (binnedColumns < f.columns) f.p.drawLine(x, plot.top(), x, plot.bottom());
    const int tw = f.fm.horizontalAdvance(text) + 6;
    const QRect box(std::max(plot.left(), x - tw), plot.top(), tw, f.fm.height());
    f.p.fillRect(box, QColor(255, 255, 255, 220));
    f.p.setPen(Qt::darkGray);
    DrawLabel(f.p, box.adjusted(3, 0, -3, 0), Qt::AlignLeft, text);
}

}  // namespace plotpaint
