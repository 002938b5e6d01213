// --png --xy X:Y: one lane against another as a density picture. Two passes over the lines: the
// first finds the range of the finite pairs, the second counts every record on its pixel, so
// nothing but the counts is held however long the log.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/xydensity.h"
#include "viewer/commands.h"
#include "viewer/lanestats.h"
#include "viewer/mathcolumns.h"
#include "viewer/picturefile.h"
#include "viewer/say.h"
#include "viewer/streamrange.h"
#include "viewer/xypicture.h"

namespace {

using scanview::Arguments;

constexpr int kLeft = XYPictureLayout::kLeft, kTop = XYPictureLayout::kTop;
// The plot's top-left corner in the picture; counted pixel (col, row) lands at (kLeft + col, kTop
// + row).
static_assert(XYPictureLayout::PlotWidth(scanview::kMinWidth) > 0 &&
              XYPictureLayout::PlotHeight(scanview::kMinHeight) > 0);

// Qt's own messages are dropped. A fatal one is still printed with the program's prefix before
// aborting, because Qt would stop the program anyway.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "scanview: %s\n", text.toLocal8Bit().constData());
        std::abort();
    }
}

QString Number(double v) {
    char text[32];
    // %.6g keeps six significant digits, so 1234567 prints as "1.23457e+06" and 0.25 as "0.25".
    std::snprintf(text, sizeof text, "%.6g", v);
    return QString::fromLatin1(text);
}

QString Named(const std::string& name, const std::string& unit) {
    // "speed" with unit "m/s" becomes "speed [m/s]"; an empty unit leaves the bare name.
    return QString::fromStdString(unit.empty() ? name : name + " [" + unit + "]");
}

// Ticks at multiples of 1, 2 or 5 times a power of ten, about `pixels / 100` of them.
std::vector<double> Ticks(double lo, double hi, int pixels) {
    // At least two ticks are aimed for. For example, lo 0, hi 7.3 and 400 pixels give want 4 and
    // raw 1.825, so power is 1.
    const double want = std::max(2, pixels / 100);
    const double raw = (hi - lo) / want;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    // The step climbs through 2, 5 and 10 times power and stops at the first that reaches raw. In
    // the example, 1 < 1.825 gives 2, and 2 is kept, so the ticks are 0, 2, 4 and 6.
    for (const double m : {2.0, 5.0, 10.0})
        if (step < raw) step = m * power;
    std::vector<double> ticks;
    // The first tick is the smallest multiple of step at or above lo. The cap of 64 bounds the
    // list if the step is tiny against the span.
    for (double k = std::ceil(lo / step); k * step <= hi && ticks.size() < 64; ++k)
        ticks.push_back(k * step == 0 ? 0 : k * step);  // no "-0"
    return ticks;
}

void DrawAxes(QPainter& p, const QRect& plot, const XYRange& r, const QString& xName,
              const QString& yName) {
    p.setPen(Qt::black);
    // Growing the rectangle up and left by one pixel puts the frame just outside the counted
    // pixels, so it never covers a count.
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    const QFontMetrics fm = p.fontMetrics();
    for (const double v : Ticks(r.x0, r.x1, plot.width())) {
        // Linear map: r.x0 lands on plot.left() and r.x1 on plot.left() + width.
        const int x =
            plot.left() + static_cast<int>(std::lround((v - r.x0) / (r.x1 - r.x0) * plot.width()));
        const QString text = Number(v);
        p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 5);
        p.drawText(x - fm.horizontalAdvance(text) / 2, plot.bottom() + 6 + fm.ascent(), text);
    }
    for (const double v : Ticks(r.y0, r.y1, plot.height())) {
        const int y =
            plot.top() + static_cast<int>(std::lround((r.y1 - v) / (r.y1 - r.y0) * plot.height()));
        const QString text = Number(v);
        p.drawLine(plot.left() - 5, y, plot.left() - 2, y);
        p.drawText(plot.left() - 8 - fm.horizontalAdvance(text), y + fm.ascent() / 2, text);
    }
    p.drawText(plot.center().x() - fm.horizontalAdvance(xName) / 2,
               plot.bottom() + 8 + fm.height() + fm.ascent(), xName);
    p.save();
    // The origin moves to the left margin, below the plot's middle by half the name's width. After
    // the -90° turn the name reads upward, centred on the plot.
    p.translate(14, plot.center().y() + fm.horizontalAdvance(yName) / 2);
    p.rotate(-90);
    p.drawText(0, fm.ascent() - fm.height() / 2, yName);
    p.restore();
}

// The colour scale from one record to the largest count, and what was counted.
void DrawScale(QPainter& p, const XYDensity& d, const QString& caption) {
    const QFontMetrics fm = p.fontMetrics();
    const uint64_t largest = d.Largest();
    const int x = kLeft, y = 10, w = 160, h = 12;
    p.setPen(Qt::black);
    const QString one = QStringLiteral("1");
    p.drawText(x, y + fm.ascent(), one);
    const int bar = x + fm.horizontalAdvance(one) + 6;
    for (int i = 0; i < w; ++i) {
        // The bar's colours are spaced on a log scale from 1 at i = 0 to largest at i = w-1. With
        // largest 1000 and w 160, i = 53 gives 1000^(1/3) = 10. Clamping largest to 1 keeps the
        // log defined when nothing was counted.
        const double count =
            std::exp(std::log(static_cast<double>(std::max<uint64_t>(largest, 1))) * i / (w - 1));
        p.setPen(
            QColor::fromRgb(DensityColour(static_cast<uint64_t>(std::llround(count)), largest)));
        p.drawLine(bar + i, y, bar + i, y + h);
    }
    p.setPen(Qt::black);
    p.drawRect(bar - 1, y - 1, w + 1, h + 1);
    const QString top = QString::number(largest) + QStringLiteral(" records a pixel (log)   ");
    p.drawText(bar + w + 6, y + fm.ascent(), top + caption);
}

}  // namespace

// Returns 2 on any failure; otherwise it returns the status from the two passes.
int RunXY(const Arguments& a, int argc, char** argv) {
    MathColumns columns;
    if (!columns.SetUp(a)) return 2;
    const int cx = columns.Column(a.xLane, a.xName);
    const int cy = columns.Column(a.yLane, a.yName);
    if (cx < 0 || cy < 0) return 2;
    // Each row holds stride doubles, and cx and cy are the two lanes' offsets within a row.
    const int stride = columns.Columns();
    const int w = XYPictureLayout::PlotWidth(a.width), h = XYPictureLayout::PlotHeight(a.height);

    XYBounds bounds;
    int64_t from = 0, to = 0;
    // First pass: only the range of finite pairs is gathered. StreamRange reports the lines it
    // actually covered in from and to.
    int rc = StreamRange(
        a,
        [&](const LineBlock& b, int64_t first, int64_t n) {
            const double* rows = columns.Rows(b, first, n);
            bounds.Add(rows + cx, rows + cy, n, stride);
            return true;
        },
        from, to, {}, columns.Lead());
    if (rc == 2) return 2;
    const std::vector<std::string> names = columns.Names();
    if (bounds.Empty()) {
        Say(a.file + ": lines " + std::to_string(from) + " to " + std::to_string(to) +
            ": no record has " + names[static_cast<std::size_t>(cx)] + " and " +
            names[static_cast<std::size_t>(cy)] + " both finite");
        return 2;
    }
    const XYRange range = a.equal ? EqualScale(bounds.Range(), w, h) : bounds.Range();
    XYDensity density(w, h, range);
    // The columns must start afresh so that the second pass recomputes the same rows from the
    // beginning.
    columns.Restart();
    Arguments second = a;  // the same lines again, now known to be there
    second.from = from;
    second.to = to;
    int64_t from2 = 0, to2 = 0;
    rc = std::max(rc, StreamRange(
                          second,
                          [&](const LineBlock& b, int64_t first, int64_t n) {
                              const double* rows = columns.Rows(b, first, n);
                              density.Add(rows + cx, rows + cy, n, stride);
                              return true;
                          },
                          from2, to2, {}, columns.Lead()));
    if (rc == 2) return 2;
    // If the second pass covers different lines, the counts would not match the range found by the
    // first pass.
    if (from2 != from || to2 != to) {
        Say(a.file + ": changed while read; the picture is not drawn");
        return 2;
    }

    // The offscreen platform lets this run without a display. It has to be set before the
    // QGuiApplication is built, and fonts for QPainter text need that application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(DropQtMessages);
    QGuiApplication app(argc, argv);
    QImage image(a.width, a.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const uint64_t largest = density.Largest();
    for (int row = 0; row < h; ++row) {
        // Format_RGB32 stores one 32-bit word per pixel, so colours are written straight into each
        // scan line at the plot's offset.
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(kTop + row)) + kLeft;
        for (int col = 0; col < w; ++col)
            line[col] = DensityColour(density.Count(col, row), largest);
    }
    {
        QPainter p(&image);
        DrawAxes(p, QRect(kLeft, kTop, w, h), range,
                 Named(names[static_cast<std::size_t>(cx)], columns.Unit(cx)),
                 Named(names[static_cast<std::size_t>(cy)], columns.Unit(cy)));
        const uint64_t counted = static_cast<uint64_t>(to - from + 1) - density.Outside();
        QString caption = QStringLiteral("lines %1 to %2").arg(from).arg(to);
        if (density.Outside() > 0)
            caption +=
                QStringLiteral(", %1 counted, %2 not finite").arg(counted).arg(density.Outside());
        if (a.equal) caption += QStringLiteral(", equal scales");
        DrawScale(p, density, caption);
    }
    // The passes' status is kept unless writing the picture fails.
    return WritePicture(image, *a.png) ? rc : 2;
}
