// The envelope: per pixel column a line from the minimum to the maximum of the records it covers,
// reaching to the column before so a curve reads as one line at any zoom; infinities marked in the
// lane's edge bands.
#include <algorithm>

#include "plot/plotpaint.h"

namespace plotpaint {

void PaintEnvelope(const Frame& f, const Row& row, std::size_t k, int binnedColumns) {
    const int lane = row.lanes[k];
    const LaneStyle style = f.view.Style(lane);
    const QRect r = row.r;
    const int infTop = row.infTop, infBottom = row.infBottom;
    // Locals, not the frame's and the row's fields: the lines written below might alias those,
    // and the loop would read them again at every column.
    const SeriesPicture series = f.series;
    const YScale y = row.y;
    const int columns = f.columns;
    const double span = f.span, x0 = f.view.x0;
    const std::vector<BinStats>& stats = row.stats[k];
    const int64_t count = series.Count();
    std::vector<QLine>& lines = row.lines;
    std::vector<QLine>& marks = row.marks;
    lines.clear();
    marks.clear();
    bool joined = false;
    int prevBottom = 0, prevTop = 0;
    const int64_t binWidth = series.BinWidth();
    for (int c = 0; c < columns; ++c) {
        const BinStats& s = stats[static_cast<std::size_t>(c)];
        if (s.Empty()) {
            // A bin wider than a column is counted in one column; the others it spans draw it
            // too, not a blank that reads as missing records. Elsewhere no record falls here and
            // the line goes on across.
            const auto at = static_cast<int64_t>(std::floor(x0 + (c + 0.5) * span / columns));
            if (c >= binnedColumns || at < 0 || at >= count) continue;
            const int64_t from = at / binWidth * binWidth;
            const Shown o =
                ShownOf(series.Column(lane, from, std::min(from + binWidth, count)), style);
            if (o.finite) lines.emplace_back(r.left() + c, y.Y(o.min), r.left() + c, y.Y(o.max));
            continue;
        }
        const Shown o = ShownOf(s, style);
        const int x = r.left() + c;
        if (o.top) marks.emplace_back(x, infTop, x, infTop + PlotLayout::kInfBand - 1);
        if (o.bottom) marks.emplace_back(x, infBottom - PlotLayout::kInfBand + 1, x, infBottom);
        if (!o.finite) {
            joined = false;
            continue;
        }
        const int bottom = y.Y(o.min), top = y.Y(o.max);
        // A NaN among the records breaks the line.
        const int from = joined ? std::max(bottom, prevTop) : bottom;
        const int to = joined ? std::min(top, prevBottom) : top;
        lines.emplace_back(x, from, x, to);
        prevBottom = bottom;
        prevTop = top;
        joined = !o.nan && !o.top && !o.bottom;
    }
    DrawColumns(f.p, lines, LaneColor(lane));
    if (!marks.empty()) DrawColumns(f.p, Widened(marks, r), kInfColor);
}

}  // namespace plotpaint
