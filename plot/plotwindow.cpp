/*
 * Wires the plot window's widgets to its PlotView and PlotViewModel and drives the live drawing. A
 * timer calls Frame, which samples the series' count into the model and then follows the newest
 * records, shows a triggered window, or only refreshes the status of a held view; setting
 * drawnCount_ to -1 makes the next frame draw again. Tool-row changes go through setters that
 * update view_, invalidate the canvas and, once a settings file is attached, write it back. Notes
 * from the settings file, derived lanes, the reference, fields and saving are gathered into one
 * red label, and trace lines report mode, view and trigger changes.
 */
#include "plot/plotwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/amplitudepane.h"
#include "plot/plotcanvas.h"
#include "plot/plotkeys.h"
#include "plot/plotoverlay.h"
#include "plot/plotsettings.h"
#include "plot/plottoolrows.h"
#include "plot/plottrace.h"
#include "plot/qttext.h"
#include "plot/recordlanes.h"
#include "plot/settingswriteback.h"
#include "plot/stallgauge.h"
#include "plot/viewexport.h"

namespace {

Clock& RealClock() {
    // The default clock of every window until SetClock replaces it.
    static SteadyClock clock;
    return clock;
}

// The lanes' own names, numbered from 1 where none is given.
std::vector<std::string> LaneKeys(const QStringList& names, int lanes) {
    std::vector<std::string> keys;
    for (int lane = 0; lane < lanes; ++lane)
        keys.push_back(names.value(lane, QString::number(lane + 1)).toStdString());
    return keys;
}

}  // namespace

// The trigger's row: any change applies it at once; a field applies only what it can read, and
// Enter hands the keys back to the plot.
void PlotWindow::ConnectTriggerRow() {
    TriggerToolRow& row = *triggerRow_;
    // Each change reapplies the search and writes the settings file when one is attached.
    const auto apply = [this] {
        ApplyTriggerControls();
        SaveSettings();
    };
    row.OnChange(this, apply);
    for (QLineEdit* field : {row.level, row.hysteresis}) {
        connect(field, &QLineEdit::editingFinished, this, [this, field, apply] {
            // The level may be any number, the hysteresis none below 0; a field that does not read
            // leaves the trigger unchanged and only updates the note.
            const bool level = field == triggerRow_->level;
            if (FieldNumber(field, level ? tr("trigger level") : tr("hysteresis"),
                            level ? -std::numeric_limits<double>::max() : 0, false))
                apply();
        });
        // Focus back on the window so the plot's keys work again.
        connect(field, &QLineEdit::returnPressed, this, [this] { HandBackKeyboard(); });
    }
    connect(row.rearm, &QPushButton::clicked, this, [this] { RearmTrigger(); });
}

// The controls as the operator set them, in the lane's units, into a search on the record's.
void PlotWindow::ApplyTriggerControls() {
    const TriggerSettings t = triggerRow_->Shown();
    const LaneStyle style = view_.Style(t.lane);
    // Scale 2, offset 1 and a shown level of 5 search for a recorded level of 2.
    SetTrigger(triggerRow_->On(), TriggerInRecordUnits(t, style.scale, style.offset));
}

void PlotWindow::UseSettingsFile(const std::string& path, QStringList* problems) {
    std::vector<std::string> read;
    // Read fills `read` with the lines of the file it could not use.
    const PlotSettings s = writeBack_.Read(path, &read);
    const QStringList found = ToQStringList(read);
    if (problems) *problems << found;
    // Only the part after the last slash prefixes each note, and notes from an earlier file are
    // replaced, not added to.
    const QString file = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    settingsNotes_.clear();
    for (const QString& p : found) settingsNotes_ << file + QStringLiteral(": ") + p;
    ShowNotes();
    view_.lanes = s.lanes;
    // Units of derived lanes fill only the units the file left empty.
    ApplyDerivedUnits();
    for (int lane = 0; lane < static_cast<int>(laneRow_.boxes.size()); ++lane) {
        const LaneStyle style = view_.Style(lane);
        // The plain hidden vector is kept in step with the style so both sources agree.
        view_.hidden[static_cast<std::size_t>(lane)] = style.hidden;
        laneRow_.Show(lane, QString::fromStdString(style.name), !style.hidden);
    }
    SetPeriod(s.period);
    if (s.windowSeconds > 0) SetWindowSeconds(s.windowSeconds);
    if (triggerRow_) {
        triggerRow_->NameLanes(
            [this](int lane) { return QString::fromStdString(view_.Style(lane).name); });
        triggerRow_->Show(s.triggerOn, s.trigger);
        // Lane names may have changed with the file, so the trigger's level and hysteresis are
        // converted again.
        ApplyTriggerControls();
    }
    NamePaneLanes();
    canvas_->Invalidate();
    // Attached last, so later changes are written to this file.
    writeBack_.Attach(path);
}

void PlotWindow::SetDerivedLanes(int first, const std::vector<std::string>& units,
                                 const QStringList& problems) {
    // A negative first lane leaves every unit as the settings gave it.
    derivedFirst_ = first;
    derivedUnits_ = units;
    mathNotes_ = problems;
    ApplyDerivedUnits();
    ShowNotes();
    canvas_->Invalidate();
}

void PlotWindow::ApplyDerivedUnits() {
    if (derivedFirst_ < 0) return;
    // A unit lives in a style, so each lane without one first gets the style made from names and
    // hidden.
    const int lanes = series_.Lanes();
    if (static_cast<int>(view_.lanes.size()) < lanes)
        for (auto lane = static_cast<int>(view_.lanes.size()); lane < lanes; ++lane)
            view_.lanes.push_back(view_.Style(lane));
    for (std::size_t k = 0; k < derivedUnits_.size(); ++k) {
        const std::size_t lane = static_cast<std::size_t>(derivedFirst_) + k;
        // A unit set by the settings file wins over the derived one.
        if (lane < view_.lanes.size() && view_.lanes[lane].unit.empty())
            view_.lanes[lane].unit = derivedUnits_[k];
    }
}

void PlotWindow::SaveSettings() {
    if (!writeBack_.Attached()) return;
    std::optional<std::pair<bool, TriggerSettings>> trigger;
    // The trigger is written only for a window that has a trigger row.
    if (triggerRow_) trigger.emplace(triggerRow_->On(), triggerRow_->Shown());
    saveNote_ = writeBack_.Write(view_, series_.Lanes(),
                                 kind_ == Kind::Live ? model_.WindowSeconds() : 0, trigger);
    ShowNotes();
}

std::optional<double> PlotWindow::FieldNumber(QLineEdit* field, const QString& what, double min,
                                              bool emptyIsZero) {
    // Any note ReadField leaves in fieldNote_ is shown at once.
    const std::optional<double> v = ReadField(field, what, min, emptyIsZero, &fieldNote_);
    ShowNotes();
    return v;
}

void PlotWindow::HandBackKeyboard() {
    // Key presses then reach keyPressEvent and the plot's keys.
    setFocus(Qt::OtherFocusReason);
}

QString PlotWindow::Notes() const {
    // A hidden label reads as empty, whatever text it still holds.
    return notes_->isHidden() ? QString() : notes_->text();
}

void PlotWindow::ShowNotes() {
    // Lines go in this order: math notes, reference, field, save, then the settings file's
    // problems.
    QStringList lines = mathNotes_;
    if (!referenceNote_.isEmpty()) lines << referenceNote_;
    if (!fieldNote_.isEmpty()) lines << fieldNote_;
    if (!saveNote_.isEmpty()) lines << saveNote_;
    // The settings file's problems: the first few here, all of them in the tool tip.
    constexpr int kShown = 3;
    for (int i = 0; i < settingsNotes_.size() && i < kShown; ++i) lines << settingsNotes_[i];
    // Five problems show three lines and "... and 2 more"; the tool tip lists all five.
    if (settingsNotes_.size() > kShown)
        lines << tr("... and %1 more lines of the plot settings not used (see the tool tip)")
                     .arg(settingsNotes_.size() - kShown);
    notes_->setText(lines.join(QLatin1Char('\n')));
    notes_->setToolTip(settingsNotes_.join(QLatin1Char('\n')));
    // With nothing to say the label takes no room.
    notes_->setVisible(!lines.isEmpty());
}

PlotWindow::PlotWindow(const ScanSeries& series, const QStringList& names, Kind kind,
                       QWidget* parent)
    : QWidget(parent),
      series_(series),
      kind_(kind),
      clock_(&RealClock()),
      writeBack_(LaneKeys(names, series.Lanes())) {
    view_.names = ToUtf8List(names);
    for (const QString& name : names) {
        bool integer = false;
        // A lane is integer when its name matches an integer entry of kPlotLaneTable.
        for (const PlotLane& lane : kPlotLaneTable)
            integer |= lane.isInt && name == QLatin1String(lane.name);
        view_.integer.push_back(integer);
    }
    view_.hidden.assign(static_cast<std::size_t>(series.Lanes()), false);
    // Points to the window's own reference_, which lives as long as view_.
    view_.reference = &reference_;
    setFocusPolicy(Qt::StrongFocus);
    resize(1000, 720);  // within a 1,024 x 768 screen
    StartStallGauge();

    viewRow_ = ViewToolRow::Build(this, kind_ == Kind::Live, model_.WindowSeconds());
    laneRow_ = LaneToolRow::Build(this, ToQStringList(writeBack_.LaneKeys()));
    ConnectRows();

    canvas_ = new PlotCanvas(*this, kind_ == Kind::Live);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(viewRow_.layout);
    layout->addLayout(laneRow_.layout);
    referenceRow_ = ReferenceToolRow::Build(this);
    ConnectReferenceRow();
    layout->addLayout(referenceRow_.layout);
    if (kind_ == Kind::Live) {
        // Only a live window has a trigger row; other code checks triggerRow_ for null.
        triggerRow_ = TriggerToolRow::Build(this, ToQStringList(writeBack_.LaneKeys()));
        ConnectTriggerRow();
        layout->addLayout(triggerRow_->layout);
    }
    notes_ = new QLabel(this);
    notes_->setWordWrap(true);
    notes_->setStyleSheet(QStringLiteral("color: #b00000"));
    notes_->hide();
    layout->addWidget(notes_);
    layout->addWidget(canvas_, 1);
    AddPanes(layout);
    readout_ = new QLabel(this);
    readout_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setFocusPolicy(Qt::NoFocus);
    readout_->hide();
    layout->addWidget(readout_);

    // The live timer is not started here: showEvent starts it, so nothing is drawn before the
    // window is shown.
    if (kind_ == Kind::Live) {
        model_.SetFollowing(true);
        timer_ = new QTimer(this);
        timer_->setInterval(kFrameMs);
        connect(timer_, &QTimer::timeout, this, &PlotWindow::Frame);
    } else {
        view_.x0 = 0;
        // Not live: the whole series in view, at least one record wide.
        view_.x1 = std::max<double>(1, static_cast<double>(series.Count()));
    }
    UpdateStatus();
}

void PlotWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starts on the first show and after Frame stopped the timer; the immediate Frame spares the
    // first picture a wait of one interval.
    if (timer_ && !timer_->isActive()) {
        timer_->start();
        Frame();
    }
    PlotTrace(Following() ? "mode\tfollow" : "mode\tpaused");
}

void PlotWindow::Frame() {
    if (!isVisible()) {
        timer_->stop();  // no drawing while closed; showEvent starts it again
        return;
    }
    // Brings in records that already arrived before the count is read.
    if (beforeFrame_) beforeFrame_();
    const int64_t count = series_.Count();
    // Started on the first frame; its milliseconds are the rate's clock.
    if (!rateClock_.isValid()) rateClock_.start();
    model_.SampleRate(rateClock_.elapsed(), count);
    // No new records: nothing to redraw.
    if (count == drawnCount_) {
        UpdateStatus();       // catches up with the last records once its interval has passed
        RefreshAmplitudes();  // so does the pane, whose last step may have been held back
        return;
    }
    const bool following = Following();
    // While following, the view moves at most every kFollowFrameMs; half a timer interval of slack
    // stops a slightly early tick from skipping a whole frame.
    if (following && kind_ == Kind::Live && followClock_.isValid() &&
        !followClock_.hasExpired(kFollowFrameMs - kFrameMs / 2)) {
        UpdateStatus();
        return;  // the next frame takes these records too
    }
    if (following) followClock_.start();
    const int64_t before = drawnCount_;
    drawnCount_ = count;
    if (following) {
        const double span = model_.FollowSpan(count);
        // TriggeredView returns true when it has shown or held the view itself.
        if (model_.TriggerOn() && TriggeredView(std::llround(span))) return;
        SetRange(model_.Follow(span, count,
                               PlotLayout(canvas_->rect(), view_, series_.Lanes()).plot.width()));
    } else {
        // Records beyond a held view change nothing drawn but the status.
        if (before < 0 || view_.x1 > static_cast<double>(before)) canvas_->Invalidate();
        UpdateStatus();
    }
}

std::pair<int64_t, int64_t> PlotWindow::RecordsAtColumn(int column) const {
    const PlotLayout layout(canvas_->rect(), view_, series_.Lanes());
    const int columns = layout.plot.width();
    if (column < 0 || column >= columns) return {0, 0};
    // Drawn through the points: the record whose point is nearest.
    if (view_.x1 - view_.x0 <= columns && std::floor(view_.x0) >= series_.DetailBegin() &&
        std::ceil(view_.x1) <= series_.DetailEnd()) {
        const auto r =
            static_cast<int64_t>(std::floor(layout.RecordAt(view_, layout.plot.left() + column)));
        if (r < 0 || r >= series_.Count()) return {0, 0};
        return {r, r + 1};
    }
    // Otherwise ColumnRecords gives the records folded into the column.
    return ColumnRecords(series_, view_, columns, column);
}

// Searches the records that arrived and shows the last complete triggered window; false where the
// plain follow view applies instead (Auto with nothing triggered within its timeout).
bool PlotWindow::TriggeredView(int64_t span) {
    using What = PlotViewModel::Triggered::What;
    const PlotViewModel::Triggered found = model_.SearchTrigger(series_, span);
    ShowTriggerState();
    if (found.what != What::Show) {
        overlay_.trigger = -1;
        // Auto free-running: the caller follows as if no trigger were set.
        if (found.what == What::Follow) return false;
        UpdateStatus();  // Normal and Single wait, showing what they showed
        return true;
    }
    const int64_t t = found.point;
    // The same trigger point at the same span is already on screen; only the status moves.
    if (overlay_.trigger != static_cast<double>(t) ||
        view_.x1 - view_.x0 != static_cast<double>(span)) {
        overlay_.trigger = static_cast<double>(t);
        const double x0 = found.x0;
        // Traced as the trigger point, then the window's first and end records.
        if (PlotTracing())
            PlotTrace("trigger\t" + std::to_string(t) + "\t" +
                      std::to_string(static_cast<int64_t>(x0)) + "\t" +
                      std::to_string(static_cast<int64_t>(x0) + span));
        captureFirst_ = static_cast<int64_t>(std::floor(x0));
        captureSpan_ = span;
        SetView(x0, x0 + static_cast<double>(span));
    } else {
        UpdateStatus();
    }
    return true;
}

void PlotWindow::SetTrigger(bool on, const TriggerSettings& settings) {
    // A trigger is only ever on in a live window; the model's state counts from here on.
    model_.SetTrigger(on && kind_ == Kind::Live, settings, series_.Count());
    const bool triggerOn = model_.TriggerOn();
    overlay_.trigger = -1;
    // Forces the next frame to draw again.
    drawnCount_ = -1;
    view_.levelLane = triggerOn ? settings.lane : -1;
    // The settings come in record units, so the drawn level goes back through the lane's style:
    // record level 2 with scale 2 and offset 1 is drawn at 5.
    view_.level = view_.Style(settings.lane).Shown(settings.level);
    canvas_->Invalidate();
    // Turning the trigger on also resumes following.
    if (triggerOn) SetFollowing(true);
    if (Following()) Frame();
    ShowTriggerState();
}

QString PlotWindow::TriggerStateText() const {
    return triggerRow_ ? triggerRow_->state->text() : QString();
}

void PlotWindow::ShowTriggerState() {
    if (!triggerRow_) return;
    QString text;
    // Free-running is named before the search's own state.
    if (model_.TriggerOn() && model_.FreeRunning()) {
        text = tr("free-running (Auto)");
    } else if (model_.TriggerOn()) {
        switch (model_.Trigger().State()) {
            case TriggerState::Armed:
                text = tr("armed");
                break;
            case TriggerState::Triggered:
                text = tr("triggered");
                break;
            case TriggerState::Stopped:
                text = tr("stopped: R re-arms");
                break;
        }
    }
    // The text is set only when it differs.
    if (triggerRow_->state->text() != text) triggerRow_->state->setText(text);
    RefreshAmplitudes();  // a capture taken, held or given up
}

void PlotWindow::RearmTrigger() {
    // What already arrived happened before the operator asked: it is taken in first.
    if (beforeFrame_) beforeFrame_();
    // Records from the current count on are searched anew.
    model_.RearmTrigger(series_.Count());
    overlay_.trigger = -1;
    drawnCount_ = -1;
    if (Following()) Frame();
    ShowTriggerState();
}

void PlotWindow::ForgetScan() {
    model_.ForgetScan();
    drawnCount_ = -1;
    overlay_.trigger = -1;
    canvas_->ClearCache();
    // The cache, the amplitude pane and the trigger start over with the scan.
    amplitudes_->Forget();
}

void PlotWindow::NewScan(int64_t origin) {
    ForgetScan();
    // The axis keeps its name and takes the new scan's origin.
    SetXAxis(QString::fromStdString(view_.xName), origin);
}

void PlotWindow::SetXAxis(const QString& name, int64_t origin) {
    view_.xName = name.toStdString();
    view_.xOrigin = origin;
    canvas_->Invalidate();
}

void PlotWindow::DetailChanged(const QString& binsNote) {
    view_.binsNote = binsNote.toStdString();
    canvas_->Invalidate();
}

void PlotWindow::SetView(double x0, double x1) {
    // The reference learns the trigger point before anything is drawn.
    reference_.SetTriggerPoint(overlay_.trigger);
    view_.x0 = x0;
    view_.x1 = x1;
    canvas_->Invalidate();
    UpdateStatus();
    UpdateReadout();
    TraceView();
}

void PlotWindow::TraceView() {
    if (!PlotTracing()) return;
    const auto a = static_cast<int64_t>(std::floor(view_.x0));
    // A followed view ends at the newest record, though its last column may reach beyond it.
    const auto b =
        static_cast<int64_t>(std::ceil(view_.x1 - (Following() ? model_.FollowOvershoot() : 0)));
    // The count too: a scan that starts over may fill the same span again, and a reader of the
    // trace must see the records come in.
    const int64_t count = series_.Count();
    // Repeats are left out of the trace.
    if (a == tracedX0_ && b == tracedX1_ && count == tracedCount_) return;
    tracedX0_ = a;
    tracedX1_ = b;
    tracedCount_ = count;
    // The store's resident size too: a soak tells its bounded growth from a leak by it.
    PlotTrace("view\t" + std::to_string(a) + "\t" + std::to_string(b) + "\t" +
              std::to_string(count) + "\t" + std::to_string(series_.UsedBytes()));
}

void PlotWindow::UpdateStatus() {
    // The follow and pause buttons exist only in a live window.
    if (viewRow_.follow) {
        viewRow_.follow->setChecked(Following());
        viewRow_.pause->setChecked(!Following());
    }
    // A few times a second is enough to read; every frame would lay out the tool bar again.
    if (statusClock_.isValid() && statusClock_.elapsed() < kStatusMs &&
        !laneRow_.status->text().isEmpty())
        return;
    statusClock_.start();
    QString text = QString::number(series_.Count()) + tr(" records");
    if (Rate() > 0) text += tr(", %1 per second").arg(std::lround(Rate()));
    laneRow_.status->setText(text);
}

void PlotWindow::SetClock(Clock& clock) {
    clock_ = &clock;
    // What was started on the other clock means nothing on this one.
    rateClock_.invalidate();
    model_.RestartRate();
    statusClock_.invalidate();
    followClock_.invalidate();
    amplitudesClock_.invalidate();
}

void PlotWindow::RefreshStatus() {
    statusClock_.invalidate();
    UpdateStatus();
}

QString PlotWindow::StatusText() const {
    return laneRow_.status->text();
}

void PlotWindow::SetFollowing(bool follow) {
    // A window that is not live never follows; an unchanged mode does nothing.
    if (kind_ != Kind::Live || follow == Following()) return;
    model_.SetFollowing(follow);
    PlotTrace(follow ? "mode\tfollow" : "mode\tpaused");
    drawnCount_ = -1;
    if (follow) Frame();
    UpdateStatus();
}

void PlotWindow::SetWindowSeconds(double seconds) {
    if (!model_.SetWindowSeconds(seconds)) return;
    // Setting a different value fires valueChanged, which comes back here once with an equal value
    // and saves the settings.
    if (viewRow_.seconds && viewRow_.seconds->value() != seconds)
        viewRow_.seconds->setValue(seconds);
    drawnCount_ = -1;
    if (Following()) Frame();
}

void PlotWindow::Zoom(double factor, double around) {
    if (!(factor > 0)) return;
    // Zoom, pan and show-all stop following first, so the next frame does not move the view back.
    SetFollowing(false);
    SetRange(PlotViewModel::Zoomed({view_.x0, view_.x1}, factor, around, series_.Count()));
}

void PlotWindow::Pan(double records) {
    SetFollowing(false);
    SetRange(PlotViewModel::Panned({view_.x0, view_.x1}, records, series_.Count()));
}

void PlotWindow::ShowAll() {
    SetFollowing(false);
    SetRange(PlotViewModel::All(series_.Count()));
}

void PlotWindow::keyPressEvent(QKeyEvent* e) {
    // Keys RunPlotKey does not take go on to QWidget.
    if (!RunPlotKey(*this, e->key(), (e->modifiers() & Qt::ShiftModifier) != 0)) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

int PlotWindow::PlotColumns() const {
    return PlotLayout(canvas_->rect(), view_, series_.Lanes()).plot.width();
}

void PlotWindow::ShowCursors(bool on) {
    if (on && !overlay_.cursors) {
        // Where records are, as a cursor moved there would be: a view wider than the records
        // drew the lines past the last one while the read-out named it.
        const double span = view_.x1 - view_.x0;
        // View [0, 90) puts the cursors at 30 and 60; with only 50 records the second lands at
        // 49.5.
        overlay_.cursor[0] = PlotViewModel::ClampCursor(view_.x0 + span / 3, series_.Count());
        overlay_.cursor[1] = PlotViewModel::ClampCursor(view_.x0 + span * 2 / 3, series_.Count());
    }
    overlay_.cursors = on;
    if (viewRow_.cursors->isChecked() != on) viewRow_.cursors->setChecked(on);
    canvas_->update();
    UpdateReadout();
}

void PlotWindow::ShowMeasures(bool on) {
    overlay_.measures = on;
    if (viewRow_.measures->isChecked() != on) viewRow_.measures->setChecked(on);
    canvas_->update();
    UpdateReadout();
}

void PlotWindow::SetCursor(int which, double record) {
    // `which & 1` maps any number onto cursor 0 or 1.
    overlay_.cursor[which & 1] = PlotViewModel::ClampCursor(record, series_.Count());
    canvas_->update();  // the lanes stay as they are
    UpdateReadout();
}

QString PlotWindow::Readout() const {
    return readout_->isHidden() ? QString() : readout_->text();
}

void PlotWindow::UpdateReadout() {
    if (!readout_) return;
    // Without cursors or measures the read-out holds only the reference and step figures.
    QString text =
        overlay_.cursors || overlay_.measures ? ReadoutText(series_, view_, overlay_) : QString();
    reference_.SetTriggerPoint(overlay_.trigger);
    const QString reference = ReferenceText(series_, view_, overlay_, reference_);
    if (!reference.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + reference;
    text += StepFiguresText();
    if (readout_->text() != text) readout_->setText(text);
    readout_->setVisible(!text.isEmpty());
    RefreshAmplitudes();
}

void PlotWindow::SetPeriod(double secondsPerRecord) {
    // Zero or negative means no period: x in record numbers, field empty.
    view_.period = secondsPerRecord > 0 ? secondsPerRecord : 0;
    // Up to 12 significant digits.
    const QString text = view_.period > 0 ? QString::number(view_.period, 'g', 12) : QString();
    SetFieldText(viewRow_.period, text);
    canvas_->Invalidate();
    UpdateReadout();
}

QString PlotWindow::ExportPng(const QString& path) const {
    return ExportViewPng(path, series_, view_, overlay_, canvas_->size(), canvas_->font(),
                         Readout(), PanePicture(), amplitudes_->height());
}

QString PlotWindow::ExportCsv(const QString& path) const {
    return ExportViewCsv(path, series_, view_);
}

int64_t PlotWindow::LanePaints() const {
    return canvas_->LanePaints();
}

void PlotWindow::SetActiveCursor(int which) {
    // `which & 1` maps any number onto cursor 0 or 1.
    overlay_.active = which & 1;
    canvas_->update();
}

// What the view's and the lanes' rows do.
void PlotWindow::ConnectRows() {
    if (viewRow_.follow) {
        connect(viewRow_.follow, &QPushButton::clicked, this, [this] { SetFollowing(true); });
        // Pause toggles, so it also resumes following.
        connect(viewRow_.pause, &QPushButton::clicked, this,
                [this] { SetFollowing(!Following()); });
        connect(viewRow_.seconds, &QDoubleSpinBox::valueChanged, this, [this](double s) {
            SetWindowSeconds(s);
            SaveSettings();
        });
    }
    connect(viewRow_.all, &QPushButton::clicked, this, [this] { ShowAll(); });
    connect(viewRow_.cursors, &QPushButton::toggled, this, [this](bool on) { ShowCursors(on); });
    connect(viewRow_.measures, &QPushButton::toggled, this, [this](bool on) { ShowMeasures(on); });
    connect(viewRow_.period, &QLineEdit::editingFinished, this, [this] {
        // Empty or 0: x in record numbers again.
        const std::optional<double> v = FieldNumber(viewRow_.period, tr("period"), 0, true);
        if (!v) return;
        SetPeriod(*v);
        SaveSettings();
    });
    connect(viewRow_.period, &QLineEdit::returnPressed, this, [this] { HandBackKeyboard(); });
    connect(viewRow_.png, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save view as PNG"), {},
                                                          tr("PNG pictures (*.png)"));
        if (path.isEmpty()) return;
        const QString error = ExportPng(path);
        if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
    });
    connect(viewRow_.csv, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save visible records as CSV"),
                                                          {}, tr("CSV files (*.csv)"));
        if (path.isEmpty()) return;
        const QString error = ExportCsv(path);
        if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
    });
    for (int lane = 0; lane < static_cast<int>(laneRow_.boxes.size()); ++lane)
        connect(laneRow_.boxes[static_cast<std::size_t>(lane)], &QCheckBox::toggled, this,
                [this, lane](bool on) {
                    // Both sources are updated, so Style and the settings file agree.
                    view_.hidden[static_cast<std::size_t>(lane)] = !on;
                    if (lane < static_cast<int>(view_.lanes.size()))
                        view_.lanes[static_cast<std::size_t>(lane)].hidden = !on;
                    canvas_->Invalidate();
                    SaveSettings();
                });
}

void PlotWindow::HoldReference() {
    const auto first = static_cast<int64_t>(std::floor(view_.x0));
    const auto last = static_cast<int64_t>(std::ceil(view_.x1));
    const auto trigger = static_cast<int64_t>(overlay_.trigger);
    // The visible records, anchored at the trigger point when one is shown, otherwise at the first
    // visible record.
    HoldView(series_, series_.Lanes(), first, last, overlay_.trigger >= 0 ? trigger : first,
             overlay_.trigger, reference_);
    referenceNote_.clear();
    ReferenceChanged();
}

QString PlotWindow::LoadReference(const QString& path, int64_t anchorLine) {
    const std::string why = LoadReferenceLog(path.toStdString(), anchorLine, reference_);
    referenceNote_ = QString::fromStdString(why);
    // Aligned only after a successful load: at the trigger when one is shown, else at the view's
    // first record.
    if (why.empty()) {
        if (overlay_.trigger >= 0)
            reference_.AlignAtTrigger();
        else
            reference_.AlignAtRecord(std::floor(view_.x0));
    }
    ReferenceChanged();
    return referenceNote_;
}

void PlotWindow::AlignReferenceAtTrigger() {
    reference_.AlignAtTrigger();
    ReferenceChanged();
}

void PlotWindow::AlignReferenceAtRecord(double record) {
    reference_.AlignAtRecord(record);
    ReferenceChanged();
}

void PlotWindow::ClearReference() {
    reference_.Clear();
    referenceNote_.clear();
    ReferenceChanged();
}

void PlotWindow::ReferenceChanged() {
    reference_.SetTriggerPoint(overlay_.trigger);
    referenceRow_.Show(reference_, view_.xOrigin);
    ShowNotes();
    canvas_->Invalidate();
    UpdateReadout();
}

void PlotWindow::ConnectReferenceRow() {
    connect(referenceRow_.hold, &QPushButton::clicked, this, [this] { HoldReference(); });
    connect(referenceRow_.clear, &QPushButton::clicked, this, [this] { ClearReference(); });
    connect(referenceRow_.load, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, tr("Load a recorded log as the reference"), {},
                                         tr("Recorded logs (*.Txt *.txt);;All files (*)"));
        if (path.isEmpty()) return;
        const QString error = LoadReference(path);
        if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
    });
    connect(referenceRow_.align, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            AlignReferenceAtTrigger();
        else
            AlignReferenceAtRecord(FieldValue(referenceRow_.record) -
                                   static_cast<double>(view_.xOrigin));
    });
    // On Enter only: editingFinished also comes as the window's widgets are torn down.
    connect(referenceRow_.record, &QLineEdit::returnPressed, this, [this] {
        const std::optional<double> v = FieldNumber(referenceRow_.record, tr("reference record"),
                                                    -std::numeric_limits<double>::max(), false);
        if (v) AlignReferenceAtRecord(*v - static_cast<double>(view_.xOrigin));
        HandBackKeyboard();
    });
}
