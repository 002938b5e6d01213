// The plot window's exports: the view as a picture (the lanes as the canvas shows them, the
// cursors and marks over them, the read-out's text below) and the shown lanes' visible records as
// CSV (names and units in the header, values scaled as shown). Both files appear only complete.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <functional>

#include "plot/plotoverlay.h"
#include "plot/plotrender.h"
#include "plot/scanseries.h"

// `pane`, when given, draws a pane of `paneHeight` pixels between the lanes and the read-out
// (the amplitude pane), as the window shows it.
// Empty on success, else a message for the operator.
QString ExportViewPng(const QString& path, const ScanSeries& series, const PlotView& view,
                      const PlotOverlay& overlay, QSize lanesSize, const QFont& font,
                      const QString& readout,
                      const std::function<void(QPainter&, const QRect&)>& pane = {},
                      int paneHeight = 0);
QString ExportViewCsv(const QString& path, const ScanSeries& series, const PlotView& view);
