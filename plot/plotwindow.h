// The plot window: a series drawn in lanes, with a toolbar (follow, pause, window length, lanes,
// export) and a canvas that zooms with the wheel or + and -, pans by dragging or with the
// arrow keys and shows all values under the cursor. A live window redraws on its own timer at
// no more than 25 frames a second; it only reads the series the scan's hand-over fills.
#pragma once

#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/plotoverlay.h"
#include "plot/plotrender.h"
#include "plot/plottoolrows.h"
#include "plot/plotviewmodel.h"
#include "plot/referencerow.h"
#include "plot/referencetrace.h"
#include "plot/scanseries.h"
#include "plot/settingswriteback.h"
#include "plot/stepcontrols.h"
#include "plot/stepreadout.h"
#include "plot/stopwatch.h"
#include "plot/trigger.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class PlotCanvas;
class AmplitudePane;
class QVBoxLayout;
struct AmplitudeSources;

class PlotWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kFrameMs = 40;  // 25 frames per second at most
    // A followed live scan moves on at most this often: smooth to the eye at a few pixel
    // columns a step, and half the drawing of every frame.
    static constexpr int kFollowFrameMs = 80;

    enum class Kind {
        Live,  // a scan coming in: follow mode, pause, a window of the last seconds
        File,  // a finished series: the whole of it, zoomable
    };

    // A new scan that replaces the series' records is told by NewScan.
    PlotWindow(const ScanSeries& series, const QStringList& names, Kind kind,
               QWidget* parent = nullptr);

    bool Following() const { return model_.Following(); }
    void SetFollowing(bool follow);
    void SetWindowSeconds(double seconds);
    // Zooms by `factor` (above 1: in) keeping `aroundRecord` where it is; leaves follow mode.
    void Zoom(double factor, double aroundRecord);
    void Pan(double records);  // leaves follow mode
    void ShowAll();            // the whole series; leaves follow mode
    // Runs at the start of every frame, before the series is read (a live feed drains here).
    void SetBeforeFrame(std::function<void()> f) { beforeFrame_ = std::move(f); }
    // The axis' name and what is added to record numbers on it (1 for line numbers).
    void SetXAxis(const QString& name, int64_t origin);
    // The series' held records changed outside a frame's new records (older ones placed), and
    // what the label of records held as bins adds.
    void DetailChanged(const QString& binsNote);
    // A new scan replaced the series' records; its first is numbered `origin` on the axis. The
    // rate, the trigger and the drawn lanes start afresh.
    void NewScan(int64_t origin);
    const PlotView& View() const { return view_; }
    // The records drawn in a pixel column of the canvas' plot area (0: its first), as the hover
    // names them.
    std::pair<int64_t, int64_t> RecordsAtColumn(int column) const;
    // The time the rate, the follow steps and the status line go by (the real clock unless set);
    // it must outlive the window.
    void SetClock(Clock& clock);
    // One frame now, as the window's timer runs it.
    void RunFrame() { Frame(); }
    // Records per second over the last two seconds of this scan; 0 while unknown.
    double Rate() const { return model_.Rate(); }
    // The status line ("N records, R per second") follows a few times a second; this brings it
    // up to date now (a load that has just ended).
    void RefreshStatus();
    QString StatusText() const;

    // Cursors and measurements, drawn over the lanes without repainting them.
    void ShowCursors(bool on);
    void ShowMeasures(bool on);
    void SetCursor(int which, double record);
    const PlotOverlay& Overlay() const { return overlay_; }
    // The cursor the keyboard moves (0 or 1).
    void SetActiveCursor(int which);
    const ScanSeries& Series() const { return series_; }
    // The pixel columns the canvas' plot area has now.
    int PlotColumns() const;
    // The read-out panel's text (cursors, measurements); empty while it is hidden.
    QString Readout() const;
    // The line above the lanes that names what the settings file or a field could not take;
    // empty when all was taken.
    QString Notes() const;
    // Seconds per record; 0: unknown (x in record numbers).
    void SetPeriod(double secondsPerRecord);
    // How often the lanes were painted: a cursor or hover move must not add to it.
    int64_t LanePaints() const;

    // The trigger (live only): while on and following, the view is the last complete triggered
    // window (Auto free-runs after kAutoTimeoutSeconds without one).
    void SetTrigger(bool on, const TriggerSettings& settings);
    void RearmTrigger();
    const TriggerSearch& Trigger() const { return model_.Trigger(); }
    // What the trigger row says of the search: armed, triggered, stopped; empty while off.
    QString TriggerStateText() const;

    // Reads the plot settings file (lanes, period, trigger) and keeps it: what the operator
    // changes here (hidden lanes, period, trigger) is written back. Lines it cannot use are
    // shown above the lanes and added to `problems`.
    void UseSettingsFile(const std::string& path, QStringList* problems = nullptr);

    // Lanes from `first` on are derived lanes: their units where the settings file gives none,
    // and the definitions that could not become lanes, named above the lanes. Before
    // UseSettingsFile.
    void SetDerivedLanes(int first, const std::vector<std::string>& units,
                         const QStringList& problems);

    // The reference trace: what the view shows held (aligned at the trigger point when one is
    // shown, else where it was taken), or a recorded log loaded (its line `anchorLine`, 0-based,
    // at the trigger point or at the view's first record). Load's result: empty, or why not
    // (also shown above the lanes).
    void HoldReference();
    QString LoadReference(const QString& path, int64_t anchorLine = 0);
    void AlignReferenceAtTrigger();
    void AlignReferenceAtRecord(double record);
    void ClearReference();
    const ReferenceTrace& Reference() const { return reference_; }

    // The amplitude pane below the lanes (A, or *Amplitudes*): one lane's amplitude spectrum over
    // the view, between the cursors or after each trigger; it follows the scan while shown.
    void ShowAmplitudes(bool on);
    bool AmplitudesShown() const;
    AmplitudePane& Amplitudes() { return *amplitudes_; }
    // The lane whose step figures the read-out gives between the cursors; -1: none.
    void SetStepLane(int lane);

    // Empty on success, else a message for the operator.
    QString ExportPng(const QString& path) const;
    QString ExportCsv(const QString& path) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Frame();
    void SetView(double x0, double x1);
    void UpdateStatus();
    void TraceView();
    bool TriggeredView(int64_t span);
    void SetRange(ViewRange range) { SetView(range.x0, range.x1); }
    void ConnectRows();
    void ConnectTriggerRow();
    void ApplyTriggerControls();
    void SaveSettings();
    void ForgetScan();
    // A number typed into a field, read as the settings file reads it (no locale); none after
    // the field was put back to its last good text and the refusal shown.
    std::optional<double> FieldNumber(QLineEdit* field, const QString& what, double min,
                                      bool emptyIsZero);
    void HandBackKeyboard();
    void ShowNotes();
    void ApplyDerivedUnits();
    void ConnectReferenceRow();
    void ReferenceChanged();
    void ShowTriggerState();
    void UpdateReadout();
    // The amplitude pane and the step figures (plotwindowpanes.cpp).
    void AddPanes(QVBoxLayout* layout);
    void NamePaneLanes();
    void RefreshAmplitudes();
    AmplitudeSources AmplitudeInputs() const;
    QString StepFiguresText();
    // Draws the amplitude pane into an export; empty while it is hidden.
    std::function<void(QPainter&, const QRect&)> PanePicture() const;

    const ScanSeries& series_;
    const Kind kind_;
    PlotView view_;
    PlotViewModel model_;
    PlotOverlay overlay_;
    Clock* clock_;
    SettingsWriteBack writeBack_;
    Stopwatch rateClock_{clock_};  // the rate's samples' time, started with the window
    Stopwatch statusClock_{clock_};
    Stopwatch followClock_{clock_};  // since the followed view last moved
    static constexpr qint64 kStatusMs = 250;
    int64_t drawnCount_ = -1;
    int64_t tracedX0_ = -1, tracedX1_ = -1, tracedCount_ = -1;

    PlotCanvas* canvas_ = nullptr;
    ViewToolRow viewRow_;
    LaneToolRow laneRow_;
    std::optional<TriggerToolRow> triggerRow_;  // live only
    QTimer* timer_ = nullptr;
    QLabel* readout_ = nullptr;  // the cursors' and measurements' panel below the lanes
    QLabel* notes_ = nullptr;    // what the settings file or a field could not take
    QStringList settingsNotes_;
    QStringList mathNotes_;
    ReferenceTrace reference_;
    ReferenceToolRow referenceRow_;
    QString referenceNote_;  // derived lanes left out: always shown in full
    int derivedFirst_ = -1;
    std::vector<std::string> derivedUnits_;
    QString fieldNote_;
    QString saveNote_;
    std::function<void()> beforeFrame_;
    AmplitudePane* amplitudes_ = nullptr;
    StepToolRow stepRow_;
    StepReadoutCache stepCache_;
    // The trigger's last captured window, while overlay_.trigger marks it.
    int64_t captureFirst_ = 0, captureSpan_ = 0;
    Stopwatch amplitudesClock_{clock_};  // since the followed view's spectrum was last taken
};
