/*
 * Paints the lanes into a kept image only when it is dirty or the widget changed size, then draws
 * the overlay and the hover readout fresh over that image on every paint, so a pointer move costs
 * only the overlay. A wheel notch zooms about the record under the pointer. A left press within 4
 * pixels of a shown cursor grabs that cursor, any other left press starts a pan, and later moves
 * with the button held either set the grabbed cursor or pan by the pixels moved. Each handler
 * builds its PlotLayout from the current rect and view, so no layout outlives a resize or a view
 * change.
 */
#include "plot/plotcanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "plot/plotoverlay.h"
#include "plot/plotwindow.h"

namespace {

constexpr double kWheelZoom = 1.25;  // per wheel notch

}  // namespace

PlotCanvas::PlotCanvas(PlotWindow& window, bool cacheColumns)
    : QWidget(&window), w_(window), cacheColumns_(cacheColumns) {
    setMouseTracking(true);
    setMinimumSize(320, 240);
    // paintEvent covers every pixel with an image of the widget's own size, so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotCanvas::paintEvent(QPaintEvent*) {
    // After a resize the kept image no longer fits, so a new one is made and the lanes must be
    // painted into it again.
    if (frame_.size() != size()) {
        frame_ = QImage(size(), QImage::Format_RGB32);
        dirty_ = true;
    }
    if (dirty_) {
        // Drawn into a picture of its own: the lanes are then written straight into its pixels.
        QPainter f(&frame_);
        f.setFont(font());
        RenderPlot(f, frame_.rect(), w_.Series(), w_.View(), cacheColumns_ ? &cache_ : nullptr);
        dirty_ = false;
        // Counted only when the lanes were really painted again, not for repaints that only redraw
        // the overlay or the hover.
        ++lanePaints_;
    }
    QPainter p(this);
    p.drawImage(0, 0, frame_);
    RenderOverlay(p, rect(), w_.Series(), w_.View(), w_.Overlay());
    PaintHover(p);
}

void PlotCanvas::PaintHover(QPainter& p) {
    // An x of -1 means the pointer is outside the widget, as leaveEvent sets it.
    if (hover_.x() < 0) return;
    const PlotLayout layout(rect(), w_.View(), w_.Series().Lanes());
    if (!layout.plot.contains(hover_)) return;
    // The column is counted from the plot's left edge; an empty range (first >= last) means no
    // records fall in it, so no line or box is drawn.
    const auto [first, last] = w_.RecordsAtColumn(hover_.x() - layout.plot.left());
    if (first >= last) return;
    p.setPen(QColor(0, 0, 0, 120));
    p.drawLine(hover_.x(), layout.plot.top(), hover_.x(), layout.plot.bottom());
    const QString text = HoverText(w_.Series(), w_.View(), first, last);
    QRect box = p.fontMetrics().boundingRect(QRect(0, 0, 400, 400), Qt::AlignLeft, text);
    box.adjust(-4, -3, 4, 3);
    box.moveTopLeft(hover_ + QPoint(12, 12));
    // A box that would pass the right edge flips to the pointer's left, and one that would pass
    // the bottom is pressed up against it.
    if (box.right() > rect().right()) box.moveRight(hover_.x() - 12);
    if (box.bottom() > rect().bottom()) box.moveBottom(rect().bottom());
    p.fillRect(box, QColor(255, 255, 225, 235));
    p.setPen(Qt::black);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.drawText(box.adjusted(4, 3, -4, -3), Qt::AlignLeft, text);
}

void PlotCanvas::wheelEvent(QWheelEvent* e) {
    // angleDelta counts 120 per notch, so a smaller delta rounds to zero and is ignored; two
    // notches give a factor of 1.25² = 1.5625, and minus two give 0.64.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return;
    const PlotLayout layout(rect(), w_.View(), w_.Series().Lanes());
    const int x = static_cast<int>(e->position().x());
    w_.Zoom(std::pow(kWheelZoom, notches), layout.RecordAt(w_.View(), x));
    e->accept();
}

void PlotCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragCursor_ = -1;
    const PlotLayout layout(rect(), w_.View(), w_.Series().Lanes());
    const PlotOverlay& overlay = w_.Overlay();
    if (overlay.cursors)
        for (int i = 0; i < 2; ++i) {
            // The same column that RenderOverlay draws a cursor at, the middle of its record; when
            // both cursors are within reach, cursor 1 wins because it is checked last.
            const double col = layout.ColumnOf(w_.View(), std::floor(overlay.cursor[i]) + 0.5);
            if (std::abs(layout.plot.left() + col - e->position().x()) <= 4) dragCursor_ = i;
        }
    if (dragCursor_ >= 0) {
        w_.SetActiveCursor(dragCursor_);
        return;
    }
    // No cursor was hit, so the press starts a pan from this x.
    dragX_ = e->position().x();
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent*) {
    dragX_ = -1;
    dragCursor_ = -1;
}

void PlotCanvas::mouseMoveEvent(QMouseEvent* e) {
    hover_ = e->position().toPoint();
    if (dragCursor_ >= 0 && (e->buttons() & Qt::LeftButton)) {
        const PlotLayout layout(rect(), w_.View(), w_.Series().Lanes());
        w_.SetCursor(dragCursor_, layout.RecordAt(w_.View(), hover_.x()));
    } else if (dragX_ >= 0 && (e->buttons() & Qt::LeftButton)) {
        const PlotView& view = w_.View();
        const PlotLayout layout(rect(), view, w_.Series().Lanes());
        // Records per pixel, with the width kept at least 1; dragging 10 pixels right at 2 records
        // per pixel pans by -20.
        const double perPixel = (view.x1 - view.x0) / std::max(1, layout.plot.width());
        const double dx = e->position().x() - dragX_;
        dragX_ = e->position().x();
        if (dx != 0) w_.Pan(-dx * perPixel);
    }
    // Updated even without a button held, because the hover line follows the pointer.
    update();
}

void PlotCanvas::leaveEvent(QEvent*) {
    hover_ = QPoint(-1, -1);
    update();
}
