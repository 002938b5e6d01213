#include "plot/plotrender.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPointF>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "plot/recordlanes.h"
#include "plot/recordtime.h"
#include "scan/recordformat.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// One colour per lane, none of them the trigger's orange or the NaN shade's red tint.
const QColor kLaneColors[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0x94, 0x67, 0xbd), QColor(0xbc, 0xbd, 0x22), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x2f, 0x6c),
};
static_assert(std::size(kLaneColors) >= kPlotLanes, "a colour of its own for every lane");
const QColor kGrid(0xeb, 0xeb, 0xeb);
// The marks of what has no place on the scale, in colours no lane has, three columns wide so
// a single record among millions is seen.
const QColor kNanShade(0xff, 0xc8, 0xc8);
const QColor kInfColor(0x00, 0x00, 0x00);

// The marks with a column either side of each, inside the lane `r`.
std::vector<QLine> Widened(const std::vector<QLine>& marks, const QRect& r) {
    std::vector<QLine> out;
    out.reserve(marks.size() * 3);
    for (const QLine& l : marks)
        for (int dx = -1; dx <= 1; ++dx)
            if (l.x1() + dx >= r.left() && l.x1() + dx <= r.right())
                out.push_back(l.translated(dx, 0));
    return out;
}

// A row's y scale over its finite values. All arithmetic on halves, so a lane spanning the whole
// double range still scales without overflow.
struct YScale {
    double lo = -1, hi = 1;
    int top = 0, bottom = 0;

    void Auto(double a, double b) {
        if (a > b) return;  // no finite value: the default band
        if (a == b) {
            const double d = std::max(1.0, std::abs(a) * 1e-6);
            lo = std::max(-kMax, a - d);
            hi = std::min(kMax, b + d);
            return;
        }
        const double pad = (b / 2 - a / 2) * 0.08;
        lo = std::max(-kMax, a - pad);
        hi = std::min(kMax, b + pad);
    }
    int Y(double v) const {
        double f = (v / 2 - lo / 2) / (hi / 2 - lo / 2);
        f = std::clamp(f, 0.0, 1.0);
        return bottom - static_cast<int>(std::lround(f * (bottom - top)));
    }
};

// A column's finite extent and infinities in the lane's shown units.
struct Shown {
    double min = INFINITY, max = -INFINITY;
    bool finite = false, top = false, bottom = false, nan = false;
};

Shown ShownOf(const BinStats& s, const LaneStyle& style) {
    Shown o;
    o.nan = s.nan > 0;
    const bool flip = style.scale < 0;
    if (s.finite > 0) {
        const double a = style.Shown(s.min), b = style.Shown(s.max);
        o.min = std::min(a, b);
        o.max = std::max(a, b);
        o.finite = std::isfinite(o.min) && std::isfinite(o.max);
    }
    o.top = flip ? s.negInf > 0 : s.posInf > 0;
    o.bottom = flip ? s.posInf > 0 : s.negInf > 0;
    return o;
}

// Vertical one-pixel lines, as the envelope is made of. Into a plain 32-bit picture they are
// written straight into its pixels, several times faster than the painter's line drawing;
// anywhere else the painter draws them.
void DrawColumns(QPainter& p, const std::vector<QLine>& lines, const QColor& color) {
    auto* image = dynamic_cast<QImage*>(p.device());
    const bool direct = image && p.transform().isIdentity() && !p.hasClipping() &&
                        (image->format() == QImage::Format_RGB32 ||
                         image->format() == QImage::Format_ARGB32_Premultiplied) &&
                        p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                        color.alpha() == 255;
    if (!direct) {
        p.setPen(color);
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        return;
    }
    const QRgb rgb = color.rgba();
    const int width = image->width(), height = image->height();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QLine& l : lines) {
        const int x = l.x1();
        if (x < 0 || x >= width) continue;
        const int y0 = std::max(0, std::min(l.y1(), l.y2()));
        const int y1 = std::min(height - 1, std::max(l.y1(), l.y2()));
        for (int y = y0; y <= y1; ++y) reinterpret_cast<QRgb*>(bits + y * stride)[x] = rgb;
    }
}

// Labels drawn every frame, laid out once: the same tick and lane texts come back frame after
// frame, and laying text out is most of what drawing it costs.
void DrawLabel(QPainter& p, const QRect& r, Qt::Alignment align, const QString& text) {
    static QHash<QString, QStaticText> laidOut;
    if (laidOut.size() > 2048) laidOut.clear();
    auto it = laidOut.find(text);
    if (it == laidOut.end()) {
        it = laidOut.insert(text, QStaticText(text));
        it->setTextFormat(Qt::PlainText);
        it->prepare(QTransform(), p.font());
    }
    const QSizeF size = it->size();
    double x = r.left();
    if (align & Qt::AlignRight) x = r.right() + 1 - size.width();
    if (align & Qt::AlignHCenter) x = r.left() + (r.width() - size.width()) / 2;
    double y = r.top();
    if (align & Qt::AlignVCenter) y = r.top() + (r.height() - size.height()) / 2;
    p.drawStaticText(QPointF(std::round(x), std::round(y)), *it);
}

}  // namespace

QColor LaneColor(int lane) {
    return kLaneColors[static_cast<std::size_t>(lane) % std::size(kLaneColors)];
}

bool PlotView::Shown(int lane) const {
    if (lane < static_cast<int>(lanes.size())) return !lanes[static_cast<std::size_t>(lane)].hidden;
    return lane >= static_cast<int>(hidden.size()) || !hidden[static_cast<std::size_t>(lane)];
}

QString PlotView::Name(int lane) const {
    if (lane < static_cast<int>(lanes.size()) &&
        !lanes[static_cast<std::size_t>(lane)].name.isEmpty())
        return lanes[static_cast<std::size_t>(lane)].name;
    return names.value(lane, QString::number(lane + 1));
}

LaneStyle PlotView::Style(int lane) const {
    LaneStyle s;
    if (lane < static_cast<int>(lanes.size())) s = lanes[static_cast<std::size_t>(lane)];
    s.integer = lane < static_cast<int>(integer.size()) && integer[static_cast<std::size_t>(lane)];
    s.name = Name(lane);
    s.hidden = !Shown(lane);
    return s;
}

QString ValueText(double v, const LaneStyle& style) {
    if (style.scale != 1 || style.offset != 0)
        return std::isfinite(v) ? QString::number(v, 'g', 12) : AxisNumber(v);
    char text[kMaxFixed3Chars + kFormatScratch];
    if (style.integer && v == std::trunc(v) && v >= INT32_MIN && v <= INT32_MAX) {
        const char* end = FormatInt5(static_cast<int32_t>(v), text);
        return QString::fromLatin1(text, static_cast<int>(end - text)).trimmed();
    }
    const char* end = FormatFixed3(v, text);
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

QString AxisNumber(double v) {
    if (v != v) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("+INF") : QStringLiteral("-INF");
    return QString::number(v, 'g', 6);
}

double TickStep(double lo, double hi, int count) {
    const double range = hi / 2 - lo / 2;
    const double raw = range / std::max(1, count) * 2;
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    const double step = (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
    return std::isfinite(step) && step > 0 ? step : raw;
}

QString TickLabel(double v, double step) {
    if (std::abs(v) < step * 1e-9) v = 0;
    if (step >= 1e-4 && step < 1e12 && std::abs(v) < 1e12) {
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
        return QString::number(v, 'f', decimals);
    }
    const double big = std::max(std::abs(v), step);
    const int sig = std::clamp(
        static_cast<int>(std::floor(std::log10(big)) - std::floor(std::log10(step))) + 1, 1, 17);
    return QString::number(v, 'g', sig);
}

std::vector<std::pair<double, QString>> XTicks(const PlotView& view, int count) {
    std::vector<std::pair<double, QString>> ticks;
    const double span = view.x1 - view.x0;
    if (!(span > 0)) return ticks;
    if (view.period > 0) {
        // Record r is sampled RecordPeriods(r) after t = 0; its middle is at position r + 0.5.
        const double origin = RecordPeriods(0, view.xOrigin);
        const double t0 = (view.x0 - 0.5 + origin) * view.period;
        const double t1 = (view.x1 - 0.5 + origin) * view.period;
        const double step = TickStep(t0, t1, count);
        const bool ms = step < 0.1;
        for (double k = std::ceil(t0 / step); k * step <= t1 && ticks.size() < 100; ++k) {
            const double t = k * step;
            ticks.emplace_back(t / view.period - origin + 0.5,
                               ms ? TickLabel(t * 1000, step * 1000) : TickLabel(t, step));
        }
        return ticks;
    }
    const double step = std::max(1.0, std::round(TickStep(view.x0, view.x1, count)));
    const auto origin = static_cast<double>(view.xOrigin);
    for (double k = std::ceil((view.x0 - 0.5 + origin) / step);
         k * step - origin + 0.5 < view.x1 && ticks.size() < 100; ++k) {
        const double n = k * step;
        ticks.emplace_back(n - origin + 0.5, QString::number(static_cast<qint64>(n)));
    }
    return ticks;
}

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
    return view.x0 + (x - plot.left() + 0.5) * (view.x1 - view.x0) / std::max(1, plot.width());
}

double PlotLayout::ColumnOf(const PlotView& view, double record) const {
    return (record - view.x0) / (view.x1 - view.x0) * std::max(1, plot.width()) - 0.5;
}

std::pair<int64_t, int64_t> ColumnRecords(const ScanSeries& series, const PlotView& view,
                                          int columns, int c) {
    if (c < 0 || c >= columns) return {0, 0};
    const double w = (view.x1 - view.x0) / columns;
    return {series.Boundary(view.x0 + c * w), series.Boundary(view.x0 + (c + 1) * w)};
}

const BinStats& ColumnCache::Get(const ScanSeries& series, int lane, double w, int64_t k,
                                 int64_t from, int64_t to) {
    if (w != w_ || lanes_ != series.Lanes() || keys_.empty()) {
        w_ = w;
        lanes_ = series.Lanes();
        keys_.assign(static_cast<std::size_t>(lanes_ * kSlots), Key{});
        values_.assign(keys_.size(), BinStats{});
    }
    const auto at = static_cast<std::size_t>(lane * kSlots + (k & (kSlots - 1)));
    Key& key = keys_[at];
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

void RenderPlot(QPainter& p, const QRect& area, const ScanSeries& series, const PlotView& view,
                ColumnCache* cache) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, Qt::white);
    const PlotLayout layout(area, view, series.Lanes());
    const int columns = layout.plot.width();
    if (columns <= 0 || layout.plot.height() <= 0) {
        p.restore();
        return;
    }
    const QFontMetrics fm(p.font());
    const double span = view.x1 - view.x0;
    const auto first = static_cast<int64_t>(std::floor(view.x0));
    const auto last = std::min(series.Count(), static_cast<int64_t>(std::ceil(view.x1)));
    // Through the points when each has room of its own and all are at hand.
    const bool points =
        span <= columns && first >= series.DetailBegin() && last <= series.DetailEnd();
    // A start on a whole column: the cache's columns are this view's.
    int64_t cachedFrom = -1;
    std::vector<int64_t> bounds;  // the columns' records, the same for every lane
    if (cache && !points) {
        const double k0 = view.x0 / (span / columns);
        if (std::abs(k0 - std::round(k0)) < 1e-6) {
            cachedFrom = std::llround(k0);
            bounds.resize(static_cast<std::size_t>(columns) + 1);
            for (int c = 0; c < columns; ++c)
                bounds[static_cast<std::size_t>(c)] = ColumnRecords(series, view, columns, c).first;
            bounds.back() = ColumnRecords(series, view, columns, columns - 1).second;
        }
    }
    const auto xOf = [&](int64_t x) {
        return layout.plot.left() + (x + 0.5 - view.x0) / span * columns;
    };

    // Vertical grid at the x ticks, behind everything.
    const auto xTicks = XTicks(view, std::max(2, columns / 110));
    p.setPen(kGrid);
    for (const auto& [at, label] : xTicks) {
        const int x =
            layout.plot.left() + static_cast<int>(std::floor((at - view.x0) / span * columns));
        if (x >= layout.plot.left() && x <= layout.plot.right())
            p.drawLine(x, layout.plot.top(), x, layout.plot.bottom());
    }

    // Columns before this one hold records kept only as bins of the pyramid.
    const double binnedEdge =
        std::clamp((static_cast<double>(series.ExactFrom()) - view.x0) / span * columns, 0.0,
                   static_cast<double>(columns));
    const int binnedColumns = static_cast<int>(std::floor(binnedEdge));
    std::vector<std::vector<BinStats>> stats;
    std::vector<QLine> lines, marks;
    lines.reserve(static_cast<std::size_t>(columns));
    std::vector<QPointF> polyline;
    const int textLeft = area.left() + 2;
    const int nameWidth = 60;
    const int labelLeft = textLeft + nameWidth;
    const int labelWidth = PlotLayout::kLeft - nameWidth - 8;
    for (int row = 0; row < static_cast<int>(layout.rowLanes.size()); ++row) {
        const std::vector<int>& rowLanes = layout.rowLanes[static_cast<std::size_t>(row)];
        const QRect r = layout.Lane(row);
        const int infTop = r.top() + 1, infBottom = r.bottom();
        YScale y;
        y.top = r.top() + 1 + PlotLayout::kInfBand + 1;
        y.bottom = r.bottom() - PlotLayout::kInfBand - 1;
        if (y.bottom <= y.top) continue;

        stats.resize(rowLanes.size());
        double a = INFINITY, b = -INFINITY;
        bool anyTop = false, anyBottom = false;
        for (std::size_t k = 0; k < rowLanes.size(); ++k) {
            stats[k].resize(static_cast<std::size_t>(columns));
            if (cachedFrom >= 0) {
                for (int c = 0; c < columns; ++c) {
                    const std::size_t i = static_cast<std::size_t>(c);
                    stats[k][i] = cache->Get(series, rowLanes[k], span / columns, cachedFrom + c,
                                             bounds[i], bounds[i + 1]);
                }
            } else {
                series.Columns(rowLanes[k], view.x0, view.x1, columns, stats[k].data());
            }
            const LaneStyle style = view.Style(rowLanes[k]);
            for (const BinStats& s : stats[k]) {
                const Shown o = ShownOf(s, style);
                if (o.finite) {
                    a = std::min(a, o.min);
                    b = std::max(b, o.max);
                }
                anyTop |= o.top;
                anyBottom |= o.bottom;
            }
        }
        const LaneStyle rowStyle = view.Style(rowLanes.front());
        if (rowStyle.fixed && rowStyle.lo < rowStyle.hi)
            y.lo = rowStyle.lo, y.hi = rowStyle.hi;
        else
            y.Auto(a, b);

        // Grid and tick labels.
        const double step = TickStep(y.lo, y.hi, std::max(2, (y.bottom - y.top) / 20));
        p.setFont(p.font());
        for (double k = std::ceil(y.lo / step), n = 0; k * step <= y.hi && n < 60; ++k, ++n) {
            const double v = k * step;
            const int yy = y.Y(v);
            p.setPen(kGrid);
            p.drawLine(r.left(), yy, r.right(), yy);
            if ((anyTop && yy < r.top() + fm.height()) ||
                (anyBottom && yy > r.bottom() - fm.height()))
                continue;
            p.setPen(Qt::black);
            DrawLabel(p, QRect(labelLeft, yy - fm.height() / 2, labelWidth, fm.height()),
                      Qt::AlignRight | Qt::AlignVCenter, TickLabel(v, step));
        }
        p.setPen(Qt::black);
        if (anyTop)
            DrawLabel(p, QRect(labelLeft, r.top(), labelWidth, fm.height()), Qt::AlignRight,
                      QStringLiteral("+INF"));
        if (anyBottom)
            DrawLabel(p, QRect(labelLeft, r.bottom() - fm.height() + 1, labelWidth, fm.height()),
                      Qt::AlignRight, QStringLiteral("-INF"));

        // NaN shades its columns behind the data.
        marks.clear();
        for (std::size_t k = 0; k < rowLanes.size(); ++k)
            for (int c = 0; c < columns; ++c)
                if (stats[k][static_cast<std::size_t>(c)].nan > 0)
                    marks.emplace_back(r.left() + c, infTop, r.left() + c, infBottom);
        if (!marks.empty()) DrawColumns(p, Widened(marks, r), kNanShade);

        // A deep zoom's line runs to records beyond the view: it stays inside its lane.
        p.setClipRect(r);
        for (std::size_t k = 0; k < rowLanes.size(); ++k) {
            const int lane = rowLanes[k];
            const LaneStyle style = view.Style(lane);
            const QColor color = LaneColor(lane);
            marks.clear();
            // A lane the log does not hold has bins where older records were read back.
            if (points && series.HasDetail(lane, std::max<int64_t>(first, 0))) {
                p.setPen(color);
                polyline.clear();
                const auto flush = [&] {
                    if (polyline.size() > 1)
                        p.drawPolyline(polyline.data(), static_cast<int>(polyline.size()));
                    if (span * 4 <= columns || polyline.size() == 1)
                        for (const QPointF& pt : polyline)
                            p.drawRect(QRectF(pt.x() - 1, pt.y() - 1, 2, 2));
                    polyline.clear();
                };
                for (int64_t x = std::max<int64_t>(first, 0); x < last; ++x) {
                    const double v = style.Shown(series.Value(lane, x));
                    const int px = static_cast<int>(std::floor(xOf(x)));
                    if (std::isfinite(v)) {
                        polyline.emplace_back(xOf(x), y.Y(v));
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
                if (!nanMarks.empty()) DrawColumns(p, Widened(nanMarks, r), kNanShade);
                if (!infMarks.empty()) DrawColumns(p, Widened(infMarks, r), kInfColor);
                continue;
            }
            lines.clear();
            bool joined = false;
            int prevBottom = 0, prevTop = 0;
            const int64_t binWidth = series.BinWidth();
            for (int c = 0; c < columns; ++c) {
                const BinStats& s = stats[k][static_cast<std::size_t>(c)];
                if (s.Empty()) {
                    // A bin wider than a column is counted in one column; the others it spans
                    // draw it too, not a blank that reads as missing records. Elsewhere no
                    // record falls here and the line goes on across.
                    const auto at =
                        static_cast<int64_t>(std::floor(view.x0 + (c + 0.5) * span / columns));
                    if (c >= binnedColumns || at < 0 || at >= series.Count()) continue;
                    const int64_t from = at / binWidth * binWidth;
                    const Shown o = ShownOf(
                        series.Column(lane, from, std::min(from + binWidth, series.Count())),
                        style);
                    if (o.finite)
                        lines.emplace_back(r.left() + c, y.Y(o.min), r.left() + c, y.Y(o.max));
                    continue;
                }
                const Shown o = ShownOf(s, style);
                const int x = r.left() + c;
                if (o.top) marks.emplace_back(x, infTop, x, infTop + PlotLayout::kInfBand - 1);
                if (o.bottom)
                    marks.emplace_back(x, infBottom - PlotLayout::kInfBand + 1, x, infBottom);
                if (!o.finite) {
                    joined = false;
                    continue;
                }
                const int bottom = y.Y(o.min), top = y.Y(o.max);
                // Reaches to the column before, so a curve reads as one line at any zoom; a NaN
                // among the records breaks it.
                const int from = joined ? std::max(bottom, prevTop) : bottom;
                const int to = joined ? std::min(top, prevBottom) : top;
                lines.emplace_back(x, from, x, to);
                prevBottom = bottom;
                prevTop = top;
                joined = !o.nan && !o.top && !o.bottom;
            }
            DrawColumns(p, lines, color);
            if (!marks.empty()) DrawColumns(p, Widened(marks, r), kInfColor);
        }
        // The trigger's level, dashed across its lane; one beyond the scale at the lane's edge,
        // with its value, so it is never out of sight.
        if (view.levelLane >= 0 &&
            std::find(rowLanes.begin(), rowLanes.end(), view.levelLane) != rowLanes.end()) {
            const int ly = y.Y(view.level);
            QPen pen(kTriggerColor);
            pen.setStyle(Qt::DashLine);
            p.setPen(pen);
            p.drawLine(r.left(), ly, r.right(), ly);
            const bool above = view.level > y.hi, below = view.level < y.lo;
            const QString text = QStringLiteral("level ") + AxisNumber(view.level) +
                                 (above   ? QStringLiteral(" (above)")
                                  : below ? QStringLiteral(" (below)")
                                          : QString());
            const int tw = fm.horizontalAdvance(text) + 4;
            p.setPen(kTriggerColor.darker(130));
            DrawLabel(
                p,
                QRect(r.right() - tw, ly + (ly - r.top() < fm.height() + 2 ? 1 : -fm.height() - 1),
                      tw, fm.height()),
                Qt::AlignRight, text);
        }
        p.setClipping(false);

        // The row's lane names, each with its unit on a line below, stacked around its middle.
        int lines = 0;
        for (int lane : rowLanes) lines += view.Style(lane).unit.isEmpty() ? 1 : 2;
        int ty = r.center().y() - lines * fm.height() / 2;
        for (int lane : rowLanes) {
            const LaneStyle style = view.Style(lane);
            p.setPen(LaneColor(lane));
            DrawLabel(p, QRect(textLeft, ty, nameWidth, fm.height()), Qt::AlignLeft,
                      fm.elidedText(style.name, Qt::ElideRight, nameWidth));
            ty += fm.height();
            if (style.unit.isEmpty()) continue;
            DrawLabel(p, QRect(textLeft, ty, nameWidth, fm.height()), Qt::AlignLeft,
                      fm.elidedText(QLatin1Char('[') + style.unit + QLatin1Char(']'),
                                    Qt::ElideRight, nameWidth));
            ty += fm.height();
        }
    }
    // Records older than the detail window: said, with the bins' width, and where they end.
    if (binnedColumns > 0 && series.Count() > 0) {
        QString text = QStringLiteral("held as bins of %1 records").arg(series.BinWidth());
        if (!view.binsNote.isEmpty()) text += QStringLiteral(": ") + view.binsNote;
        const int x = layout.plot.left() + binnedColumns;
        QPen pen(Qt::gray);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        if (binnedColumns < columns) p.drawLine(x, layout.plot.top(), x, layout.plot.bottom());
        const int tw = fm.horizontalAdvance(text) + 6;
        const QRect box(std::max(layout.plot.left(), x - tw), layout.plot.top(), tw, fm.height());
        p.fillRect(box, QColor(255, 255, 255, 220));
        p.setPen(Qt::darkGray);
        DrawLabel(p, box.adjusted(3, 0, -3, 0), Qt::AlignLeft, text);
    }
    // The frame and the lane separators lie outside every data pixel: around the plot area, and
    // on each lane's top row, which the data never reaches.
    p.setPen(Qt::gray);
    p.drawRect(layout.plot.adjusted(-1, -1, 0, 0));
    for (int i = 1; i < static_cast<int>(layout.laneOf.size()); ++i)
        p.drawLine(layout.plot.left(), layout.Lane(i).top(), layout.plot.right(),
                   layout.Lane(i).top());

    // x axis: round record numbers, or times once the period is known.
    p.setPen(Qt::black);
    const int ty = layout.plot.bottom() + 3;
    const int w = 120;
    QString xName = view.xName;
    if (view.period > 0)
        xName = TickStep((view.x0) * view.period, view.x1 * view.period,
                         std::max(2, columns / 110)) < 0.1
                    ? QStringLiteral("time [ms]")
                    : QStringLiteral("time [s]");
    const QRect nameRect(textLeft, ty, PlotLayout::kLeft - 8, fm.height());
    DrawLabel(p, nameRect, Qt::AlignRight, xName);
    // A tick label that would touch the axis' name is left out (its tick stays): the name
    // must read as the name, not as part of a number.
    const int nameRight = nameRect.right() + 6;
    for (const auto& [at, label] : xTicks) {
        const int x =
            layout.plot.left() + static_cast<int>(std::floor((at - view.x0) / span * columns));
        if (x < layout.plot.left() || x > layout.plot.right()) continue;
        p.drawLine(x, layout.plot.bottom() + 1, x, layout.plot.bottom() + 3);
        if (x - (fm.horizontalAdvance(label) + 1) / 2 <= nameRight) continue;
        DrawLabel(p, QRect(x - w / 2, ty, w, fm.height()), Qt::AlignHCenter, label);
    }
    p.restore();
}

QString HoverText(const ScanSeries& series, const PlotView& view, int64_t first, int64_t last) {
    if (first >= last) return {};
    const auto number = [&](int64_t r) { return QString::number(r + view.xOrigin); };
    QString text = last - first == 1 ? view.xName + QLatin1Char(' ') + number(first)
                                     : view.xName + QStringLiteral("s ") + number(first) +
                                           QStringLiteral(" .. ") + number(last - 1);
    if (view.period > 0)
        text +=
            QStringLiteral(" (t = %1 s)")
                .arg(QString::number(
                    RecordTime(static_cast<double>(first), view.xOrigin, view.period), 'g', 12));
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        if (!view.Shown(lane)) continue;
        const LaneStyle style = view.Style(lane);
        text += QLatin1Char('\n') + style.name + QStringLiteral(" = ");
        if (last - first == 1 && series.HasDetail(lane, first)) {
            text += ValueText(style.Shown(series.Value(lane, first)), style);
        } else {
            const BinStats s = series.Stats(lane, first, last);
            const MinMax m = s.Range();
            double lo = style.Shown(m.min), hi = style.Shown(m.max);
            if (lo > hi) std::swap(lo, hi);
            if (!m.Empty())
                text += ValueText(lo, style) + QStringLiteral(" .. ") + ValueText(hi, style);
            if (s.nan > 0)
                text += (m.Empty() ? QString() : QStringLiteral(", ")) +
                        QStringLiteral("%1 NAN").arg(s.nan);
        }
        if (!style.unit.isEmpty()) text += QLatin1Char(' ') + style.unit;
    }
    return text;
}
