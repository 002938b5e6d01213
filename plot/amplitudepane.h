// The amplitude pane below the lanes: its row of controls, the spectrum's picture and the peak
// list beside it. It keeps its model; the window hands it where the records lie whenever the
// view, the cursors or the trigger's capture move (only while the pane is shown), and the pane
// transforms again only when its records or its settings changed.
#pragma once

#include <QWidget>
#include <functional>

#include "plot/amplitudecontrols.h"
#include "plot/amplitudepanemodel.h"

class QLabel;

class AmplitudePane final : public QWidget {
  public:
    AmplitudePane(const QStringList& names, bool live, QWidget* parent);

    // Called when a control changed, to bring the pane up to date (the window calls Refresh).
    void OnSettingsChanged(std::function<void()> f) { changed_ = std::move(f); }
    void Refresh(SeriesReadings series, const PlotView& view, const AmplitudeSources& sources);
    // A new scan: nothing computed before belongs to it.
    void Forget();
    void NameLanes(const QStringList& names) { row_.NameLanes(names); }

    const AmplitudePaneModel& Model() const { return model_; }
    AmplitudeToolRow& Controls() { return row_; }
    // The peak list as shown beside the picture.
    QString PeakText() const;
    // The picture as drawn now, at `size` (the pane's own when empty).
    void Render(QPainter& p, const QRect& area) const;
    // The picture and the peak list beside it, as the pane lays them out (for an export).
    void RenderWithPeaks(QPainter& p, const QRect& area) const;

  private:
    class Picture;
    void ShowPeaks();

    AmplitudePaneModel model_;
    AmplitudeToolRow row_;
    Picture* picture_ = nullptr;
    QLabel* peaks_ = nullptr;
    std::function<void()> changed_;
};
