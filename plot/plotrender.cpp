#include "plot/plotrender.h"

#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>

namespace {

const QColor kLaneColors[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
};

// A lane's y scale: finite values only; a flat lane gets a band of +-1 around its value.
struct YScale {
    double lo = -1, hi = 1;
    int top = 0, bottom = 0;

    YScale(const std::vector<MinMax>& env, const QRect& r)
        : top(r.top() + 2), bottom(r.bottom() - 2) {
        double a = INFINITY, b = -INFINITY;
        for (const MinMax& m : env) {
            if (std::isfinite(m.min)) a = std::min(a, m.min);
            if (std::isfinite(m.max)) b = std::max(b, m.max);
            // An infinity still bounds the other side where it is the only value.
            if (std::isfinite(m.max)) a = std::min(a, m.max);
            if (std::isfinite(m.min)) b = std::max(b, m.min);
        }
        if (a > b) return;
        if (a == b) {
            lo = a - 1;
            hi = b + 1;
        } else {
            const double pad = (b - a) * 0.04;
            lo = a - pad;
            hi = b + pad;
        }
    }
    // Infinities land on the lane's edge, so they are seen, not lost.
    int Y(double v) const {
        if (!(v >= lo)) return bottom;
        if (v >= hi) return top;
        return bottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * (bottom - top)));
    }
};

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

}  // namespace

QString AxisNumber(double v) {
    return QString::number(v, 'g', 6);
}

PlotLayout::PlotLayout(const QRect& area, const PlotView& view, int lanes)
    : plot(area.adjusted(kLeft, kTop, -kRight, -kBottom)) {
    for (int lane = 0; lane < lanes; ++lane)
        if (view.Shown(lane)) laneOf.push_back(lane);
}

QRect PlotLayout::Lane(int i) const {
    const int n = std::max<int>(1, static_cast<int>(laneOf.size()));
    const int top = plot.top() + plot.height() * i / n;
    const int bottom = plot.top() + plot.height() * (i + 1) / n;
    return QRect(plot.left(), top, plot.width(), bottom - top);
}

double PlotLayout::RecordAt(const PlotView& view, int x) const {
    return view.x0 + (x - plot.left() + 0.5) * (view.x1 - view.x0) / std::max(1, plot.width());
}

void RenderPlot(QPainter& p, const QRect& area, const ScanSeries& series, const PlotView& view) {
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

    std::vector<MinMax> env(static_cast<std::size_t>(columns));
    std::vector<QLine> lines;
    lines.reserve(static_cast<std::size_t>(columns));
    std::vector<QPointF> polyline;
    for (int i = 0; i < static_cast<int>(layout.laneOf.size()); ++i) {
        const int lane = layout.laneOf[static_cast<std::size_t>(i)];
        const QRect r = layout.Lane(i);
        series.Envelope(lane, view.x0, view.x1, columns, env.data());
        const YScale y(env, r);
        p.setPen(QColor(0xe0, 0xe0, 0xe0));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.setPen(kLaneColors[lane % 8]);
        if (points) {
            polyline.clear();
            for (int64_t x = std::max<int64_t>(first, 0); x < last; ++x) {
                const double v = series.Value(lane, x);
                if (v == v)
                    polyline.emplace_back(r.left() + (x + 0.5 - view.x0) / span * columns, y.Y(v));
            }
            p.drawPolyline(polyline.data(), static_cast<int>(polyline.size()));
            if (span * 4 <= columns)
                for (const QPointF& pt : polyline) p.drawRect(QRectF(pt.x() - 1, pt.y() - 1, 2, 2));
        } else {
            lines.clear();
            bool joined = false;
            int prevBottom = 0, prevTop = 0;
            for (int c = 0; c < columns; ++c) {
                const MinMax& m = env[static_cast<std::size_t>(c)];
                if (m.Empty()) {
                    joined = false;
                    continue;
                }
                const int bottom = y.Y(m.min), top = y.Y(m.max);
                // Reaches to the column before, so a curve reads as one line at any zoom.
                const int from = joined ? std::max(bottom, prevTop) : bottom;
                const int to = joined ? std::min(top, prevBottom) : top;
                lines.emplace_back(r.left() + c, from, r.left() + c, to);
                prevBottom = bottom;
                prevTop = top;
                joined = true;
            }
            DrawColumns(p, lines, kLaneColors[lane % 8]);
        }
        p.setPen(Qt::black);
        const int textLeft = area.left() + 2;
        const int textWidth = PlotLayout::kLeft - 6;
        p.drawText(QRect(textLeft, r.top(), textWidth, fm.height()), Qt::AlignRight,
                   AxisNumber(y.hi));
        p.drawText(QRect(textLeft, r.bottom() - fm.height(), textWidth, fm.height()),
                   Qt::AlignRight, AxisNumber(y.lo));
        p.setPen(kLaneColors[lane % 8]);
        p.drawText(QRect(textLeft, r.center().y() - fm.height() / 2, textWidth, fm.height()),
                   Qt::AlignRight, view.names.value(lane, QString::number(lane + 1)));
    }
    p.setPen(Qt::gray);
    p.drawRect(layout.plot.adjusted(0, 0, -1, -1));
    for (int i = 1; i < static_cast<int>(layout.laneOf.size()); ++i)
        p.drawLine(layout.plot.left(), layout.Lane(i).top(), layout.plot.right(),
                   layout.Lane(i).top());

    // x axis: first, middle and last visible record.
    p.setPen(Qt::black);
    const int ty = layout.plot.bottom() + 3;
    for (int k = 0; k <= 4; ++k) {
        const int x = layout.plot.left() + (columns - 1) * k / 4;
        const double rec =
            std::floor(std::max(view.x0, std::min(view.x1 - 1, view.x0 + span * k / 4))) +
            static_cast<double>(view.xOrigin);
        const Qt::Alignment align =
            k == 0 ? Qt::AlignLeft : (k == 4 ? Qt::AlignRight : Qt::AlignHCenter);
        const int w = 120;
        const int left = k == 0 ? x : (k == 4 ? x - w : x - w / 2);
        p.drawLine(x, layout.plot.bottom(), x, layout.plot.bottom() + 2);
        p.drawText(QRect(left, ty, w, fm.height()), align, AxisNumber(rec));
    }
    p.drawText(QRect(area.left() + 2, ty, PlotLayout::kLeft - 6, fm.height()), Qt::AlignRight,
               view.xName);
    p.restore();
}

QString HoverText(const ScanSeries& series, const PlotView& view, double recordsPerColumn,
                  int64_t record) {
    QString text = view.xName + QLatin1Char(' ') + QString::number(record + view.xOrigin);
    const auto w = static_cast<int64_t>(std::ceil(std::max(1.0, recordsPerColumn)));
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        if (!view.Shown(lane)) continue;
        text += QLatin1Char('\n') + view.names.value(lane, QString::number(lane + 1)) +
                QStringLiteral(" = ");
        if (w == 1 && series.HasDetail(record)) {
            text += AxisNumber(series.Value(lane, record));
        } else {
            const MinMax m = series.Range(lane, record, record + w);
            text += m.Empty() ? QStringLiteral("-")
                              : AxisNumber(m.min) + QStringLiteral(" .. ") + AxisNumber(m.max);
        }
    }
    return text;
}
