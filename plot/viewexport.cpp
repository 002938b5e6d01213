/*
 * Exports the window as a PNG image and its shown lanes as CSV. Each returns an empty string on
 * success, else a translated note for the operator. The picture stacks the lanes with their
 * overlay, then an optional pane drawn by the caller, then the read-out text in the fixed system
 * font.
 */
#include "plot/viewexport.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/csvexport.h"

namespace {

// The window's own words.
QString Tr(const char* text) {
    return QCoreApplication::translate("PlotWindow", text);
}

}  // namespace

QString ExportViewPng(const QString& path, const ScanSeries& series, const PlotView& view,
                      const PlotOverlay& overlay, QSize lanesSize, const QFont& font,
                      const QString& readout,
                      const std::function<void(QPainter&, const QRect&)>& pane, int paneHeight) {
    // Without a pane callback no space is reserved, whatever height was asked for.
    if (!pane) paneHeight = 0;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The read-out is measured left aligned inside a 4000 by 4000 box so the image can be sized
    // before anything is drawn.
    const QRect text = readout.isEmpty() ? QRect()
                                         : QFontMetrics(fixed).boundingRect(QRect(0, 0, 4000, 4000),
                                                                            Qt::AlignLeft, readout);
    const QRect lanes(QPoint(0, 0), lanesSize);
    // The width fits the lanes or the text plus 16 px of margin. The height adds the pane and the
    // text plus 12 px: lanes 800x400, pane 100 and text 300x60 give 800 by 572.
    QImage image(std::max(lanes.width(), text.width() + 16),
                 lanes.height() + paneHeight + (readout.isEmpty() ? 0 : text.height() + 12),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    RenderPlot(p, lanes, series, view);
    // The overlay is drawn after the plot so it lies on top of the traces.
    RenderOverlay(p, lanes, series, view, overlay);
    // The pane starts just below the lanes' bottom row and spans the full image width.
    if (paneHeight > 0) pane(p, QRect(0, lanes.bottom() + 1, image.width(), paneHeight));
    if (!readout.isEmpty()) {
        p.setFont(fixed);
        p.setPen(Qt::black);
        p.drawText(QRect(8, lanes.bottom() + paneHeight + 7, text.width(), text.height()),
                   Qt::AlignLeft, readout);
    }
    // Painting is ended before the image is saved.
    p.end();
    if (!image.save(path, "PNG")) return Tr("The picture could not be written to %1.").arg(path);
    return {};
}

QString ExportViewCsv(const QString& path, const ScanSeries& series, const PlotView& view) {
    std::vector<CsvColumn> columns;
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        // Hidden lanes are left out. Each column carries its lane's scale and offset and a header
        // of the form name [unit].
        if (!view.Shown(lane)) continue;
        const LaneStyle style = view.Style(lane);
        std::string header = style.name;
        if (!style.unit.empty()) header += " [" + style.unit + "]";
        columns.push_back({lane, header, style.scale, style.offset});
    }
    // The view's x range is widened to whole records: floor of x0, ceil of x1.
    const CsvResult r = WriteCsvColumns(
        path.toStdString(), series, columns, static_cast<int64_t>(std::floor(view.x0)),
        static_cast<int64_t>(std::ceil(view.x1)), view.xName, view.xOrigin, view.period);
    if (!r.error.empty())
        return Tr("The CSV file is incomplete: %1").arg(QString::fromStdString(r.error));
    // Records no longer held in full are reported as a count beside those written; the write
    // itself succeeded.
    if (r.notHeld > 0)
        return Tr("%1 records written; the %2 before them are no longer held in full detail.")
            .arg(r.written)
            .arg(r.notHeld);
    return {};
}
