// The reference trace under the lanes: per pixel column the extremes of the reference's samples
// that fall in it (between samples, the line joining them), joined to the column before, in the
// lane's colour made faint so the live lane over it stays the one read.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "plot/plotpaint.h"
#include "plot/referencetrace.h"

namespace plotpaint {

void PaintReference(const Frame& f, const Row& row) {
    const ReferenceTrace* ref = f.view.reference;
    if (!ref || !ref->Placed()) return;
    const double perColumn = f.span / f.columns;
    for (const int lane : row.lanes) {
        if (lane >= ref->Lanes()) continue;
        const LaneStyle style = f.view.Style(lane);
        QColor color = LaneColor(lane);
        color.setAlpha(80);
        f.p.setPen(QPen(color, 3));
        bool joined = false;
        double prevLo = 0, prevHi = 0;
        for (int c = 0; c < f.columns; ++c) {
            const double x0 = f.view.x0 + c * perColumn;
            MinMax m = ref->Range(lane, x0, x0 + perColumn);
            if (m.Empty()) {
                const double v = ref->At(lane, x0 + perColumn / 2);
                if (std::isnan(v)) {
                    joined = false;
                    continue;
                }
                m.Add(v);
            }
            double lo = style.Shown(m.min), hi = style.Shown(m.max);
            if (lo > hi) std::swap(lo, hi);
            // Beyond the lane's scale it is not drawn: pressed flat on the edge it would look
            // like a value there.
            if (!std::isfinite(lo) || !std::isfinite(hi) || hi < row.y.lo || lo > row.y.hi) {
                joined = false;
                continue;
            }
            // Joined to the column before: no gap where the trace steps between columns.
            const double a = joined ? std::min(lo, prevHi) : lo;
            const double b = joined ? std::max(hi, prevLo) : hi;
            const int x = f.layout.plot.left() + c;
            f.p.drawLine(x, row.y.Y(b), x, row.y.Y(a));
            prevLo = lo;
            prevHi = hi;
            joined = true;
        }
    }
}

}  // namespace plotpaint
