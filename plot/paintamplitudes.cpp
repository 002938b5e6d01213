/*
 * Paints the amplitude pane in one call: an elided title, a framed plot rectangle inside fixed
 * margins, then either the reason there is no spectrum or a grid, the spectrum polyline and
 * numbered peak marks. The scales come from the shown spectrum alone, its strongest bin and its
 * last frequency, so each call stands on its own; the painter's state is saved and restored around
 * it.
 */
#include "plot/paintamplitudes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/plotpaint.h"
#include "plot/plotrender.h"

namespace {

constexpr int kLeft = 70, kRight = 10, kBottom = 20;

}  // namespace

void PaintAmplitudes(QPainter& p, const QRect& area, const AmplitudePaneModel& m,
                     const QColor& color) {
    // Every return restores, leaving pen, brush and clip as the caller had them.
    p.save();
    p.fillRect(area, Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    p.setPen(Qt::black);
    const QRect titleRect(area.left() + 4, area.top() + 2, area.width() - 8, h);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(QString::fromStdString(m.Title()), Qt::ElideRight, titleRect.width()));
    const QRect plot(area.left() + kLeft, area.top() + h + 6, area.width() - kLeft - kRight,
                     area.height() - h - 6 - kBottom);
    // Too small to plot: only the title is drawn.
    if (plot.width() < 10 || plot.height() < 10) {
        p.restore();
        return;
    }
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    if (!m.HasSpectrum()) {
        p.setPen(QColor(0xb0, 0, 0));
        p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(m.Missing().empty() ? std::string("no amplitudes yet")
                                                              : m.Missing()));
        p.restore();
        return;
    }
    const Spectrum& s = m.Shown();
    const bool db = m.Settings().decibels;
    const auto level = [db](double a) { return db ? Decibels(a) : a; };
    // The scale: 0 up to the strongest bin (linear), or the strongest's decade down kDecibelRange.
    double top = 0;
    for (double a : s.amplitudes) top = std::max(top, a);
    // Linear runs from 0 to 5% above the strongest bin, or to 1 when no bin exceeds 0.
    double lo = 0, hi = top > 0 ? top * 1.05 : 1;
    if (db) {
        // For example Decibels(top) -23 gives hi -20 + 5 = -15 and lo -155.
        hi = top > 0 ? std::ceil(Decibels(top) / 10) * 10 + 5 : 0;
        lo = hi - kDecibelRange;
    }
    const double fmax = s.frequencies.back() > 0 ? s.frequencies.back() : 1;
    // A logarithmic axis starts at the first bin above 0 Hz: the mean has no place on it.
    const bool logf = m.Settings().logFrequency && s.frequencies.size() > 2;
    // More than two bins are required so that, with 0 Hz dropped, the axis spans at least two.
    const double fmin = logf ? s.frequencies[1] : 0;
    const double lmin = logf ? std::log10(fmin) : 0, lspan = logf ? std::log10(fmax) - lmin : 1;
    const auto yOf = [&](double v) {
        // Values outside [lo, hi] land on the plot's edge rows.
        const double c = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
        return plot.bottom() - c * (plot.height() - 1);
    };
    const auto xOf = [&](double f) {
        const double share = logf ? (std::log10(std::max(f, fmin)) - lmin) / lspan : f / fmax;
        return plot.left() + share * (plot.width() - 1);
    };

    // Grid and labels.
    const QColor grid(0xeb, 0xeb, 0xeb);
    // One tick per 30 pixels, at least two; n caps the loop at 60 lines whatever step comes back.
    const double ystep = TickStep(lo, hi, std::max(2, plot.height() / 30));
    for (double k = std::ceil(lo / ystep), n = 0; k * ystep <= hi && n < 60; ++k, ++n) {
        const int y = static_cast<int>(std::lround(yOf(k * ystep)));
        p.setPen(grid);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), y - h / 2, kLeft - 6, h), Qt::AlignRight | Qt::AlignVCenter,
                   TickLabel(k * ystep, ystep) + (db ? QStringLiteral(" dB") : QString()));
    }
    if (logf) {
        // Decades labelled, their 2 .. 9 as grid lines.
        for (double decade = std::pow(10.0, std::floor(lmin)); decade <= fmax; decade *= 10)
            for (int j = 1; j < 10; ++j) {
                // For example fmin 0.5 and fmax 200: grid at 0.5 to 0.9, 1 to 9, 10 to 90, 100 and
                // 200, labels at 1, 10 and 100.
                const double f = decade * j;
                if (f < fmin || f > fmax) continue;
                const int x = static_cast<int>(std::lround(xOf(f)));
                p.setPen(grid);
                p.drawLine(x, plot.top(), x, plot.bottom());
                if (j != 1) continue;
                p.setPen(Qt::black);
                p.drawText(QRect(x - 50, plot.bottom() + 2, 100, h),
                           Qt::AlignHCenter | Qt::AlignTop, AxisNumber(f));
            }
    } else {
        const double xstep = TickStep(0, fmax, std::max(2, plot.width() / 90));
        for (double k = 0, n = 0; k * xstep <= fmax && n < 60; ++k, ++n) {
            const int x = static_cast<int>(std::lround(xOf(k * xstep)));
            p.setPen(grid);
            p.drawLine(x, plot.top(), x, plot.bottom());
            p.setPen(Qt::black);
            p.drawText(QRect(x - 50, plot.bottom() + 2, 100, h), Qt::AlignHCenter | Qt::AlignTop,
                       TickLabel(k * xstep, xstep));
        }
    }
    p.setPen(Qt::black);
    p.drawText(QRect(area.left(), plot.bottom() + 2, kLeft - 10, h), Qt::AlignRight | Qt::AlignTop,
               m.Hertz() ? QStringLiteral("Hz") : QStringLiteral("/rec"));

    // Per pixel column the strongest bin it covers; through the bins where they lie further
    // apart than a column (on a logarithmic axis, at its low end).
    QPolygonF line;
    // No column equals int's minimum, so the first bin always starts a point.
    int column = std::numeric_limits<int>::min();
    for (std::size_t k = logf ? 1 : 0; k < s.amplitudes.size(); ++k) {
        const double x = xOf(s.frequencies[k]);
        const double y = yOf(level(s.amplitudes[k]));
        const int c = static_cast<int>(std::floor(x));
        // Smaller y is higher, so the point rises to the strongest bin in its column and keeps the
        // first bin's x.
        if (c == column) {
            line.last().setY(std::min(line.last().y(), y));
        } else {
            line << QPointF(x, y);
            column = c;
        }
    }
    p.setClipRect(plot);
    p.setPen(QPen(color, 1));
    p.drawPolyline(line);
    // The peaks, numbered as in the list.
    const auto& peaks = m.Peaks();
    p.setPen(kTriggerColor);
    p.setBrush(kTriggerColor);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        // Listed all the same; a mark on the scale's floor would hide the lines it stands on.
        if (level(peaks[i].amplitude) < lo + (hi - lo) * 0.02) continue;
        const QPointF tip(xOf(peaks[i].frequency), yOf(level(peaks[i].amplitude)) - 2);
        const QPointF marker[] = {tip, tip + QPointF(-4, -6), tip + QPointF(4, -6)};
        p.drawPolygon(marker, 3);
        // The baseline stays a text height below the plot's top, so a number over a peak at the
        // top is not clipped away.
        p.drawText(QPointF(tip.x() + 5, std::max<double>(plot.top() + h, tip.y() - 4)),
                   QString::number(i + 1));
    }
    p.restore();
}
