// The reference trace's row of controls (hold the view, load a recorded log, clear, align at the
// trigger or at a record) and its lines in the read-out: live minus reference per shown lane,
// over what the measurements cover.
#pragma once

#include <QString>

#include "plot/plotoverlay.h"
#include "plot/referencetrace.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

struct ReferenceToolRow {
    QHBoxLayout* layout = nullptr;
    QPushButton* hold = nullptr;
    QPushButton* load = nullptr;
    QPushButton* clear = nullptr;
    QComboBox* align = nullptr;   // 0: at the trigger point, 1: at a record
    QLineEdit* record = nullptr;  // the live record (as the axis numbers it) the anchor lies at
    QLabel* state = nullptr;      // what is held, from where

    static ReferenceToolRow Build(QWidget* parent);
    // The controls as the reference now is.
    void Show(const ReferenceTrace& reference, int64_t xOrigin);
};

// The read-out's lines of the reference: its source and alignment, then per shown lane the
// difference's count, mean, rms, min and max in the lane's units; empty without a reference.
QString ReferenceText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay,
                      const ReferenceTrace& reference);
