// The plot window's rows of controls, built and read here, connected by the window: the view row
// (follow, pause, the followed window's length, all, cursors, measure, the period, the exports),
// the lanes' row (a box per lane and the status at its end) and the trigger's row (mode, lane,
// edge, level, hysteresis, the pre-trigger share, re-arm and its state). Number fields read as the
// settings file reads numbers, a point never the desktop's decimal comma, and keep their last good
// text to put back.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "plot/trigger.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

// A number field's applied value (its last good text); 0 while it has none.
double FieldValue(const QLineEdit* field);
// Sets a field's text to `text` and takes it as its last good one.
void SetFieldText(QLineEdit* field, const QString& text);
// Reads what was typed into a field: taken when it is a number of at least `min` (an empty field
// is 0 where `emptyIsZero`); else the field shows its last good text again and `note` says why
// (`what`: the field's name in the note). `note` is cleared when the number is taken.
std::optional<double> ReadField(QLineEdit* field, const QString& what, double min, bool emptyIsZero,
                                QString* note);

struct ViewToolRow {
    QHBoxLayout* layout = nullptr;
    QPushButton* follow = nullptr;      // live only
    QPushButton* pause = nullptr;       // live only
    QDoubleSpinBox* seconds = nullptr;  // live only
    QPushButton* all = nullptr;
    QPushButton* cursors = nullptr;
    QPushButton* measures = nullptr;
    QPushButton* amplitudes = nullptr;
    QLineEdit* period = nullptr;
    QPushButton* png = nullptr;
    QPushButton* csv = nullptr;

    static ViewToolRow Build(QWidget* parent, bool live, double windowSeconds);
};

struct LaneToolRow {
    QHBoxLayout* layout = nullptr;
    std::vector<QCheckBox*> boxes;  // per lane, checked while shown
    QLabel* status = nullptr;

    static LaneToolRow Build(QWidget* parent, const QStringList& names);
    // The box's text cut to its width, the whole name in its tool tip; toggles nothing.
    void Show(int lane, const QString& name, bool shown);
};

struct TriggerToolRow {
    QHBoxLayout* layout = nullptr;
    QComboBox* mode = nullptr;  // off, then the TriggerMode values in order
    QComboBox* lane = nullptr;
    QComboBox* edge = nullptr;
    QLineEdit* level = nullptr;
    QLineEdit* hysteresis = nullptr;
    QSpinBox* pre = nullptr;
    QPushButton* rearm = nullptr;
    QLabel* state = nullptr;

    static TriggerToolRow Build(QWidget* parent, const QStringList& names);
    bool On() const;
    // As the operator set it: level and hysteresis in the lane's shown units.
    TriggerSettings Shown() const;
    // Shows settings without applying anything (no control signals while it does).
    void Show(bool on, const TriggerSettings& t);
    // The lanes' names in the lane list, cut to its width, whole in the tool tips.
    void NameLanes(const std::function<QString(int)>& name);
    // Calls `changed` on any change the operator makes to mode, lane, edge or share.
    void OnChange(QWidget* context, const std::function<void()>& changed);
};
