#include "plot/plotwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/csvexport.h"
#include "plot/plotoverlay.h"
#include "plot/plotsettings.h"
#include "plot/plottrace.h"
#include "plot/recordlanes.h"
#include "plot/stallgauge.h"

namespace {

constexpr double kWheelZoom = 1.25;  // per wheel notch
constexpr double kPanShare = 0.1;    // of the view per arrow key
constexpr double kMinSpan = 8;       // records: the deepest zoom
Clock& RealClock() {
    static SteadyClock clock;
    return clock;
}

// A lane's name in a control: cut to this many pixels, the whole name in its tool tip.
constexpr int kNameWidth = 110;

void SetElidedName(QCheckBox* box, const QString& name) {
    box->setText(box->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
    box->setToolTip(name);
}

// A field's last text that was read and applied, put back when a new one cannot be.
constexpr const char* kGoodText = "goodText";

// As the settings file reads numbers: a point, never the desktop's decimal comma.
std::optional<double> ParseNumber(const QString& text) {
    return ParsePlotNumber(text.toStdString());
}

// A field's applied value (its last good text).
double FieldValue(const QLineEdit* field) {
    return ParseNumber(field->property(kGoodText).toString()).value_or(0);
}

}  // namespace

// Paints the lanes and the hover; wheel and drag go to the window.
class PlotCanvas final : public QWidget {
  public:
    explicit PlotCanvas(PlotWindow& w) : QWidget(&w), w_(w) {
        setMouseTracking(true);
        setMinimumSize(320, 240);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    // The lanes are painted again only when the records or the view changed; a hover or a cursor
    // move only draws over the cached picture.
  public:
    void Invalidate() {
        dirty_ = true;
        update();
    }
    void ClearCache() { cache_.Clear(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (frame_.size() != size()) {
            frame_ = QImage(size(), QImage::Format_RGB32);
            dirty_ = true;
        }
        if (dirty_) {
            // Drawn into a picture of its own: the lanes are then written straight into its pixels.
            QPainter f(&frame_);
            f.setFont(font());
            RenderPlot(f, frame_.rect(), w_.series_, w_.view_,
                       w_.kind_ == PlotWindow::Kind::Live ? &cache_ : nullptr);
            dirty_ = false;
            ++w_.lanePaints_;
        }
        QPainter p(this);
        p.drawImage(0, 0, frame_);
        RenderOverlay(p, rect(), w_.series_, w_.view_, w_.overlay_);
        if (hover_.x() < 0) return;
        const PlotLayout layout(rect(), w_.view_, w_.series_.Lanes());
        if (!layout.plot.contains(hover_)) return;
        const auto [first, last] = w_.RecordsAtColumn(hover_.x() - layout.plot.left());
        if (first >= last) return;
        p.setPen(QColor(0, 0, 0, 120));
        p.drawLine(hover_.x(), layout.plot.top(), hover_.x(), layout.plot.bottom());
        const QString text = HoverText(w_.series_, w_.view_, first, last);
        QRect box = p.fontMetrics().boundingRect(QRect(0, 0, 400, 400), Qt::AlignLeft, text);
        box.adjust(-4, -3, 4, 3);
        box.moveTopLeft(hover_ + QPoint(12, 12));
        if (box.right() > rect().right()) box.moveRight(hover_.x() - 12);
        if (box.bottom() > rect().bottom()) box.moveBottom(rect().bottom());
        p.fillRect(box, QColor(255, 255, 225, 235));
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(box.adjusted(4, 3, -4, -3), Qt::AlignLeft, text);
    }
    void wheelEvent(QWheelEvent* e) override {
        const int notches = e->angleDelta().y() / 120;
        if (notches == 0) return;
        const PlotLayout layout(rect(), w_.view_, w_.series_.Lanes());
        const int x = static_cast<int>(e->position().x());
        w_.Zoom(std::pow(kWheelZoom, notches), layout.RecordAt(w_.view_, x));
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragCursor_ = -1;
        const PlotLayout layout(rect(), w_.view_, w_.series_.Lanes());
        if (w_.overlay_.cursors)
            for (int i = 0; i < 2; ++i) {
                const double col =
                    layout.ColumnOf(w_.view_, std::floor(w_.overlay_.cursor[i]) + 0.5);
                if (std::abs(layout.plot.left() + col - e->position().x()) <= 4) dragCursor_ = i;
            }
        if (dragCursor_ >= 0) {
            w_.overlay_.active = dragCursor_;
            return;
        }
        dragX_ = e->position().x();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        dragX_ = -1;
        dragCursor_ = -1;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        hover_ = e->position().toPoint();
        if (dragCursor_ >= 0 && (e->buttons() & Qt::LeftButton)) {
            const PlotLayout layout(rect(), w_.view_, w_.series_.Lanes());
            w_.SetCursor(dragCursor_, layout.RecordAt(w_.view_, hover_.x()));
        } else if (dragX_ >= 0 && (e->buttons() & Qt::LeftButton)) {
            const PlotLayout layout(rect(), w_.view_, w_.series_.Lanes());
            const double perPixel = (w_.view_.x1 - w_.view_.x0) / std::max(1, layout.plot.width());
            const double dx = e->position().x() - dragX_;
            dragX_ = e->position().x();
            if (dx != 0) w_.Pan(-dx * perPixel);
        }
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_ = QPoint(-1, -1);
        update();
    }

  private:
    PlotWindow& w_;
    QImage frame_;
    QPoint hover_{-1, -1};
    double dragX_ = -1;
    int dragCursor_ = -1;
    bool dirty_ = true;
    ColumnCache cache_;
};

// The trigger's controls: mode (Off, Auto, Normal, Single), lane, edge, level, hysteresis and
// the pre-trigger share of the window; any change applies them at once.
QHBoxLayout* PlotWindow::TriggerBar(const QStringList& names) {
    auto* bar = new QHBoxLayout;
    triggerMode_ = new QComboBox(this);
    triggerMode_->addItems({tr("Trigger off"), tr("Auto"), tr("Normal"), tr("Single")});
    triggerLane_ = new QComboBox(this);
    for (int l = 0; l < series_.Lanes(); ++l)
        triggerLane_->addItem(names.value(l, QString::number(l + 1)));
    triggerEdge_ = new QComboBox(this);
    triggerEdge_->addItems({tr("rising"), tr("falling"), tr("either")});
    triggerLevel_ = new QLineEdit(QStringLiteral("0"), this);
    triggerLevel_->setProperty(kGoodText, triggerLevel_->text());
    triggerLevel_->setToolTip(tr("Trigger level, in the lane's unit"));
    triggerLevel_->setMaximumWidth(90);
    triggerHysteresis_ = new QLineEdit(QStringLiteral("0"), this);
    triggerHysteresis_->setProperty(kGoodText, triggerHysteresis_->text());
    triggerHysteresis_->setToolTip(
        tr("Hysteresis: how far the signal must first lie on the level's other side"));
    triggerHysteresis_->setMaximumWidth(90);
    triggerPre_ = new QSpinBox(this);
    triggerPre_->setRange(0, 100);
    triggerPre_->setValue(50);
    triggerPre_->setSuffix(tr(" % pre"));
    triggerPre_->setToolTip(tr("Share of the window before the trigger point"));
    auto* rearm = new QPushButton(tr("Re-arm"), this);
    rearm->setToolTip(tr("Wait for the next trigger (R)"));
    rearm->setFocusPolicy(Qt::NoFocus);
    const auto apply = [this] {
        ApplyTriggerControls();
        SaveSettings();
    };
    connect(triggerMode_, &QComboBox::currentIndexChanged, this, apply);
    connect(triggerLane_, &QComboBox::currentIndexChanged, this, apply);
    connect(triggerEdge_, &QComboBox::currentIndexChanged, this, apply);
    // A field applies only what it can read; Enter hands the keys back to the plot.
    for (QLineEdit* field : {triggerLevel_, triggerHysteresis_}) {
        connect(field, &QLineEdit::editingFinished, this, [this, field, apply] {
            const bool level = field == triggerLevel_;
            if (FieldNumber(field, level ? tr("trigger level") : tr("hysteresis"),
                            level ? -std::numeric_limits<double>::max() : 0, false))
                apply();
        });
        connect(field, &QLineEdit::returnPressed, this, [this] { HandBackKeyboard(); });
    }
    connect(triggerPre_, &QSpinBox::valueChanged, this, apply);
    connect(rearm, &QPushButton::clicked, this, [this] { RearmTrigger(); });
    for (QWidget* w :
         std::initializer_list<QWidget*>{triggerMode_, triggerLane_, triggerEdge_, triggerLevel_,
                                         triggerHysteresis_, triggerPre_}) {
        w->setFocusPolicy(Qt::ClickFocus);
        bar->addWidget(w);
    }
    bar->addWidget(rearm);
    triggerState_ = new QLabel(this);
    triggerState_->setToolTip(
        tr("Armed: waiting for the trigger; triggered: showing the last "
           "triggered window; stopped: a single capture held until Re-arm"));
    bar->addWidget(triggerState_);
    bar->addStretch(1);
    return bar;
}

// The controls as the operator set them, in the lane's units, into a search on the record's.
void PlotWindow::ApplyTriggerControls() {
    TriggerSettings t;
    t.lane = triggerLane_->currentIndex();
    const LaneStyle style = view_.Style(t.lane);
    t.level = (FieldValue(triggerLevel_) - style.offset) / style.scale;
    t.hysteresis = FieldValue(triggerHysteresis_) / std::abs(style.scale);
    t.edge = static_cast<TriggerEdge>(triggerEdge_->currentIndex());
    if (style.scale < 0 && t.edge != TriggerEdge::Either)
        t.edge = t.edge == TriggerEdge::Rising ? TriggerEdge::Falling : TriggerEdge::Rising;
    t.pre = triggerPre_->value() / 100.0;
    t.mode = static_cast<TriggerMode>(std::max(0, triggerMode_->currentIndex() - 1));
    SetTrigger(triggerMode_->currentIndex() > 0, t);
}

void PlotWindow::UseSettingsFile(const std::string& path, QStringList* problems) {
    settingsPath_.clear();  // nothing is written back while the file's values are applied
    QStringList found;
    const PlotSettings s = ReadPlotSettings(path, laneKeys_, &found);
    if (problems) *problems << found;
    const QString file = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    settingsNotes_.clear();
    for (const QString& p : found) settingsNotes_ << file + QStringLiteral(": ") + p;
    ShowNotes();
    view_.lanes = s.lanes;
    for (int lane = 0; lane < static_cast<int>(laneBoxes_.size()); ++lane) {
        const LaneStyle style = view_.Style(lane);
        view_.hidden[static_cast<std::size_t>(lane)] = style.hidden;
        QCheckBox* box = laneBoxes_[static_cast<std::size_t>(lane)];
        const QSignalBlocker block(box);
        box->setChecked(!style.hidden);
        SetElidedName(box, style.name);
    }
    SetPeriod(s.period);
    if (s.windowSeconds > 0) SetWindowSeconds(s.windowSeconds);
    if (triggerMode_) {
        const QSignalBlocker a(triggerMode_), b(triggerLane_), c(triggerEdge_), d(triggerLevel_),
            e(triggerHysteresis_), f(triggerPre_);
        for (int l = 0; l < triggerLane_->count(); ++l) {
            const QString name = view_.Style(l).name;
            triggerLane_->setItemText(
                l, triggerLane_->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
            triggerLane_->setItemData(l, name, Qt::ToolTipRole);
        }
        triggerMode_->setCurrentIndex(s.triggerOn ? static_cast<int>(s.trigger.mode) + 1 : 0);
        triggerLane_->setCurrentIndex(s.trigger.lane);
        triggerEdge_->setCurrentIndex(static_cast<int>(s.trigger.edge));
        for (auto [field, v] : {std::pair{triggerLevel_, s.trigger.level},
                                std::pair{triggerHysteresis_, s.trigger.hysteresis}}) {
            field->setText(QString::number(v, 'g', 12));
            field->setProperty(kGoodText, field->text());
        }
        triggerPre_->setValue(static_cast<int>(std::lround(s.trigger.pre * 100)));
        ApplyTriggerControls();
    }
    canvas_->Invalidate();
    settingsPath_ = path;
}

void PlotWindow::SaveSettings() {
    if (settingsPath_.empty()) return;
    PlotSettings s;
    s.period = view_.period;
    s.windowSeconds = kind_ == Kind::Live ? windowSeconds_ : 0;
    for (int lane = 0; lane < series_.Lanes(); ++lane) s.lanes.push_back(view_.Style(lane));
    if (triggerMode_) {
        s.triggerOn = triggerMode_->currentIndex() > 0;
        s.trigger.mode = static_cast<TriggerMode>(std::max(0, triggerMode_->currentIndex() - 1));
        s.trigger.lane = triggerLane_->currentIndex();
        s.trigger.edge = static_cast<TriggerEdge>(triggerEdge_->currentIndex());
        s.trigger.level = FieldValue(triggerLevel_);
        s.trigger.hysteresis = FieldValue(triggerHysteresis_);
        s.trigger.pre = triggerPre_->value() / 100.0;
    } else {
        // scanview has no trigger: what the file says stays.
        const PlotSettings old = ReadPlotSettings(settingsPath_, laneKeys_);
        s.triggerOn = old.triggerOn;
        s.trigger = old.trigger;
    }
    const QString error = WritePlotSettings(settingsPath_, s, laneKeys_);
    saveNote_ = error.isEmpty() ? QString() : tr("Plot settings not saved: %1").arg(error);
    ShowNotes();
}

std::optional<double> PlotWindow::FieldNumber(QLineEdit* field, const QString& what, double min,
                                              bool emptyIsZero) {
    const QString text = field->text().trimmed();
    const std::optional<double> v = text.isEmpty() && emptyIsZero ? 0.0 : ParseNumber(text);
    const QString good = field->property(kGoodText).toString();
    if (v && *v >= min) {
        field->setProperty(kGoodText, text);
        fieldNote_.clear();
        ShowNotes();
        return v;
    }
    fieldNote_ = !v ? tr("\"%1\" is not a number; the %2 stays %3.")
                          .arg(text, what, good.isEmpty() ? QStringLiteral("0") : good)
                    : tr("The %1 cannot be below %2; it stays %3.")
                          .arg(what)
                          .arg(min)
                          .arg(good.isEmpty() ? QStringLiteral("0") : good);
    const QSignalBlocker block(field);
    field->setText(good);
    ShowNotes();
    return std::nullopt;
}

void PlotWindow::HandBackKeyboard() {
    setFocus(Qt::OtherFocusReason);
}

QString PlotWindow::Notes() const {
    return notes_->isHidden() ? QString() : notes_->text();
}

void PlotWindow::ShowNotes() {
    QStringList lines;
    if (!fieldNote_.isEmpty()) lines << fieldNote_;
    if (!saveNote_.isEmpty()) lines << saveNote_;
    // The settings file's problems: the first few here, all of them in the tool tip.
    constexpr int kShown = 3;
    for (int i = 0; i < settingsNotes_.size() && i < kShown; ++i) lines << settingsNotes_[i];
    if (settingsNotes_.size() > kShown)
        lines << tr("... and %1 more lines of the plot settings not used (see the tool tip)")
                     .arg(settingsNotes_.size() - kShown);
    notes_->setText(lines.join(QLatin1Char('\n')));
    notes_->setToolTip(settingsNotes_.join(QLatin1Char('\n')));
    notes_->setVisible(!lines.isEmpty());
}

PlotWindow::PlotWindow(const ScanSeries& series, const QStringList& names, Kind kind,
                       QWidget* parent)
    : QWidget(parent), series_(series), kind_(kind), clock_(&RealClock()) {
    view_.names = names;
    for (const QString& name : names) {
        bool integer = false;
        for (const PlotLane& lane : kPlotLaneTable)
            integer |= lane.isInt && name == QLatin1String(lane.name);
        view_.integer.push_back(integer);
    }
    for (int lane = 0; lane < series.Lanes(); ++lane)
        laneKeys_ << names.value(lane, QString::number(lane + 1));
    view_.hidden.assign(static_cast<std::size_t>(series.Lanes()), false);
    setFocusPolicy(Qt::StrongFocus);
    resize(1000, 720);  // within a 1,024 x 768 screen
    StartStallGauge();

    auto* bar = new QHBoxLayout;
    if (kind_ == Kind::Live) {
        follow_ = new QPushButton(tr("Follow"), this);
        follow_->setToolTip(tr("Show the last seconds as they come in (F or End)"));
        pause_ = new QPushButton(tr("Pause"), this);
        pause_->setToolTip(tr("Hold the view to zoom and pan over the scan so far (Space)"));
        follow_->setCheckable(true);
        pause_->setCheckable(true);
        connect(follow_, &QPushButton::clicked, this, [this] { SetFollowing(true); });
        connect(pause_, &QPushButton::clicked, this, [this] { SetFollowing(!following_); });
        seconds_ = new QDoubleSpinBox(this);
        seconds_->setRange(0.1, 3600);
        seconds_->setDecimals(1);
        seconds_->setSuffix(tr(" s"));
        seconds_->setValue(windowSeconds_);
        seconds_->setToolTip(tr("Length of the followed window"));
        connect(seconds_, &QDoubleSpinBox::valueChanged, this, [this](double s) {
            SetWindowSeconds(s);
            SaveSettings();
        });
        bar->addWidget(follow_);
        bar->addWidget(pause_);
        bar->addWidget(seconds_);
    }
    auto* all = new QPushButton(tr("All"), this);
    all->setToolTip(tr("The whole series (Home)"));
    connect(all, &QPushButton::clicked, this, [this] { ShowAll(); });
    bar->addWidget(all);
    // The lanes on a row of their own: nine names and the tools would not fit 1,024 pixels.
    auto* laneBar = new QHBoxLayout;
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        auto* box = new QCheckBox(this);
        SetElidedName(box, names.value(lane, QString::number(lane + 1)));
        box->setChecked(true);
        box->setFocusPolicy(Qt::NoFocus);
        connect(box, &QCheckBox::toggled, this, [this, lane](bool on) {
            view_.hidden[static_cast<std::size_t>(lane)] = !on;
            if (lane < static_cast<int>(view_.lanes.size()))
                view_.lanes[static_cast<std::size_t>(lane)].hidden = !on;
            canvas_->Invalidate();
            SaveSettings();
        });
        laneBoxes_.push_back(box);
        laneBar->addWidget(box);
    }
    laneBar->addStretch(1);
    // At the lanes' row's end, where there is room: its text grows with the scan, the window's
    // width must not.
    status_ = new QLabel(this);
    status_->setFixedWidth(status_->fontMetrics().horizontalAdvance(
        QStringLiteral("100000000 records, 200000 per second")));
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    laneBar->addWidget(status_);
    auto* cursors = new QPushButton(tr("Cursors"), this);
    cursors->setToolTip(
        tr("Two cursors (C); drag them, or move the active one with , and . "
           "(Shift: ten columns), Tab switches"));
    cursors->setCheckable(true);
    connect(cursors, &QPushButton::toggled, this, [this](bool on) { ShowCursors(on); });
    cursors_ = cursors;
    auto* measures = new QPushButton(tr("Measure"), this);
    measures->setToolTip(tr("Measurements of each lane over the view or between the cursors (M)"));
    measures->setCheckable(true);
    connect(measures, &QPushButton::toggled, this, [this](bool on) { ShowMeasures(on); });
    measures_ = measures;
    bar->addWidget(cursors);
    bar->addWidget(measures);
    period_ = new QLineEdit(this);
    period_->setPlaceholderText(tr("s per record"));
    period_->setToolTip(tr("The sample period in seconds per record: x in time once set"));
    period_->setMaximumWidth(120);
    connect(period_, &QLineEdit::editingFinished, this, [this] {
        // Empty or 0: x in record numbers again.
        const std::optional<double> v = FieldNumber(period_, tr("period"), 0, true);
        if (!v) return;
        SetPeriod(*v);
        SaveSettings();
    });
    connect(period_, &QLineEdit::returnPressed, this, [this] { HandBackKeyboard(); });
    bar->addWidget(period_);
    bar->addStretch(1);
    auto* png = new QPushButton(tr("PNG..."), this);
    auto* csv = new QPushButton(tr("CSV..."), this);
    connect(png, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save view as PNG"), {},
                                                          tr("PNG pictures (*.png)"));
        if (path.isEmpty()) return;
        const QString error = ExportPng(path);
        if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
    });
    connect(csv, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save visible records as CSV"),
                                                          {}, tr("CSV files (*.csv)"));
        if (path.isEmpty()) return;
        const QString error = ExportCsv(path);
        if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
    });
    bar->addWidget(png);
    bar->addWidget(csv);
    for (QPushButton* b : findChildren<QPushButton*>()) b->setFocusPolicy(Qt::NoFocus);
    if (seconds_) seconds_->setFocusPolicy(Qt::ClickFocus);
    period_->setFocusPolicy(Qt::ClickFocus);

    canvas_ = new PlotCanvas(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addLayout(laneBar);
    if (kind_ == Kind::Live) layout->addLayout(TriggerBar(names));
    notes_ = new QLabel(this);
    notes_->setWordWrap(true);
    notes_->setStyleSheet(QStringLiteral("color: #b00000"));
    notes_->hide();
    layout->addWidget(notes_);
    layout->addWidget(canvas_, 1);
    readout_ = new QLabel(this);
    readout_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setFocusPolicy(Qt::NoFocus);
    readout_->hide();
    layout->addWidget(readout_);

    if (kind_ == Kind::Live) {
        following_ = true;
        timer_ = new QTimer(this);
        timer_->setInterval(kFrameMs);
        connect(timer_, &QTimer::timeout, this, &PlotWindow::Frame);
    } else {
        view_.x0 = 0;
        view_.x1 = std::max<double>(1, static_cast<double>(series.Count()));
    }
    UpdateStatus();
}

void PlotWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_ && !timer_->isActive()) {
        timer_->start();
        Frame();
    }
    PlotTrace(following_ ? "mode\tfollow" : "mode\tpaused");
}

void PlotWindow::Frame() {
    if (!isVisible()) {
        timer_->stop();  // no drawing while closed; showEvent starts it again
        return;
    }
    if (beforeFrame_) beforeFrame_();
    const int64_t count = series_.Count();
    // The rate over the last two seconds or so, so the followed window's length follows a
    // change of the board's rate within a few frames.
    if (count > 0 && !rateClock_.isValid()) {
        rateClock_.start();
        rateSamples_.clear();
    }
    if (rateClock_.isValid()) {
        const int64_t now = rateClock_.elapsed();
        rateSamples_.emplace_back(now, count);
        while (rateSamples_.size() > 2 && now - rateSamples_[1].first >= kRateWindowMs)
            rateSamples_.pop_front();
        const auto& [then, thenCount] = rateSamples_.front();
        if (now - then >= kRateWindowMs / 4)
            rate_ =
                static_cast<double>(count - thenCount) * 1000.0 / static_cast<double>(now - then);
    }
    if (count == drawnCount_) {
        UpdateStatus();  // catches up with the last records once its interval has passed
        return;
    }
    if (following_ && kind_ == Kind::Live && followClock_.isValid() &&
        !followClock_.hasExpired(kFollowFrameMs - kFrameMs / 2)) {
        UpdateStatus();
        return;  // the next frame takes these records too
    }
    if (following_) followClock_.start();
    const int64_t before = drawnCount_;
    drawnCount_ = count;
    if (following_) {
        // Before the rate is known the whole scan so far is in view.
        const double span = rate_ > 0 ? std::max(kMinSpan, windowSeconds_ * rate_)
                                      : std::max<double>(kMinSpan, static_cast<double>(count));
        if (triggerOn_ && TriggeredView(std::llround(span))) return;
        FollowView(span);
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
    return ColumnRecords(series_, view_, columns, column);
}

// The last `span` records, moving by whole pixel columns: the columns already drawn keep their
// records, so the canvas computes only the new ones. The span is kept while the rate's estimate
// stays within a few percent of it, for the same reason.
void PlotWindow::FollowView(double span) {
    if (followSpan_ > 0 && std::abs(span - followSpan_) <= 0.03 * followSpan_) span = followSpan_;
    followSpan_ = span;
    const auto count = static_cast<double>(series_.Count());
    const PlotLayout layout(canvas_->rect(), view_, series_.Lanes());
    const double w = span / std::max(1, layout.plot.width());
    double x1 = count;
    if (w >= 1) x1 = std::ceil(count / w) * w;  // the newest record in the last column
    const double x0 = std::max(0.0, x1 - span);
    followOvershoot_ = std::max(0.0, x0 + span - count);
    if (followOvershoot_ >= std::max(1.0, w)) followOvershoot_ = 0;  // a scan shorter than the view
    SetView(x0, x0 + span);
}

// Searches the records that arrived and shows the last complete triggered window; false where the
// plain follow view applies instead (Auto with nothing triggered within its timeout).
bool PlotWindow::TriggeredView(int64_t span) {
    trigger_.Search(series_, span);
    const int64_t t = trigger_.Shown();
    const TriggerMode mode = trigger_.Settings().mode;
    const double timeout = (rate_ > 0 ? rate_ : 20000.0) * kAutoTimeoutSeconds;
    const bool show = t >= 0 && (mode != TriggerMode::Auto ||
                                 static_cast<double>(trigger_.SinceTrigger()) < timeout);
    freeRunning_ = mode == TriggerMode::Auto && !show;
    ShowTriggerState();
    if (!show) {
        overlay_.trigger = -1;
        if (mode == TriggerMode::Auto) return false;
        UpdateStatus();  // Normal and Single wait, showing what they showed
        return true;
    }
    if (overlay_.trigger != static_cast<double>(t) ||
        view_.x1 - view_.x0 != static_cast<double>(span)) {
        overlay_.trigger = static_cast<double>(t);
        const auto x0 = static_cast<double>(trigger_.WindowStart(t, span));
        if (PlotTracing())
            PlotTrace("trigger\t" + std::to_string(t) + "\t" +
                      std::to_string(static_cast<int64_t>(x0)) + "\t" +
                      std::to_string(static_cast<int64_t>(x0) + span));
        SetView(x0, x0 + static_cast<double>(span));
    } else {
        UpdateStatus();
    }
    return true;
}

void PlotWindow::SetTrigger(bool on, const TriggerSettings& settings) {
    triggerOn_ = on && kind_ == Kind::Live;
    trigger_.Configure(settings, series_.Count());
    overlay_.trigger = -1;
    drawnCount_ = -1;
    view_.levelLane = triggerOn_ ? settings.lane : -1;
    view_.level = view_.Style(settings.lane).Shown(settings.level);
    canvas_->Invalidate();
    if (triggerOn_) SetFollowing(true);
    if (following_) Frame();
    ShowTriggerState();
}

QString PlotWindow::TriggerStateText() const {
    return triggerState_ ? triggerState_->text() : QString();
}

void PlotWindow::ShowTriggerState() {
    if (!triggerState_) return;
    QString text;
    if (triggerOn_ && freeRunning_) {
        text = tr("free-running (Auto)");
    } else if (triggerOn_) {
        switch (trigger_.State()) {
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
    if (triggerState_->text() != text) triggerState_->setText(text);
}

void PlotWindow::RearmTrigger() {
    // What already arrived happened before the operator asked: it is taken in first.
    if (beforeFrame_) beforeFrame_();
    trigger_.Rearm(series_.Count());
    overlay_.trigger = -1;
    drawnCount_ = -1;
    if (following_) Frame();
    ShowTriggerState();
}

void PlotWindow::ForgetScan() {
    rateClock_.invalidate();
    rate_ = 0;
    drawnCount_ = -1;
    trigger_.Reset();
    overlay_.trigger = -1;
    canvas_->ClearCache();
    followSpan_ = 0;
}

void PlotWindow::NewScan(int64_t origin) {
    ForgetScan();
    SetXAxis(view_.xName, origin);
}

void PlotWindow::SetXAxis(const QString& name, int64_t origin) {
    view_.xName = name;
    view_.xOrigin = origin;
    canvas_->Invalidate();
}

void PlotWindow::DetailChanged(const QString& binsNote) {
    view_.binsNote = binsNote;
    canvas_->Invalidate();
}

void PlotWindow::SetView(double x0, double x1) {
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
    const auto b = static_cast<int64_t>(std::ceil(view_.x1 - (following_ ? followOvershoot_ : 0)));
    if (a == tracedX0_ && b == tracedX1_) return;
    tracedX0_ = a;
    tracedX1_ = b;
    // The store's resident size too: a soak tells its bounded growth from a leak by it.
    PlotTrace("view\t" + std::to_string(a) + "\t" + std::to_string(b) + "\t" +
              std::to_string(series_.Count()) + "\t" + std::to_string(series_.UsedBytes()));
}

void PlotWindow::UpdateStatus() {
    if (follow_) {
        follow_->setChecked(following_);
        pause_->setChecked(!following_);
    }
    // A few times a second is enough to read; every frame would lay out the tool bar again.
    if (statusClock_.isValid() && statusClock_.elapsed() < kStatusMs && !status_->text().isEmpty())
        return;
    statusClock_.start();
    QString text = QString::number(series_.Count()) + tr(" records");
    if (rate_ > 0) text += tr(", %1 per second").arg(std::lround(rate_));
    status_->setText(text);
}

void PlotWindow::SetClock(Clock& clock) {
    clock_ = &clock;
    // What was started on the other clock means nothing on this one.
    rateClock_.invalidate();
    statusClock_.invalidate();
    followClock_.invalidate();
}

void PlotWindow::RefreshStatus() {
    statusClock_.invalidate();
    UpdateStatus();
}

QString PlotWindow::StatusText() const {
    return status_->text();
}

void PlotWindow::SetFollowing(bool follow) {
    if (kind_ != Kind::Live || follow == following_) return;
    following_ = follow;
    PlotTrace(following_ ? "mode\tfollow" : "mode\tpaused");
    drawnCount_ = -1;
    if (following_) Frame();
    UpdateStatus();
}

void PlotWindow::SetWindowSeconds(double seconds) {
    if (!(seconds > 0)) return;
    windowSeconds_ = seconds;
    if (seconds_ && seconds_->value() != seconds) seconds_->setValue(seconds);
    drawnCount_ = -1;
    if (following_) Frame();
}

void PlotWindow::Zoom(double factor, double around) {
    if (!(factor > 0)) return;
    SetFollowing(false);
    const double total = std::max<double>(kMinSpan, static_cast<double>(series_.Count()));
    double span = std::clamp((view_.x1 - view_.x0) / factor, kMinSpan, total);
    const double share = (around - view_.x0) / std::max(1e-9, view_.x1 - view_.x0);
    double x0 = around - share * span;
    x0 = std::clamp(x0, 0.0, std::max(0.0, total - span));
    SetView(x0, x0 + span);
}

void PlotWindow::Pan(double records) {
    SetFollowing(false);
    const double span = view_.x1 - view_.x0;
    const double total = std::max<double>(span, static_cast<double>(series_.Count()));
    const double x0 = std::clamp(view_.x0 + records, 0.0, total - span);
    SetView(x0, x0 + span);
}

void PlotWindow::ShowAll() {
    SetFollowing(false);
    SetView(0, std::max<double>(kMinSpan, static_cast<double>(series_.Count())));
}

void PlotWindow::keyPressEvent(QKeyEvent* e) {
    const double span = view_.x1 - view_.x0;
    const double mid = (view_.x0 + view_.x1) / 2;
    switch (e->key()) {
        case Qt::Key_F:
        case Qt::Key_End:
            SetFollowing(true);
            break;
        case Qt::Key_Space:
        case Qt::Key_P:
            SetFollowing(!following_);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            Zoom(2, mid);
            break;
        case Qt::Key_Minus:
            Zoom(0.5, mid);
            break;
        case Qt::Key_Left:
            Pan(-span * kPanShare);
            break;
        case Qt::Key_Right:
            Pan(span * kPanShare);
            break;
        case Qt::Key_Home:
            ShowAll();
            break;
        case Qt::Key_C:
            ShowCursors(!overlay_.cursors);
            break;
        case Qt::Key_R:
            RearmTrigger();
            break;
        case Qt::Key_M:
            ShowMeasures(!overlay_.measures);
            break;
        case Qt::Key_Tab:
            overlay_.active = 1 - overlay_.active;
            canvas_->update();
            break;
        case Qt::Key_Comma:
        case Qt::Key_Period:
        case Qt::Key_Less:
        case Qt::Key_Greater: {
            if (!overlay_.cursors) ShowCursors(true);
            const PlotLayout layout(canvas_->rect(), view_, series_.Lanes());
            const double perColumn = span / std::max(1, layout.plot.width());
            const double step = std::max(1.0, perColumn) *
                                ((e->modifiers() & Qt::ShiftModifier) ? 10 : 1) *
                                (e->key() == Qt::Key_Comma || e->key() == Qt::Key_Less ? -1 : 1);
            SetCursor(overlay_.active, overlay_.cursor[overlay_.active] + step);
            break;
        }
        default:
            QWidget::keyPressEvent(e);
            return;
    }
    e->accept();
}

void PlotWindow::ShowCursors(bool on) {
    if (on && !overlay_.cursors) {
        const double span = view_.x1 - view_.x0;
        overlay_.cursor[0] = view_.x0 + span / 3;
        overlay_.cursor[1] = view_.x0 + span * 2 / 3;
    }
    overlay_.cursors = on;
    if (cursors_->isChecked() != on) cursors_->setChecked(on);
    canvas_->update();
    UpdateReadout();
}

void PlotWindow::ShowMeasures(bool on) {
    overlay_.measures = on;
    if (measures_->isChecked() != on) measures_->setChecked(on);
    canvas_->update();
    UpdateReadout();
}

void PlotWindow::SetCursor(int which, double record) {
    const double last = std::max(0.0, static_cast<double>(series_.Count()) - 0.5);
    overlay_.cursor[which & 1] = std::clamp(record, 0.0, last);
    canvas_->update();  // the lanes stay as they are
    UpdateReadout();
}

QString PlotWindow::Readout() const {
    return readout_->isHidden() ? QString() : readout_->text();
}

void PlotWindow::UpdateReadout() {
    if (!readout_) return;
    const QString text =
        overlay_.cursors || overlay_.measures ? ReadoutText(series_, view_, overlay_) : QString();
    if (readout_->text() != text) readout_->setText(text);
    readout_->setVisible(!text.isEmpty());
}

void PlotWindow::SetPeriod(double secondsPerRecord) {
    view_.period = secondsPerRecord > 0 ? secondsPerRecord : 0;
    const QString text = view_.period > 0 ? QString::number(view_.period, 'g', 12) : QString();
    if (period_->text() != text) period_->setText(text);
    period_->setProperty(kGoodText, text);
    canvas_->Invalidate();
    UpdateReadout();
}

QString PlotWindow::ExportPng(const QString& path) const {
    // The lanes as the canvas shows them, the read-out panel's text below them.
    const QString readout = Readout();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QRect text = readout.isEmpty() ? QRect()
                                         : QFontMetrics(fixed).boundingRect(QRect(0, 0, 4000, 4000),
                                                                            Qt::AlignLeft, readout);
    const QRect lanes(QPoint(0, 0), canvas_->size());
    QImage image(std::max(lanes.width(), text.width() + 16),
                 lanes.height() + (readout.isEmpty() ? 0 : text.height() + 12),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(canvas_->font());
    RenderPlot(p, lanes, series_, view_);
    RenderOverlay(p, lanes, series_, view_, overlay_);
    if (!readout.isEmpty()) {
        p.setFont(fixed);
        p.setPen(Qt::black);
        p.drawText(QRect(8, lanes.bottom() + 7, text.width(), text.height()), Qt::AlignLeft,
                   readout);
    }
    p.end();
    if (!image.save(path, "PNG")) return tr("The picture could not be written to %1.").arg(path);
    return {};
}

QString PlotWindow::ExportCsv(const QString& path) const {
    // The shown lanes, as shown: their names and units, their values scaled.
    std::vector<CsvColumn> columns;
    for (int lane = 0; lane < series_.Lanes(); ++lane) {
        if (!view_.Shown(lane)) continue;
        const LaneStyle style = view_.Style(lane);
        QString header = style.name;
        if (!style.unit.isEmpty()) header += QStringLiteral(" [") + style.unit + QLatin1Char(']');
        columns.push_back({lane, header.toStdString(), style.scale, style.offset});
    }
    const CsvResult r = WriteCsvColumns(path.toStdString(), series_, columns,
                                        static_cast<int64_t>(std::floor(view_.x0)),
                                        static_cast<int64_t>(std::ceil(view_.x1)),
                                        view_.xName.toStdString(), view_.xOrigin, view_.period);
    if (!r.error.empty())
        return tr("The CSV file is incomplete: %1").arg(QString::fromStdString(r.error));
    if (r.notHeld > 0)
        return tr("%1 records written; the %2 before them are no longer held in full detail.")
            .arg(r.written)
            .arg(r.notHeld);
    return {};
}
