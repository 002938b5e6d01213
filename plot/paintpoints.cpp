// A deep zoom, each record with room of its own: a line through the points (with a dot at each
// once they are four columns apart), broken by NaN and infinities, which are marked as the
// envelope marks them.
#include <QPointF>
#include <QRectF>

#include "plot/plotpaint.h"

namespace plotpaint {

void PaintPoints(const Frame& f, const Row& row, int lane, int64_t first, int64_t last) {
    QPainter& p = f.p;
    const LaneStyle style = f.view.Style(lane);
    const int infTop = row.infTop, infBottom = row.infBottom;
    const SeriesPicture series = f.series;
    const YScale y = row.y;
    std::vector<QLine>& marks = row.marks;
    marks.clear();
    std::vector<QPointF> polyline;
    p.setPen(LaneColor(lane));
    const auto flush = [&] {
        if (polyline.size() > 1) p.drawPolyline(polyline.data(), static_cast<int>(polyline.size()));
        if (f.span * 4 <= f.columns || polyline.size() == 1)
            for (const QPointF& pt : polyline) p.drawRect(QRectF(pt.x() - 1, pt.y() - 1, 2, 2));
        polyline.clear();
    };
    for (int64_t x = std::max<int64_t>(first, 0); x < last; ++x) {
        const double v = style.Shown(series.Value(lane, x));
        const int px = static_cast<int>(std::floor(f.XOf(x)));
        if (std::isfinite(v)) {
            polyline.emplace_back(f.XOf(x), y.Y(v));
            continue;
        }
        flush();  // NaN and infinities break the line
        if (v != v)
            marks.emplace_back(px, infTop, px, infBottom);
        else if (v > 0)
            marks.emplace_back(px, infTop, px, infTop + PlotLayout::kInfBand - 1);
        else
            marks.emplace_back(px, infBottom - PlotLayout::kInfBand + 1, px, infBottom);
    }
    flush();
    // NaN shading for points, the band marks in the lane's colour.
    std::vector<QLine> nanMarks, infMarks;
    for (const QLine& l : marks)
        (l.y2() - l.y1() > PlotLayout::kInfBand ? nanMarks : infMarks).push_back(l);
    if (!nanMarks.empty()) DrawColumns(p, Widened(nanMarks, row.r), kNanShade);
    if (!infMarks.empty()) DrawColumns(p, Widened(infMarks, row.r), kInfColor);
}

}  // namespace plotpaint
