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
#include "plot/scanseries.h"
#include "plot/stopwatch.h"
#include "plot/trigger.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QHBoxLayout;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class PlotCanvas;

class PlotWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kFrameMs = 40;  // 25 frames per second at most
    // A followed live scan moves on at most this often: smooth to the eye at a few pixel
    // columns a step, and half the drawing of every frame.
    static constexpr int kFollowFrameMs = 80;
    static constexpr double kDefaultWindowSeconds = 10.0;
    static constexpr qint64 kRateWindowMs = 2000;
    static constexpr double kAutoTimeoutSeconds = 1.0;

    enum class Kind {
        Live,  // a scan coming in: follow mode, pause, a window of the last seconds
        File,  // a finished series: the whole of it, zoomable
    };

    // A new scan that replaces the series' records is told by NewScan.
    PlotWindow(const ScanSeries& series, const QStringList& names, Kind kind,
               QWidget* parent = nullptr);

    bool Following() const { return following_; }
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
    double Rate() const { return rate_; }
    // The status line ("N records, R per second") follows a few times a second; this brings it
    // up to date now (a load that has just ended).
    void RefreshStatus();
    QString StatusText() const;

    // Cursors and measurements, drawn over the lanes without repainting them.
    void ShowCursors(bool on);
    void ShowMeasures(bool on);
    void SetCursor(int which, double record);
    const PlotOverlay& Overlay() const { return overlay_; }
    // The read-out panel's text (cursors, measurements); empty while it is hidden.
    QString Readout() const;
    // The line above the lanes that names what the settings file or a field could not take;
    // empty when all was taken.
    QString Notes() const;
    // Seconds per record; 0: unknown (x in record numbers).
    void SetPeriod(double secondsPerRecord);
    // How often the lanes were painted: a cursor or hover move must not add to it.
    int64_t LanePaints() const { return lanePaints_; }

    // The trigger (live only): while on and following, the view is the last complete triggered
    // window (Auto free-runs after kAutoTimeoutSeconds without one).
    void SetTrigger(bool on, const TriggerSettings& settings);
    void RearmTrigger();
    const TriggerSearch& Trigger() const { return trigger_; }
    // What the trigger row says of the search: armed, triggered, stopped; empty while off.
    QString TriggerStateText() const;

    // Reads the plot settings file (lanes, period, trigger) and keeps it: what the operator
    // changes here (hidden lanes, period, trigger) is written back. Lines it cannot use are
    // shown above the lanes and added to `problems`.
    void UseSettingsFile(const std::string& path, QStringList* problems = nullptr);

    // Empty on success, else a message for the operator.
    QString ExportPng(const QString& path) const;
    QString ExportCsv(const QString& path) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    friend class PlotCanvas;
    void Frame();
    void SetView(double x0, double x1);
    void UpdateStatus();
    void TraceView();
    bool TriggeredView(int64_t span);
    void FollowView(double span);
    QHBoxLayout* TriggerBar(const QStringList& names);
    void ApplyTriggerControls();
    void SaveSettings();
    void ForgetScan();
    // A number typed into a field, read as the settings file reads it (no locale); none after
    // the field was put back to its last good text and the refusal shown.
    std::optional<double> FieldNumber(QLineEdit* field, const QString& what, double min,
                                      bool emptyIsZero);
    void HandBackKeyboard();
    void ShowNotes();
    void ShowTriggerState();
    void UpdateReadout();

    const ScanSeries& series_;
    const Kind kind_;
    PlotView view_;
    PlotOverlay overlay_;
    TriggerSearch trigger_;
    bool triggerOn_ = false;
    int64_t lanePaints_ = 0;
    bool following_ = false;
    double windowSeconds_ = kDefaultWindowSeconds;
    double rate_ = 0;
    double followSpan_ = 0;
    double followOvershoot_ = 0;  // records the followed view's last column reaches past the newest
    Clock* clock_;
    Stopwatch rateClock_{clock_};
    Stopwatch statusClock_{clock_};
    Stopwatch followClock_{clock_};  // since the followed view last moved
    static constexpr qint64 kStatusMs = 250;
    std::deque<std::pair<qint64, int64_t>> rateSamples_;  // (ms, records)
    int64_t drawnCount_ = -1;
    int64_t tracedX0_ = -1, tracedX1_ = -1;

    PlotCanvas* canvas_ = nullptr;
    QPushButton* follow_ = nullptr;
    QPushButton* pause_ = nullptr;
    QDoubleSpinBox* seconds_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cursors_ = nullptr;
    QPushButton* measures_ = nullptr;
    QLineEdit* period_ = nullptr;
    std::vector<QCheckBox*> laneBoxes_;
    QStringList laneKeys_;  // the lanes' own names: the settings file's sections
    std::string settingsPath_;
    QComboBox* triggerMode_ = nullptr;
    QComboBox* triggerLane_ = nullptr;
    QComboBox* triggerEdge_ = nullptr;
    QLineEdit* triggerLevel_ = nullptr;
    QLineEdit* triggerHysteresis_ = nullptr;
    QSpinBox* triggerPre_ = nullptr;
    QLabel* triggerState_ = nullptr;
    bool freeRunning_ = false;
    QTimer* timer_ = nullptr;
    QLabel* readout_ = nullptr;  // the cursors' and measurements' panel below the lanes
    QLabel* notes_ = nullptr;    // what the settings file or a field could not take
    QStringList settingsNotes_;
    QString fieldNote_;
    QString saveNote_;
    std::function<void()> beforeFrame_;
};
