/*
 * Implements the helpers every plot painter shares. A row's y scale pads a value range and maps
 * values to pixel rows. A column's statistics are turned into the lane's shown units. One-pixel
 * marks are widened, vertical lines are drawn fast, and laid-out text is cached. Auto, or a fixed
 * lo and hi, must set the scale before Y reads it together with the top and bottom the caller set.
 * Only DrawLabel keeps state: a static layout cache shared by all painters and pictures.
 */
#include "plot/plotpaint.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QStaticText>
#include <algorithm>

namespace plotpaint {

namespace {

// The largest finite double; the scale's ends are clamped to ±kMax so padding never turns them
// infinite.
constexpr double kMax = std::numeric_limits<double>::max();

}  // namespace

// a > b only when the caller's +INF and -INF seeds were never narrowed, so lo and hi keep their -1
// .. 1 defaults.
void YScale::Auto(double a, double b) {
    if (a > b) return;  // no finite value: the default band
    // A flat line gets a band of ±1, or ±a millionth of its value when that is larger; for
    // example, a = 5e9 gives d = 5000.
    if (a == b) {
        const double d = std::max(1.0, std::abs(a) * 1e-6);
        lo = std::max(-kMax, a - d);
        hi = std::min(kMax, b + d);
        return;
    }
    // The pad is 0.08 of the half range, so 4% of the range on each side; for example, a = 0 and b
    // = 100 give pad 4, lo -4 and hi 104.
    const double pad = (b / 2 - a / 2) * 0.08;
    lo = std::max(-kMax, a - pad);
    hi = std::min(kMax, b + pad);
}

int YScale::Y(double v) const {
    // The halves in numerator and denominator cancel; the clamp pins values outside lo .. hi to
    // the edge rows. For example, lo 0, hi 10, top 10, bottom 110 and v 2.5 give f 0.25 and row
    // 85.
    double f = (v / 2 - lo / 2) / (hi / 2 - lo / 2);
    f = std::clamp(f, 0.0, 1.0);
    return bottom - static_cast<int>(std::lround(f * (bottom - top)));
}

// Both ends pass through the lane's scale and offset and are reordered, since a negative scale
// swaps them. finite is false when that transform overflows.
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
    // With a negative scale, +INF lands in the bottom band and -INF in the top band.
    o.top = flip ? s.negInf > 0 : s.posInf > 0;
    o.bottom = flip ? s.posInf > 0 : s.negInf > 0;
    return o;
}

// Each mark is copied at dx -1, 0 and +1; copies outside r's columns are dropped so a widened mark
// never spills past the lane.
std::vector<QLine> Widened(const std::vector<QLine>& marks, const QRect& r) {
    std::vector<QLine> out;
    out.reserve(marks.size() * 3);
    for (const QLine& l : marks)
        for (int dx = -1; dx <= 1; ++dx)
            if (l.x1() + dx >= r.left() && l.x1() + dx <= r.right())
                out.push_back(l.translated(dx, 0));
    return out;
}

// Into a plain 32-bit picture the lines are written straight into its pixels, several times
// faster than the painter's line drawing; anywhere else the painter draws them.
void DrawColumns(QPainter& p, const std::vector<QLine>& lines, const QColor& color) {
    auto* image = dynamic_cast<QImage*>(p.device());
    // The pixels are written directly only when that gives the painter's own result: a QImage
    // device, no transform or clip, a format where each pixel is one QRgb, and an opaque
    // source-over colour.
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
    // At alpha 255 the premultiplied and plain words are equal, so one value serves both formats.
    const QRgb rgb = color.rgba();
    const int width = image->width(), height = image->height();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QLine& l : lines) {
        const int x = l.x1();
        // Without a clip nothing else bounds the writes, so x is checked and the y ends are
        // ordered and clamped to the image.
        if (x < 0 || x >= width) continue;
        const int y0 = std::max(0, std::min(l.y1(), l.y2()));
        const int y1 = std::min(height - 1, std::max(l.y1(), l.y2()));
        for (int y = y0; y <= y1; ++y) reinterpret_cast<QRgb*>(bits + y * stride)[x] = rgb;
    }
}

// The same tick and lane texts come back frame after frame, and laying text out is most of what
// drawing it costs.
void DrawLabel(QPainter& p, const QRect& r, Qt::Alignment align, const QString& text) {
    // Keyed by the text alone and prepared with the font in use at its first drawing; the cache is
    // emptied whole once it passes 2048 entries.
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
    // QRect's right() is inclusive, hence the +1. AlignHCenter overrides AlignRight, and the
    // default is the top-left corner.
    if (align & Qt::AlignRight) x = r.right() + 1 - size.width();
    if (align & Qt::AlignHCenter) x = r.left() + (r.width() - size.width()) / 2;
    double y = r.top();
    if (align & Qt::AlignVCenter) y = r.top() + (r.height() - size.height()) / 2;
    // The point is rounded to whole pixels.
    p.drawStaticText(QPointF(std::round(x), std::round(y)), *it);
}

}  // namespace plotpaint
