/*
 * Turns the window's cursor and measure state into readout text and into the marks drawn over the
 * lane image. Cursor positions become records, the values there are exact where records are held
 * in full and otherwise the range of the bin that holds them, and the lane statistics cover either
 * the span between the cursors or the view. Frequency comes from rising crossings of the mean.
 * Values pass through each lane's style, so every figure is in the lane's units. ReadoutText joins
 * the cursor text and the measure text; RenderOverlay draws the trigger and the cursors.
 */
#include "plot/plotoverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "plot/recordtime.h"

namespace {

// A measurement column: room for the log's widest usual values (-12345678.901).
constexpr int kWide = 14;

QString Num(double v) {
    return AxisNumber(v);
}

// A cursor's record and the text of a lane's value there: the value where held in full, else the
// range of the bin that holds it.
int64_t CursorRecord(SeriesReadings series, double at) {
    // Cursor positions are fractional records: 4.7 gives record 4 and -2 gives 0, and an empty
    // series gives 0.
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor(at)), 0,
                               std::max<int64_t>(0, series.Count() - 1));
}

bool ValueAt(SeriesReadings series, const LaneStyle& style, int lane, int64_t r, double* v,
             QString* text) {
    // True only for an exact value; otherwise v is left untouched and the text gives the bin's
    // range, or "NAN" when that range is empty.
    if (series.HasDetail(lane, r)) {
        *v = style.Shown(series.Value(lane, r));
        *text = ValueText(*v, style);
        return true;
    }
    const MinMax m = series.Range(lane, r, r + 1);
    *text = m.Empty() ? QStringLiteral("NAN")
                      : ValueText(style.Shown(m.min), style) + QStringLiteral("..") +
                            ValueText(style.Shown(m.max), style);
    return false;
}

}  // namespace

std::pair<int64_t, int64_t> MeasuredSpan(SeriesReadings series, const PlotView& view,
                                         const PlotOverlay& overlay) {
    int64_t a, b;
    if (overlay.cursors) {
        // Either cursor may be the left one; b is one past the later cursor's record, so cursors
        // at 3.2 and 7.9 measure records 3 to 7 with b = 8.
        a = CursorRecord(series, std::min(overlay.cursor[0], overlay.cursor[1]));
        b = CursorRecord(series, std::max(overlay.cursor[0], overlay.cursor[1])) + 1;
    } else {
        // Without cursors the measured span is the view.
        a = series.Boundary(view.x0);
        b = series.Boundary(view.x1);
    }
    return series.Covered(a, b);
}

std::vector<LaneMeasures> MeasureLanes(SeriesReadings series, const PlotView& view, int64_t first,
                                       int64_t last) {
    std::vector<LaneMeasures> out;
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        if (!view.Shown(lane)) continue;
        const LaneStyle style = view.Style(lane);
        LaneMeasures l;
        l.lane = lane;
        const Measures raw = Measure(series.Stats(lane, first, last));
        l.m = raw;
        // In the lane's units: a linear map, the spreads by the scale's size.
        const double a = style.Shown(raw.min), b = style.Shown(raw.max);
        // A negative scale turns the raw minimum into the largest shown value, hence the min and
        // max of the two mapped ends.
        l.m.min = std::min(a, b);
        l.m.max = std::max(a, b);
        l.m.mean = style.Shown(raw.mean);
        // The offset does not move a spread, and a negative scale does not make one negative.
        l.m.std = raw.std * std::abs(style.scale);
        l.m.pp = raw.pp * std::abs(style.scale);
        if (style.scale != 1 || style.offset != 0) {
            // RMS of the shown values: from the mean and the spread.
            l.m.rms = std::sqrt(l.m.mean * l.m.mean + l.m.std * l.m.std);
        }
        // Frequency from rising crossings of the mean, with half the deviation as hysteresis
        // (noise on a slow signal would cross a narrower band again and again), over at least
        // two whole periods (one alone is as likely a glitch); only over records held in full.
        if (first >= series.DetailBegin() && std::isfinite(raw.mean) && raw.std > 0) {
            const ScanSeries::Crossings c =
                series.RisingCrossings(lane, first, last, raw.mean, raw.std / 2);
            // Three crossings are the fewest that bound two whole periods.
            l.tooShort = c.count < 3;
            if (!l.tooShort) {
                // N crossings bound N-1 periods: 5 crossings from record 100 to record 500 give
                // 4/400 = 0.01 per record, which is 10 Hz at a period of 0.001 s.
                const double perRecord =
                    static_cast<double>(c.count - 1) / static_cast<double>(c.last - c.first);
                l.frequency = view.period > 0 ? perRecord / view.period : perRecord;
            }
        }
        out.push_back(l);
    }
    return out;
}

QString CursorText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay) {
    const int64_t r1 = CursorRecord(series, overlay.cursor[0]);
    const int64_t r2 = CursorRecord(series, overlay.cursor[1]);
    // Signed: x2 left of x1 gives a negative dx.
    const int64_t dx = r2 - r1;
    QString text = QStringLiteral("x1 = %1   x2 = %2   dx = %3 records")
                       .arg(r1 + view.xOrigin)
                       .arg(r2 + view.xOrigin)
                       .arg(dx);
    if (view.period > 0) {
        const double dt = static_cast<double>(dx) * view.period;
        text += QStringLiteral("\nt1 = %1 s   t2 = %2 s   dt = %3 s   1/dt = %4 Hz")
                    .arg(Num(RecordTime(static_cast<double>(r1), view.xOrigin, view.period)),
                         Num(RecordTime(static_cast<double>(r2), view.xOrigin, view.period)),
                         Num(dt), dx == 0 ? QStringLiteral("-") : Num(1 / dt));
    } else if (dx != 0) {
        text += QStringLiteral("   1/dx = %1 per record").arg(Num(1.0 / static_cast<double>(dx)));
    }
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        if (!view.Shown(lane)) continue;
        const LaneStyle style = view.Style(lane);
        double v1 = 0, v2 = 0;
        QString t1, t2;
        const bool exact =
            ValueAt(series, style, lane, r1, &v1, &t1) & ValueAt(series, style, lane, r2, &v2, &t2);
        text += QStringLiteral("\n%1: y1 = %2   y2 = %3   dy = %4")
                    .arg(QString::fromStdString(style.name), t1, t2,
                         exact ? ValueText(v2 - v1, style) : QStringLiteral("-"));
        if (!style.unit.empty()) text += QLatin1Char(' ') + QString::fromStdString(style.unit);
    }
    return text;
}

QString MeasureText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay) {
    const auto [first, last] = MeasuredSpan(series, view, overlay);
    QString text =
        QStringLiteral("%1 %2 .. %3 (%4)\n")
            .arg(QString::fromStdString(view.xName + 's'))
            .arg(first + view.xOrigin)
            .arg(last - 1 + view.xOrigin)
            .arg(overlay.cursors ? QStringLiteral("between the cursors") : QStringLiteral("view"));
    const QString freqUnit = view.period > 0 ? QStringLiteral("Hz") : QStringLiteral("/rec");
    text += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(QStringLiteral("lane"), -10)
                .arg(QStringLiteral("count"), 9)
                .arg(QStringLiteral("min"), kWide)
                .arg(QStringLiteral("max"), kWide)
                .arg(QStringLiteral("mean"), kWide)
                .arg(QStringLiteral("rms"), kWide)
                .arg(QStringLiteral("std"), kWide)
                .arg(QStringLiteral("p-p"), kWide)
                .arg(QStringLiteral("nan"), 7);
    text += QStringLiteral(" %1").arg(QStringLiteral("freq ") + freqUnit, 12);
    for (const LaneMeasures& l : MeasureLanes(series, view, first, last)) {
        const Measures& m = l.m;
        const LaneStyle style = view.Style(l.lane);
        // Extremes as the log holds the values; the figures computed from them with ten
        // significant digits, enough to tell spans a record apart.
        const auto figure = [](double v) {
            return std::isfinite(v) ? QString::number(v, 'g', 10) : Num(v);
        };
        text += QStringLiteral("\n%1 %2 %3 %4 %5 %6 %7 %8 %9")
                    .arg(QString::fromStdString(style.name).left(10), -10)
                    .arg(m.count, 9)
                    .arg(ValueText(m.min, style), kWide)
                    .arg(ValueText(m.max, style), kWide)
                    .arg(figure(m.mean), kWide)
                    .arg(figure(m.rms), kWide)
                    .arg(figure(m.std), kWide)
                    .arg(ValueText(m.pp, style), kWide)
                    .arg(m.nan, 7);
        // "too short" when fewer than two periods were found, "-" when no frequency was computed.
        text += QStringLiteral(" %1").arg(l.tooShort                ? QStringLiteral("too short")
                                          : std::isnan(l.frequency) ? QStringLiteral("-")
                                                                    : figure(l.frequency),
                                          12);
    }
    return text;
}

void RenderOverlay(QPainter& p, const QRect& area, SeriesPicture series, const PlotView& view,
                   const PlotOverlay& overlay) {
    // Nothing to draw with the cursors hidden and no trigger (a negative trigger).
    if (!overlay.cursors && overlay.trigger < 0) return;
    // The pen and brush are restored so that PaintHover, drawn afterwards, starts from the
    // painter's own state.
    p.save();
    const PlotLayout layout(area, view, series.Lanes());
    if (overlay.trigger >= 0) {
        // The trigger point: a line through every lane and a marker above the plot.
        const double col = layout.ColumnOf(view, overlay.trigger + 0.5);
        const int x = layout.plot.left() + static_cast<int>(std::lround(col));
        if (x >= layout.plot.left() && x <= layout.plot.right()) {
            p.setPen(kTriggerColor);
            p.drawLine(x, layout.plot.top(), x, layout.plot.bottom());
            const QPoint tip(x, layout.plot.top());
            const QPoint marker[] = {tip, tip + QPoint(-5, -6), tip + QPoint(5, -6)};
            p.setBrush(kTriggerColor);
            p.drawPolygon(marker, 3);
            p.setBrush(Qt::NoBrush);
        }
    }
    if (overlay.cursors) {
        for (int i = 0; i < 2; ++i) {
            // Floored, then moved to the record's middle, the same column that
            // PlotCanvas::mousePressEvent tests for a grab.
            const double col = layout.ColumnOf(view, std::floor(overlay.cursor[i]) + 0.5);
            const int x = layout.plot.left() + static_cast<int>(std::lround(col));
            if (x < layout.plot.left() || x > layout.plot.right()) continue;
            QPen pen(i == 0 ? QColor(0, 0, 0) : QColor(90, 90, 90));
            // The active cursor is drawn solid and the other dashed; x1 is black and x2 grey.
            pen.setStyle(i == overlay.active ? Qt::SolidLine : Qt::DashLine);
            p.setPen(pen);
            p.drawLine(x, layout.plot.top(), x, layout.plot.bottom());
            p.drawText(x + 3, layout.plot.top() + p.fontMetrics().ascent() + 1,
                       i == 0 ? QStringLiteral("x1") : QStringLiteral("x2"));
        }
    }
    p.restore();
}

QString ReadoutText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay) {
    QStringList parts;
    if (overlay.cursors) parts << CursorText(series, view, overlay);
    if (overlay.measures) parts << MeasureText(series, view, overlay);
    // A blank line parts the cursor text from the measure text when both are shown.
    return parts.join(QStringLiteral("\n\n"));
}
