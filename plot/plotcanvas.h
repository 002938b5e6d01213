// The plot window's drawing area: paints the lanes into a picture of its own (again only when the
// records or the view changed), the cursors, the trigger's mark and the hover over it, and turns
// wheel and drags into the window's zoom, pan and cursor moves. It reads the window through its
// public face only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstdint>

#include "plot/plotrender.h"

class PlotWindow;

class PlotCanvas final : public QWidget {
  public:
    // `cacheColumns`: a followed live view, whose complete columns are computed once.
    PlotCanvas(PlotWindow& window, bool cacheColumns);

    // The lanes are painted again at the next paint; a hover or a cursor move only draws over the
    // picture kept.
    void Invalidate() {
        dirty_ = true;
        update();
    }
    // The series started again: no column computed before belongs to it.
    void ClearCache() { cache_.Clear(); }
    // How often the lanes were painted.
    int64_t LanePaints() const { return lanePaints_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

  private:
    void PaintHover(QPainter& p);

    PlotWindow& w_;
    const bool cacheColumns_;
    QImage frame_;
    QPoint hover_{-1, -1};
    double dragX_ = -1;
    int dragCursor_ = -1;
    bool dirty_ = true;
    int64_t lanePaints_ = 0;
    ColumnCache cache_;
};
