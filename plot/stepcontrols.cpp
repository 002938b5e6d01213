/*
 * Builds the row: a label and a lane box whose first entry is "none", so box index i stands for
 * lane i - 1. Lane names are elided to a fixed width and keep their full text as a tooltip.
 * Renaming keeps the current choice where it still exists.
 */
#include "plot/stepcontrols.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("PlotWindow", text);
}

constexpr int kNameWidth = 110;

}  // namespace

StepToolRow StepToolRow::Build(QWidget* parent, const QStringList& names) {
    StepToolRow r;
    r.layout = new QHBoxLayout;
    r.layout->addWidget(new QLabel(Tr("Step figures between the cursors of"), parent));
    r.lane = new QComboBox(parent);
    r.lane->setToolTip(
        Tr("Initial and final value, rise time (10-90 %), overshoot, settling "
           "time to a 2 % band and peak time of this lane between the cursors"));
    r.lane->setFocusPolicy(Qt::ClickFocus);
    r.layout->addWidget(r.lane);
    r.layout->addStretch(1);
    r.NameLanes(names);
    return r;
}

int StepToolRow::Lane() const {
    // Index 0, "none", gives -1, and index 3 gives lane 2.
    return lane->currentIndex() - 1;
}

void StepToolRow::NameLanes(const QStringList& names) {
    // Signals are blocked so that refilling the box does not report a change of lane to its
    // listeners.
    const QSignalBlocker block(lane);
    // An empty box's -1 becomes "none". The min below clamps a choice beyond the new names: index
    // 5 with three names becomes index 3, the last lane.
    const int current = std::max(0, lane->currentIndex());
    lane->clear();
    lane->addItem(Tr("none"));
    const QFontMetrics fm(lane->font());
    for (int i = 0; i < names.size(); ++i) {
        lane->addItem(fm.elidedText(names[i], Qt::ElideRight, kNameWidth));
        lane->setItemData(i + 1, names[i], Qt::ToolTipRole);
    }
    lane->setCurrentIndex(std::min(current, static_cast<int>(names.size())));
}

void StepToolRow::SetVisible(bool on) {
    // Only items that hold widgets are hidden or shown; the stretch has no widget.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) w->setVisible(on);
}
