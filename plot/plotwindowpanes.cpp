// The plot window's panes beside the lanes: the amplitude pane and the step figures of one lane
// in the read-out panel. Kept apart from the window's own file: they only read the view, the
// cursors and the trigger's capture, and are brought up to date where the read-out is.
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "plot/amplitudepane.h"
#include "plot/plotcanvas.h"
#include "plot/plottrace.h"
#include "plot/plotwindow.h"
#include "plot/qttext.h"
#include "plot/stepreadout.h"

namespace {

// The lanes keep most of the height; the pane takes what a spectrum needs to be read.
constexpr int kLanesStretch = 3;
constexpr int kPaneStretch = 2;
// A followed live view moves 12.5 times a second; its spectrum is taken at most 5 times a second
// (the frames between cost the pane nothing), and its title names the records it was taken of.
constexpr int64_t kFollowedSpectrumMs = 200;

}  // namespace

void PlotWindow::AddPanes(QVBoxLayout* layout) {
    const QStringList names = ToQStringList(writeBack_.LaneKeys());
    amplitudes_ = new AmplitudePane(names, kind_ == Kind::Live, this);
    amplitudes_->hide();
    amplitudes_->OnSettingsChanged([this] { RefreshAmplitudes(); });
    layout->setStretchFactor(canvas_, kLanesStretch);
    layout->addWidget(amplitudes_, kPaneStretch);
    connect(viewRow_.amplitudes, &QPushButton::toggled, this,
            [this](bool on) { ShowAmplitudes(on); });

    stepRow_ = StepToolRow::Build(this, names);
    stepRow_.SetVisible(false);
    layout->addLayout(stepRow_.layout);
    connect(stepRow_.lane, &QComboBox::currentIndexChanged, this, [this] { UpdateReadout(); });
    connect(stepRow_.lane, &QComboBox::activated, this, [this] { HandBackKeyboard(); });
}

void PlotWindow::NamePaneLanes() {
    QStringList names;
    for (int lane = 0; lane < series_.Lanes(); ++lane)
        names << QString::fromStdString(view_.Style(lane).name);
    amplitudes_->NameLanes(names);
    stepRow_.NameLanes(names);
}

void PlotWindow::ShowAmplitudes(bool on) {
    if (viewRow_.amplitudes->isChecked() != on) viewRow_.amplitudes->setChecked(on);
    if (amplitudes_->isHidden() != on) return;
    amplitudes_->setVisible(on);
    PlotTrace(on ? "amplitudes\ton" : "amplitudes\toff");
    RefreshAmplitudes();
}

bool PlotWindow::AmplitudesShown() const {
    return !amplitudes_->isHidden();
}

AmplitudeSources PlotWindow::AmplitudeInputs() const {
    AmplitudeSources s;
    s.x0 = view_.x0;
    s.x1 = view_.x1;
    s.cursors = overlay_.cursors;
    s.cursor[0] = overlay_.cursor[0];
    s.cursor[1] = overlay_.cursor[1];
    if (kind_ != Kind::Live)
        s.noCapture = "a recorded log has no trigger";
    else if (!model_.TriggerOn())
        s.noCapture = "the trigger is off (the trigger row turns it on)";
    else if (overlay_.trigger < 0)
        s.noCapture = "waiting for a triggered window";
    else {
        s.captureFirst = captureFirst_;
        s.captureSpan = captureSpan_;
    }
    return s;
}

void PlotWindow::RefreshAmplitudes() {
    // A hidden pane computes nothing: the plot's frames stay as cheap as without it.
    if (!amplitudes_ || amplitudes_->isHidden()) return;
    if (kind_ == Kind::Live && Following() &&
        amplitudes_->Model().Settings().range == AmplitudeRange::View &&
        amplitudes_->Model().HasSpectrum() && amplitudesClock_.isValid() &&
        !amplitudesClock_.hasExpired(kFollowedSpectrumMs - kFrameMs / 2))
        return;
    const int64_t before = amplitudes_->Model().Transforms();
    amplitudes_->Refresh(series_, view_, AmplitudeInputs());
    // A measurement's check that the pane kept working: every 100th transform, with its length.
    const int64_t after = amplitudes_->Model().Transforms();
    if (after != before) amplitudesClock_.start();
    if (PlotTracing() && after / 100 != before / 100)
        PlotTrace("amplitudes\ttransforms\t" + std::to_string(after) + "\t" +
                  std::to_string(amplitudes_->Model().End() - amplitudes_->Model().First()));
}

std::function<void(QPainter&, const QRect&)> PlotWindow::PanePicture() const {
    if (!AmplitudesShown()) return {};
    return [this](QPainter& p, const QRect& r) { amplitudes_->RenderWithPeaks(p, r); };
}

void PlotWindow::SetStepLane(int lane) {
    stepRow_.lane->setCurrentIndex(lane + 1);
}

QString PlotWindow::StepFiguresText() {
    stepRow_.SetVisible(overlay_.cursors);
    const int lane = stepRow_.Lane();
    if (!overlay_.cursors || lane < 0 || lane >= series_.Lanes()) return {};
    const auto [first, last] = MeasuredSpan(series_, view_, overlay_);
    return QStringLiteral("\n\n") +
           QString::fromStdString(stepCache_.Read(series_, view_, lane, first, last).text);
}
