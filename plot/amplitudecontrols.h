// The amplitude pane's row of controls: the lane, the range (view, between the cursors, the
// trigger's capture), the window function, linear or dB, and how many successive spectra are
// averaged. Built and read here; the pane connects it.
#pragma once

#include <QStringList>
#include <functional>

#include "plot/amplitudepanemodel.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QSpinBox;
class QWidget;

struct AmplitudeToolRow {
    QHBoxLayout* layout = nullptr;
    QComboBox* lane = nullptr;
    QComboBox* range = nullptr;   // the AmplitudeRange values in order
    QComboBox* window = nullptr;  // the WindowFunction values in order
    QCheckBox* decibels = nullptr;
    QCheckBox* logFrequency = nullptr;
    QSpinBox* averages = nullptr;  // 1: none

    static AmplitudeToolRow Build(QWidget* parent, const QStringList& names, bool live);
    AmplitudePaneSettings Shown() const;
    // Shows settings without applying anything (no control signals while it does).
    void Show(const AmplitudePaneSettings& s);
    // The lanes' names, cut to the list's width, whole in the tool tips.
    void NameLanes(const QStringList& names);
    // Calls `changed` on any change the operator makes.
    void OnChange(QWidget* context, const std::function<void()>& changed);
};
