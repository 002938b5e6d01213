/*
 * Maps one Qt key code to one window action and returns true, or returns false so the caller can
 * pass the key on. The span and middle are read from the view before the switch: the zoom keys
 * zoom by 2 or 0.5 about the view's middle, the arrows pan by a share of the span, and the cursor
 * keys step by the records in one column.
 */
#include "plot/plotkeys.h"

#include <algorithm>

#include "plot/plotwindow.h"

namespace {

// On a view 500 records wide, an arrow key pans by 50.
constexpr double kPanShare = 0.1;  // of the view per arrow key

}  // namespace

bool RunPlotKey(PlotWindow& w, int key, bool shift) {
    const PlotView& view = w.View();
    const double span = view.x1 - view.x0;
    const double mid = (view.x0 + view.x1) / 2;
    switch (key) {
        case Qt::Key_F:
        case Qt::Key_End:
            w.SetFollowing(true);
            return true;
        case Qt::Key_Space:
        case Qt::Key_P:
            w.SetFollowing(!w.Following());
            return true;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            w.Zoom(2, mid);
            return true;
        case Qt::Key_Minus:
            w.Zoom(0.5, mid);
            return true;
        case Qt::Key_Left:
            w.Pan(-span * kPanShare);
            return true;
        case Qt::Key_Right:
            w.Pan(span * kPanShare);
            return true;
        case Qt::Key_Home:
            w.ShowAll();
            return true;
        case Qt::Key_C:
            w.ShowCursors(!w.Overlay().cursors);
            return true;
        case Qt::Key_R:
            w.RearmTrigger();
            return true;
        case Qt::Key_H:
            if (shift)
                w.ClearReference();
            else
                w.HoldReference();
            return true;
        case Qt::Key_M:
            w.ShowMeasures(!w.Overlay().measures);
            return true;
        case Qt::Key_A:
            w.ShowAmplitudes(!w.AmplitudesShown());
            return true;
        case Qt::Key_Tab:
            // The active cursor is 0 or 1, so this switches to the other one.
            w.SetActiveCursor(1 - w.Overlay().active);
            return true;
        case Qt::Key_Comma:
        case Qt::Key_Period:
        case Qt::Key_Less:
        case Qt::Key_Greater: {
            // A cursor key shows the cursors first, so the move is not made out of sight.
            if (!w.Overlay().cursors) w.ShowCursors(true);
            // One column's worth of records but at least one: a span of 2000 over 500 columns
            // steps 4 records (40 with Shift), while a span of 100 over 500 columns steps 1.
            const double perColumn = span / std::max(1, w.PlotColumns());
            const double step = std::max(1.0, perColumn) * (shift ? 10 : 1) *
                                (key == Qt::Key_Comma || key == Qt::Key_Less ? -1 : 1);
            const int active = w.Overlay().active;
            w.SetCursor(active, w.Overlay().cursor[active] + step);
            return true;
        }
        default:
            // Any other key is left for the caller.
            return false;
    }
}
