/*
 * Builds the plot window's three rows of Qt controls and reads them back. Each number field keeps
 * its last applied text in a "goodText" property. SetFieldText sets it, ReadField replaces it only
 * when the typed text parses and meets the minimum (otherwise it restores the field), and
 * FieldValue parses it. The trigger row's mode list is offset by one from TriggerMode, with index
 * 0 meaning off. Show blocks signals, so putting settings on screen never fires the callbacks
 * wired by OnChange, and OnChange does not cover the two text fields.
 */
#include "plot/plottoolrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "plot/plotsettings.h"

namespace {

// The window's own words.
QString Tr(const char* text) {
    return QCoreApplication::translate("PlotWindow", text);
}

// A lane's name in a control: cut to this many pixels, the whole name in its tool tip.
constexpr int kNameWidth = 110;

// A field's last text that was read and applied, put back when a new one cannot be.
constexpr const char* kGoodText = "goodText";

// Converts to UTF-8 and parses as the settings file does, so a decimal comma such as "0,5" gives
// none whatever the desktop's locale.
std::optional<double> ParseNumber(const QString& text) {
    return ParsePlotNumber(text.toStdString());
}

// NoFocus keeps a click on the button from taking keyboard focus.
QPushButton* Button(QWidget* parent, const QString& text, const QString& tip,
                    bool checkable = false) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// Reads the stored good text, not what is on screen, so typed but unapplied text has no effect. A
// field that was never set has an empty property, which parses to none, hence 0.
double FieldValue(const QLineEdit* field) {
    return ParseNumber(field->property(kGoodText).toString()).value_or(0);
}

// A field already showing `text` is not re-set; only the good text is recorded.
void SetFieldText(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
    field->setProperty(kGoodText, text);
}

std::optional<double> ReadField(QLineEdit* field, const QString& what, double min, bool emptyIsZero,
                                QString* note) {
    // Trimmed first, so " 2 " reads as 2. An empty text with `emptyIsZero` gives 0 without
    // parsing.
    const QString text = field->text().trimmed();
    const std::optional<double> v = text.isEmpty() && emptyIsZero ? 0.0 : ParseNumber(text);
    const QString good = field->property(kGoodText).toString();
    // For example, with min 0: "0.5" is taken and becomes the good text, while "-1" parses but
    // fails the check and falls through to restoring.
    if (v && *v >= min) {
        field->setProperty(kGoodText, text);
        note->clear();
        return v;
    }
    // Used only in the note: a field with no good text gets its empty text back but is reported as
    // staying 0.
    const QString stays = good.isEmpty() ? QStringLiteral("0") : good;
    *note = !v ? Tr("\"%1\" is not a number; the %2 stays %3.").arg(text, what, stays)
               : Tr("The %1 cannot be below %2; it stays %3.").arg(what).arg(min).arg(stays);
    // Blocked so that putting the old text back does not reach handlers connected to the field.
    const QSignalBlocker block(field);
    field->setText(good);
    return std::nullopt;
}

ViewToolRow ViewToolRow::Build(QWidget* parent, bool live, double windowSeconds) {
    ViewToolRow r;
    r.layout = new QHBoxLayout;
    // Without live the follow, pause and seconds members stay null.
    if (live) {
        r.follow = Button(parent, Tr("Follow"),
                          Tr("Show the last seconds as they come in (F or End)"), true);
        r.pause = Button(parent, Tr("Pause"),
                         Tr("Hold the view to zoom and pan over the scan so far (Space)"), true);
        r.seconds = new QDoubleSpinBox(parent);
        r.seconds->setRange(0.1, 3600);
        r.seconds->setDecimals(1);
        r.seconds->setSuffix(Tr(" s"));
        // The spin box clamps to its range, so a windowSeconds of 0 shows 0.1.
        r.seconds->setValue(windowSeconds);
        r.seconds->setToolTip(Tr("Length of the followed window"));
        r.seconds->setFocusPolicy(Qt::ClickFocus);
        r.layout->addWidget(r.follow);
        r.layout->addWidget(r.pause);
        r.layout->addWidget(r.seconds);
    }
    r.all = Button(parent, Tr("All"), Tr("The whole series (Home)"));
    r.layout->addWidget(r.all);
    r.cursors = Button(parent, Tr("Cursors"),
                       Tr("Two cursors (C); drag them, or move the active one with , and . "
                          "(Shift: ten columns), Tab switches"),
                       true);
    r.measures =
        Button(parent, Tr("Measure"),
               Tr("Measurements of each lane over the view or between the cursors (M)"), true);
    r.layout->addWidget(r.cursors);
    r.layout->addWidget(r.measures);
    r.amplitudes = Button(parent, Tr("Amplitudes"),
                          Tr("The amplitude pane: a lane's amplitude spectrum over the view, "
                             "between the cursors or after each trigger (A)"),
                          true);
    r.layout->addWidget(r.amplitudes);
    // No good text is set here, so FieldValue on the period gives 0 until SetFieldText or
    // ReadField stores one.
    r.period = new QLineEdit(parent);
    r.period->setPlaceholderText(Tr("s per record"));
    r.period->setToolTip(Tr("The sample period in seconds per record: x in time once set"));
    r.period->setMaximumWidth(120);
    r.period->setFocusPolicy(Qt::ClickFocus);
    r.layout->addWidget(r.period);
    r.layout->addStretch(1);
    r.png = Button(parent, Tr("PNG..."), {});
    r.csv = Button(parent, Tr("CSV..."), {});
    r.layout->addWidget(r.png);
    r.layout->addWidget(r.csv);
    return r;
}

LaneToolRow LaneToolRow::Build(QWidget* parent, const QStringList& names) {
    LaneToolRow r;
    // The lanes on a row of their own: nine names and the tools would not fit 1,024 pixels.
    r.layout = new QHBoxLayout;
    // One box per name, in order, each starting checked.
    for (int lane = 0; lane < static_cast<int>(names.size()); ++lane) {
        auto* box = new QCheckBox(parent);
        box->setFocusPolicy(Qt::NoFocus);
        r.boxes.push_back(box);
        r.Show(lane, names[lane], true);
        r.layout->addWidget(box);
    }
    r.layout->addStretch(1);
    // At the row's end, where there is room: its text grows with the scan, the window's width
    // must not.
    r.status = new QLabel(parent);
    r.status->setFixedWidth(r.status->fontMetrics().horizontalAdvance(
        QStringLiteral("100000000 records, 200000 per second")));
    r.status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.layout->addWidget(r.status);
    return r;
}

void LaneToolRow::Show(int lane, const QString& name, bool shown) {
    // `lane` must index an existing box; blocking keeps setChecked from emitting toggled.
    QCheckBox* box = boxes[static_cast<std::size_t>(lane)];
    const QSignalBlocker block(box);
    box->setChecked(shown);
    box->setText(box->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
    box->setToolTip(name);
}

TriggerToolRow TriggerToolRow::Build(QWidget* parent, const QStringList& names) {
    TriggerToolRow r;
    r.layout = new QHBoxLayout;
    r.mode = new QComboBox(parent);
    // Item order is the contract with Shown and Show: off, then the TriggerMode values. The edge
    // list follows TriggerEdge's order in the same way.
    r.mode->addItems({Tr("Trigger off"), Tr("Auto"), Tr("Normal"), Tr("Single")});
    r.lane = new QComboBox(parent);
    r.lane->addItems(names);
    r.edge = new QComboBox(parent);
    r.edge->addItems({Tr("rising"), Tr("falling"), Tr("either")});
    r.level = new QLineEdit(parent);
    // Both fields start with "0" as their good text, so FieldValue reads 0 before anything is
    // typed.
    SetFieldText(r.level, QStringLiteral("0"));
    r.level->setToolTip(Tr("Trigger level, in the lane's unit"));
    r.level->setMaximumWidth(90);
    r.hysteresis = new QLineEdit(parent);
    SetFieldText(r.hysteresis, QStringLiteral("0"));
    r.hysteresis->setToolTip(
        Tr("Hysteresis: how far the signal must first lie on the level's other side"));
    r.hysteresis->setMaximumWidth(90);
    r.pre = new QSpinBox(parent);
    r.pre->setRange(0, 100);
    r.pre->setValue(50);
    r.pre->setSuffix(Tr(" % pre"));
    r.pre->setToolTip(Tr("Share of the window before the trigger point"));
    r.rearm = Button(parent, Tr("Re-arm"), Tr("Wait for the next trigger (R)"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{r.mode, r.lane, r.edge, r.level, r.hysteresis, r.pre}) {
        w->setFocusPolicy(Qt::ClickFocus);
        r.layout->addWidget(w);
    }
    r.layout->addWidget(r.rearm);
    r.state = new QLabel(parent);
    r.state->setToolTip(
        Tr("Armed: waiting for the trigger; triggered: showing the last "
           "triggered window; stopped: a single capture held until Re-arm"));
    r.layout->addWidget(r.state);
    r.layout->addStretch(1);
    return r;
}

// Any mode other than index 0 counts as on.
bool TriggerToolRow::On() const {
    return mode->currentIndex() > 0;
}

TriggerSettings TriggerToolRow::Shown() const {
    TriggerSettings t;
    // Index 2 (Normal) gives TriggerMode 1. Off at 0 and Auto at 1 both map to the first value, so
    // On() is what tells them apart.
    t.mode = static_cast<TriggerMode>(std::max(0, mode->currentIndex() - 1));
    t.lane = lane->currentIndex();
    t.edge = static_cast<TriggerEdge>(edge->currentIndex());
    t.level = FieldValue(level);
    t.hysteresis = FieldValue(hysteresis);
    // The spin box's 0–100 percent becomes a 0–1 share: 50 gives 0.5.
    t.pre = pre->value() / 100.0;
    return t;
}

void TriggerToolRow::Show(bool on, const TriggerSettings& t) {
    const QSignalBlocker a(mode), b(lane), c(edge), d(level), e(hysteresis), f(pre);
    // The inverse of Shown. The mode index is shifted back up by one, or set to 0 when off.
    mode->setCurrentIndex(on ? static_cast<int>(t.mode) + 1 : 0);
    lane->setCurrentIndex(t.lane);
    edge->setCurrentIndex(static_cast<int>(t.edge));
    // Twelve significant digits in 'g' form, so 0.1 shows as "0.1" rather than a long binary
    // remainder.
    SetFieldText(level, QString::number(t.level, 'g', 12));
    SetFieldText(hysteresis, QString::number(t.hysteresis, 'g', 12));
    // Rounds to the nearest whole percent, with halves away from zero: 0.125 shows as 13.
    pre->setValue(static_cast<int>(std::lround(t.pre * 100)));
}

void TriggerToolRow::NameLanes(const std::function<QString(int)>& name) {
    const QSignalBlocker block(lane);
    // Asks `name` once per entry already in the list. The visible text is cut to kNameWidth and
    // the full name goes in the tool tip.
    for (int l = 0; l < lane->count(); ++l) {
        const QString n = name(l);
        lane->setItemText(l, lane->fontMetrics().elidedText(n, Qt::ElideRight, kNameWidth));
        lane->setItemData(l, n, Qt::ToolTipRole);
    }
}

void TriggerToolRow::OnChange(QWidget* context, const std::function<void()>& changed) {
    // Tied to `context`, so each connection ends when that widget is destroyed.
    QObject::connect(mode, &QComboBox::currentIndexChanged, context, changed);
    QObject::connect(lane, &QComboBox::currentIndexChanged, context, changed);
    QObject::connect(edge, &QComboBox::currentIndexChanged, context, changed);
    QObject::connect(pre, &QSpinBox::valueChanged, context, changed);
}
