/*
 * Turns a series and a view into a painted plot, layer by layer, through the plotpaint painters.
 * It also builds the x ticks, their labels and the hover and value texts. RenderPlot builds one
 * PlotLayout and one Frame per picture. For each row, Gather fills the column statistics and the
 * scale before the row's painters read them. When the view starts on a whole column, the
 * statistics come from a ColumnCache, the only state kept from one call to the next; all else is
 * rebuilt per picture.
 */
#include "plot/plotrender.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "plot/plotpaint.h"
#include "plot/recordlanes.h"
#include "plot/recordtime.h"
#include "scan/recordformat.h"

namespace {

// One colour per lane, none of them the trigger's orange or the NaN shade's red tint.
const QColor kLaneColors[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0x94, 0x67, 0xbd), QColor(0xbc, 0xbd, 0x22), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x2f, 0x6c),
};
// Each of the kPlotLanes lanes gets a distinct colour; LaneColor's modulo wraps any higher index.
static_assert(std::size(kLaneColors) >= kPlotLanes, "a colour of its own for every lane");

// A row's lanes' column statistics (from the cache where `bounds` are its columns') and its
// scale over them: fixed where the row's first lane says so, else around its finite values.
void Gather(const plotpaint::Frame& f, plotpaint::Row& row, ColumnCache* cache, int64_t cachedFrom,
            const std::vector<int64_t>& bounds) {
    // The Row is reused from row to row, so these vectors keep their capacity. The infinite seeds
    // stay crossed (a > b) when no column has a finite value.
    row.stats.resize(row.lanes.size());
    double a = INFINITY, b = -INFINITY;
    row.anyTop = row.anyBottom = false;
    for (std::size_t k = 0; k < row.lanes.size(); ++k) {
        std::vector<BinStats>& stats = row.stats[k];
        stats.resize(static_cast<std::size_t>(f.columns));
        // cachedFrom >= 0 means RenderPlot found a whole-column start and filled bounds. Column c
        // is the cache's column cachedFrom + c, covering records [bounds[c], bounds[c+1]).
        if (cachedFrom >= 0) {
            for (int c = 0; c < f.columns; ++c) {
                const auto i = static_cast<std::size_t>(c);
                stats[i] = cache->Get(f.series, row.lanes[k], f.span / f.columns, cachedFrom + c,
                                      bounds[i], bounds[i + 1]);
            }
        } else {
            // Without the cache the series fills every column in one call.
            f.series.Columns(row.lanes[k], f.view.x0, f.view.x1, f.columns, stats.data());
        }
        const LaneStyle style = f.view.Style(row.lanes[k]);
        for (const BinStats& s : stats) {
            const plotpaint::Shown o = plotpaint::ShownOf(s, style);
            if (o.finite) {
                a = std::min(a, o.min);
                b = std::max(b, o.max);
            }
            row.anyTop |= o.top;
            row.anyBottom |= o.bottom;
        }
    }
    // Only the row's first lane can fix the scale; the other lanes sharing its axis are drawn on
    // it.
    const LaneStyle first = f.view.Style(row.lanes.front());
    if (first.fixed && first.lo < first.hi)
        row.y.lo = first.lo, row.y.hi = first.hi;
    else
        row.y.Auto(a, b);
}

}  // namespace

QColor LaneColor(int lane) {
    return kLaneColors[static_cast<std::size_t>(lane) % std::size(kLaneColors)];
}

QString ValueText(double v, const LaneStyle& style) {
    // A scaled or offset value has no log format, so it is printed with 12 significant digits;
    // non-finite values go through AxisNumber.
    if (style.scale != 1 || style.offset != 0)
        return std::isfinite(v) ? QString::number(v, 'g', 12) : AxisNumber(v);
    char text[kMaxFixed3Chars + kFormatScratch];
    // The integer form is used only for a whole value within int32, so the cast is defined;
    // FormatInt5's output is trimmed of surrounding blanks.
    if (style.integer && v == std::trunc(v) && v >= INT32_MIN && v <= INT32_MAX) {
        const char* end = FormatInt5(static_cast<int32_t>(v), text);
        return QString::fromLatin1(text, static_cast<int>(end - text)).trimmed();
    }
    const char* end = FormatFixed3(v, text);
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

QString AxisNumber(double v) {
    // v != v holds only for NaN.
    if (v != v) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("+INF") : QStringLiteral("-INF");
    return QString::number(v, 'g', 6);
}

double TickStep(double lo, double hi, int count) {
    // The range is taken on halves against overflow, and the factor 2 restores the full step. For
    // example, 0 .. 1000 with count 4 gives raw 250, p 100, m 2.5, and so step 500.
    const double range = hi / 2 - lo / 2;
    const double raw = range / std::max(1, count) * 2;
    // A zero, negative, NaN or infinite raw step falls back to 1.
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    const double step = (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
    // Rounding up to 10 x p can overflow near the top of the double range; raw is then returned
    // instead.
    return std::isfinite(step) && step > 0 ? step : raw;
}

QString TickLabel(double v, double step) {
    // Values within a billionth of a step snap to 0, so rounding residue such as 1e-17 prints as
    // 0.
    if (std::abs(v) < step * 1e-9) v = 0;
    if (step >= 1e-4 && step < 1e12 && std::abs(v) < 1e12) {
        // The decimals come from the step's decade: step 0.05 gives ceil(1.301) = 2 and "0.05";
        // step 10 gives 0. The -1e-9 keeps an exact 0.01 at 2 decimals even when log10 rounds
        // slightly past 2.
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
        return QString::number(v, 'f', decimals);
    }
    // Otherwise enough significant digits reach from the value's decade down to the step's. For
    // example, v = 3e12 with step 1e12 gives 12 - 12 + 1 = 1 digit.
    const double big = std::max(std::abs(v), step);
    const int sig = std::clamp(
        static_cast<int>(std::floor(std::log10(big)) - std::floor(std::log10(step))) + 1, 1, 17);
    return QString::number(v, 'g', sig);
}

std::vector<std::pair<double, QString>> XTicks(const PlotView& view, int count) {
    std::vector<std::pair<double, QString>> ticks;
    const double span = view.x1 - view.x0;
    // An empty, inverted or NaN view has no ticks.
    if (!(span > 0)) return ticks;
    if (view.period > 0) {
        // Record r is sampled RecordPeriods(r) after t = 0; its middle is at position r + 0.5.
        const double origin = RecordPeriods(0, view.xOrigin);
        // Position r + 0.5 is record r's middle, so 0.5 is taken off before the origin offset
        // turns the positions into periods and then seconds.
        const double t0 = (view.x0 - 0.5 + origin) * view.period;
        const double t1 = (view.x1 - 0.5 + origin) * view.period;
        const double step = TickStep(t0, t1, count);
        // Steps under 0.1 s are labelled in milliseconds; the step is scaled with the value so the
        // decimals match.
        const bool ms = step < 0.1;
        // At most 100 ticks are made whatever the step.
        for (double k = std::ceil(t0 / step); k * step <= t1 && ticks.size() < 100; ++k) {
            const double t = k * step;
            // A time maps back to its record position: t / period - origin + 0.5.
            ticks.emplace_back(t / view.period - origin + 0.5,
                               ms ? TickLabel(t * 1000, step * 1000) : TickLabel(t, step));
        }
        return ticks;
    }
    // Without a period the ticks fall on whole record numbers counted from xOrigin, at least one
    // record apart. Number n lies at position n - origin + 0.5.
    const double step = std::max(1.0, std::round(TickStep(view.x0, view.x1, count)));
    const auto origin = static_cast<double>(view.xOrigin);
    for (double k = std::ceil((view.x0 - 0.5 + origin) / step);
         k * step - origin + 0.5 < view.x1 && ticks.size() < 100; ++k) {
        const double n = k * step;
        ticks.emplace_back(n - origin + 0.5, QString::number(static_cast<qint64>(n)));
    }
    return ticks;
}

// Hidden lanes take no row. Lanes with the same nonzero axis share the row of the first of them,
// and axis 0 always opens a row of its own. For example, lanes 0 (axis 2), 1 (axis 0) and 2 (axis
// 2) give the rows {0, 2} and {1}.
PlotLayout::PlotLayout(const QRect& area, const PlotView& view, int lanes)
    : plot(area.adjusted(kLeft, kTop, -kRight, -kBottom)) {
    std::vector<int> axisRow;  // per row, its shared axis (0: none)
    for (int lane = 0; lane < lanes; ++lane) {
        if (!view.Shown(lane)) continue;
        const int axis = view.Style(lane).axis;
        int row = -1;
        if (axis != 0)
            for (std::size_t r = 0; r < axisRow.size(); ++r)
                if (axisRow[r] == axis) row = static_cast<int>(r);
        if (row < 0) {
            laneOf.push_back(lane);
            rowLanes.push_back({});
            axisRow.push_back(axis);
            row = static_cast<int>(rowLanes.size()) - 1;
        }
        rowLanes[static_cast<std::size_t>(row)].push_back(lane);
    }
}

QRect PlotLayout::Lane(int i) const {
    const int n = std::max<int>(1, static_cast<int>(laneOf.size()));
    // Integer division tiles the rows with no gaps; height 100 over 3 rows gives 0-33, 33-66 and
    // 66-100. max(1, ...) covers a layout with no rows.
    const int top = plot.top() + plot.height() * i / n;
    const int bottom = plot.top() + plot.height() * (i + 1) / n;
    return QRect(plot.left(), top, plot.width(), bottom - top);
}

int PlotLayout::RowOf(int lane) const {
    for (std::size_t r = 0; r < rowLanes.size(); ++r)
        for (int l : rowLanes[r])
            if (l == lane) return static_cast<int>(r);
    return -1;
}

double PlotLayout::RecordAt(const PlotView& view, int x) const {
    // The pixel's middle (+0.5) is mapped to a record position; ColumnOf's -0.5 inverts it, so
    // column c maps back to c.
    return view.x0 + (x - plot.left() + 0.5) * (view.x1 - view.x0) / std::max(1, plot.width());
}

double PlotLayout::ColumnOf(const PlotView& view, double record) const {
    return (record - view.x0) / (view.x1 - view.x0) * std::max(1, plot.width()) - 0.5;
}

std::pair<int64_t, int64_t> ColumnRecords(SeriesPicture series, const PlotView& view, int columns,
                                          int c) {
    if (c < 0 || c >= columns) return {0, 0};
    const double w = (view.x1 - view.x0) / columns;
    // Column c's right edge is the same expression as column c+1's left edge. Neighbours therefore
    // share a boundary, with neither gap nor overlap.
    return {series.Boundary(view.x0 + c * w), series.Boundary(view.x0 + (c + 1) * w)};
}

const BinStats& ColumnCache::Get(SeriesPicture series, int lane, double w, int64_t k, int64_t from,
                                 int64_t to) {
    // A new column width or lane count empties every slot, and so does the first Get after Clear,
    // since it leaves keys_ empty.
    if (w != w_ || lanes_ != series.Lanes() || keys_.empty()) {
        w_ = w;
        lanes_ = series.Lanes();
        keys_.assign(static_cast<std::size_t>(lanes_ * kSlots), Key{});
        values_.assign(keys_.size(), BinStats{});
    }
    // kSlots is a power of two, so & is k mod kSlots; column k + 4096 evicts column k from its
    // lane's slot.
    const auto at = static_cast<std::size_t>(lane * kSlots + (k & (kSlots - 1)));
    Key& key = keys_[at];
    // A hit needs both the column number and its exact records, so a column whose records moved is
    // computed again.
    if (key.k == k && key.from == from && key.to == to) return values_[at];
    // Only what can no longer change is kept: complete, and held in full.
    if (to >= series.Count() || from < series.DetailBegin() || to > series.DetailEnd()) {
        scratch_ = series.Column(lane, from, to);
        return scratch_;
    }
    values_[at] = series.Column(lane, from, to);
    key = Key{k, from, to};
    return values_[at];
}

void RenderPlot(QPainter& p, const QRect& area, SeriesPicture series, const PlotView& view,
                ColumnCache* cache) {
    using namespace plotpaint;
    // save and restore bracket every exit, so the caller's painter state is left as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, Qt::white);
    const PlotLayout layout(area, view, series.Lanes());
    const int columns = layout.plot.width();
    if (columns <= 0 || layout.plot.height() <= 0) {
        p.restore();
        return;
    }
    const double span = view.x1 - view.x0;
    const Frame f{p, area, series, view, layout, columns, span, QFontMetrics(p.font())};
    // The records the view touches; last is capped at the series' count.
    const auto first = static_cast<int64_t>(std::floor(view.x0));
    const auto last = std::min(series.Count(), static_cast<int64_t>(std::ceil(view.x1)));
    // Through the points when each has room of its own and all are at hand.
    const bool points =
        span <= columns && first >= series.DetailBegin() && last <= series.DetailEnd();
    // A start on a whole column: the cache's columns are this view's.
    int64_t cachedFrom = -1;
    std::vector<int64_t> bounds;  // the columns' records, the same for every lane
    if (cache && !points) {
        // k0 is the view's start counted in columns. Within 1e-6 of a whole number, this view's
        // column c is the global column cachedFrom + c of earlier pictures. For example, span 1000
        // over 500 columns at x0 3000 gives 1500.
        const double k0 = view.x0 / (span / columns);
        if (std::abs(k0 - std::round(k0)) < 1e-6) {
            cachedFrom = std::llround(k0);
            // The bounds are computed once per picture for all lanes: bounds[c] is column c's
            // first record, and the last entry is the last column's end.
            bounds.resize(static_cast<std::size_t>(columns) + 1);
            for (int c = 0; c < columns; ++c)
                bounds[static_cast<std::size_t>(c)] = ColumnRecords(series, view, columns, c).first;
            bounds.back() = ColumnRecords(series, view, columns, columns - 1).second;
        }
    }

    // About one tick per 110 pixels, and never fewer than 2.
    const auto xTicks = XTicks(view, std::max(2, columns / 110));
    PaintXGrid(f, xTicks);
    // Columns before this one hold records kept only as bins of the pyramid.
    const double binnedEdge =
        std::clamp((static_cast<double>(series.ExactFrom()) - view.x0) / span * columns, 0.0,
                   static_cast<double>(columns));
    const int binnedColumns = static_cast<int>(std::floor(binnedEdge));
    Row row;
    for (int i = 0; i < static_cast<int>(layout.rowLanes.size()); ++i) {
        row.lanes = layout.rowLanes[static_cast<std::size_t>(i)];
        row.r = layout.Lane(i);
        row.infTop = row.r.top() + 1;
        row.infBottom = row.r.bottom();
        row.y = YScale{};
        // The scale lies between the infinity bands: one pixel, kInfBand rows and a one-pixel gap
        // at each edge.
        row.y.top = row.r.top() + 1 + PlotLayout::kInfBand + 1;
        row.y.bottom = row.r.bottom() - PlotLayout::kInfBand - 1;
        // A row too short for a scale is skipped whole, including its names.
        if (row.y.bottom <= row.y.top) continue;
        Gather(f, row, cache, cachedFrom, bounds);
        PaintYAxis(f, row);
        PaintNanShading(f, row);  // behind the data
        // A deep zoom's line runs to records beyond the view: it stays inside its lane.
        p.setClipRect(row.r);
        PaintReference(f, row);
        for (std::size_t k = 0; k < row.lanes.size(); ++k) {
            // A lane the log does not hold has bins where older records were read back.
            if (points && series.HasDetail(row.lanes[k], std::max<int64_t>(first, 0)))
                PaintPoints(f, row, row.lanes[k], first, last);
            else
                PaintEnvelope(f, row, k, binnedColumns);
        }
        PaintTriggerLevel(f, row);
        // The clip is lifted before the names, which are drawn in the left margin outside row.r.
        p.setClipping(false);
        PaintLaneNames(f, row);
    }
    PaintBinnedEdge(f, binnedColumns);
    PaintFrameAndXAxis(f, xTicks);
    p.restore();
}

QString HoverText(SeriesPicture series, const PlotView& view, int64_t first, int64_t last) {
    if (first >= last) return {};
    const auto number = [&](int64_t r) { return QString::number(r + view.xOrigin); };
    const QString xName = QString::fromStdString(view.xName);
    // One record reads as "<name> N"; several read as "<name>s N .. M". The numbers are shifted by
    // xOrigin, and M is last - 1 since last is exclusive.
    QString text = last - first == 1 ? xName + QLatin1Char(' ') + number(first)
                                     : xName + QStringLiteral("s ") + number(first) +
                                           QStringLiteral(" .. ") + number(last - 1);
    // The time shown is the first record's, with 12 significant digits.
    if (view.period > 0)
        text +=
            QStringLiteral(" (t = %1 s)")
                .arg(QString::number(
                    RecordTime(static_cast<double>(first), view.xOrigin, view.period), 'g', 12));
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        if (!view.Shown(lane)) continue;
        const LaneStyle style = view.Style(lane);
        text += QLatin1Char('\n') + QString::fromStdString(style.name) + QStringLiteral(" = ");
        // One record held in full shows its exact value. Otherwise the range of Stats is shown,
        // its ends reordered for a negative scale.
        if (last - first == 1 && series.HasDetail(lane, first)) {
            text += ValueText(style.Shown(series.Value(lane, first)), style);
        } else {
            const BinStats s = series.Stats(lane, first, last);
            const MinMax m = s.Range();
            double lo = style.Shown(m.min), hi = style.Shown(m.max);
            if (lo > hi) std::swap(lo, hi);
            if (!m.Empty())
                text += ValueText(lo, style) + QStringLiteral(" .. ") + ValueText(hi, style);
            // The NaN count follows the range, with a comma only when a range precedes it.
            if (s.nan > 0)
                text += (m.Empty() ? QString() : QStringLiteral(", ")) +
                        QStringLiteral("%1 NAN").arg(s.nan);
        }
        if (!style.unit.empty()) text += QLatin1Char(' ') + QString::fromStdString(style.unit);
    }
    return text;
}
