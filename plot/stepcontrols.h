// The read-out panel's choice of the lane whose step figures it gives between the cursors.
#pragma once

#include <QStringList>

class QComboBox;
class QHBoxLayout;
class QWidget;

struct StepToolRow {
    QHBoxLayout* layout = nullptr;
    QComboBox* lane = nullptr;  // "none", then the lanes

    static StepToolRow Build(QWidget* parent, const QStringList& names);
    // The chosen lane; -1: none.
    int Lane() const;
    void NameLanes(const QStringList& names);
    void SetVisible(bool on);
};
