/*
 * Builds the amplitude pane's control row as Qt widgets owned by the given parent, and moves
 * settings between those widgets and an AmplitudePaneSettings. Build lays the widgets out, names
 * the lanes and shows default settings. Shown reads the widgets back by index, Show and NameLanes
 * write them with signals blocked, and OnChange ties every widget to one callback.
 */
#include "plot/amplitudecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("PlotWindow", text);
}

// The width in pixels to which a lane's name is elided in the lane list; the list itself may be up
// to 30 pixels wider.
constexpr int kNameWidth = 110;
constexpr int kMaxAverages = 1000;

}  // namespace

AmplitudeToolRow AmplitudeToolRow::Build(QWidget* parent, const QStringList& names, bool live) {
    AmplitudeToolRow r;
    r.layout = new QHBoxLayout;
    r.layout->addWidget(new QLabel(Tr("Amplitudes of"), parent));
    r.lane = new QComboBox(parent);
    r.lane->setToolTip(Tr("The lane whose amplitude spectrum is shown"));
    r.lane->setMaximumWidth(kNameWidth + 30);
    r.range = new QComboBox(parent);
    r.range->addItems({Tr("over the view"), Tr("between the cursors"), Tr("after each trigger")});
    r.range->setToolTip(Tr("The records transformed: the view, between the cursors, or the "
                           "trigger's captured window; at most the last %1 of them")
                            .arg(AmplitudePaneModel::kMaxLength));
    // Data 0 under Qt::UserRole - 1 clears the item's flags in the combo box's default
    // QStandardItemModel, so "after each trigger" shows disabled and cannot be picked.
    if (!live) {
        // A file has no trigger: the entry stays, said to be unavailable.
        r.range->setItemData(2, 0, Qt::UserRole - 1);
    }
    r.window = new QComboBox(parent);
    r.window->addItems(
        {Tr("rectangular"), Tr("Hann"), Tr("Hamming"), Tr("Blackman-Harris"), Tr("flat-top")});
    r.window->setToolTip(Tr("The window function (flat-top: amplitudes right between bins)"));
    r.decibels = new QCheckBox(Tr("dB"), parent);
    r.decibels->setToolTip(Tr("Amplitudes as 20 log10(amplitude), dB of one unit of the lane"));
    r.logFrequency = new QCheckBox(Tr("log f"), parent);
    r.logFrequency->setToolTip(Tr("A logarithmic frequency axis, from the first bin above 0"));
    r.averages = new QSpinBox(parent);
    r.averages->setRange(1, kMaxAverages);
    r.averages->setPrefix(Tr("average "));
    r.averages->setToolTip(
        Tr("Successive spectra averaged (power average); 1: none. The last complete "
           "average stays shown while the next gathers"));
    // Click focus only: keyboard focus, and with it the letter keys, stays with the plot unless a
    // control is clicked.
    for (QWidget* w : {static_cast<QWidget*>(r.lane), static_cast<QWidget*>(r.range),
                       static_cast<QWidget*>(r.window), static_cast<QWidget*>(r.decibels),
                       static_cast<QWidget*>(r.logFrequency), static_cast<QWidget*>(r.averages)}) {
        w->setFocusPolicy(Qt::ClickFocus);
        r.layout->addWidget(w);
    }
    r.layout->addStretch(1);
    // The lanes are named before Show so that the default lane index has an entry to select.
    r.NameLanes(names);
    r.Show(AmplitudePaneSettings{});
    return r;
}

AmplitudePaneSettings AmplitudeToolRow::Shown() const {
    AmplitudePaneSettings s;
    // currentIndex is -1 on an empty list and max turns that into 0; the casts hold only while the
    // list orders match the enums.
    s.lane = std::max(0, lane->currentIndex());
    s.range = static_cast<AmplitudeRange>(std::max(0, range->currentIndex()));
    s.window = static_cast<WindowFunction>(std::max(0, window->currentIndex()));
    s.decibels = decibels->isChecked();
    s.logFrequency = logFrequency->isChecked();
    s.averages = averages->value();
    return s;
}

void AmplitudeToolRow::Show(const AmplitudePaneSettings& s) {
    // With every control blocked, loading settings fires none of the callbacks that OnChange
    // connects.
    const QSignalBlocker b1(lane), b2(range), b3(window), b4(decibels), b5(averages),
        b6(logFrequency);
    lane->setCurrentIndex(s.lane);
    range->setCurrentIndex(static_cast<int>(s.range));
    window->setCurrentIndex(static_cast<int>(s.window));
    decibels->setChecked(s.decibels);
    logFrequency->setChecked(s.logFrequency);
    averages->setValue(s.averages);
}

void AmplitudeToolRow::NameLanes(const QStringList& names) {
    const QSignalBlocker block(lane);
    // The old index survives the rebuild, cut to the last entry when fewer lanes are named: index
    // 5 with three names becomes 2, and with no names it becomes -1, no selection.
    const int current = std::max(0, lane->currentIndex());
    lane->clear();
    const QFontMetrics fm(lane->font());
    for (int i = 0; i < names.size(); ++i) {
        lane->addItem(fm.elidedText(names[i], Qt::ElideRight, kNameWidth));
        lane->setItemData(i, names[i], Qt::ToolTipRole);
    }
    lane->setCurrentIndex(std::min(current, static_cast<int>(names.size()) - 1));
}

void AmplitudeToolRow::OnChange(QWidget* context, const std::function<void()>& changed) {
    for (QComboBox* box : {lane, range, window})
        QObject::connect(box, &QComboBox::currentIndexChanged, context, [changed] { changed(); });
    for (QCheckBox* box : {decibels, logFrequency})
        QObject::connect(box, &QCheckBox::toggled, context, [changed] { changed(); });
    QObject::connect(averages, &QSpinBox::valueChanged, context, [changed] { changed(); });
}
