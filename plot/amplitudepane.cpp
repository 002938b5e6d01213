/*
 * Lays out the amplitude pane as the control row above a picture and a fixed-width peak list, all
 * tied to the pane's AmplitudePaneModel. A control change copies the row's settings into the model
 * and calls the window's callback before redrawing. Refresh and Forget update the model and then
 * redraw the list and picture. The picture paints through Render, which RenderWithPeaks reuses for
 * an export beside the peak text.
 */
#include "plot/amplitudepane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include "plot/paintamplitudes.h"
#include "plot/plotrender.h"

class AmplitudePane::Picture final : public QWidget {
  public:
    // Parented to the pane, so the pane's widget tree deletes it; it keeps a const reference to
    // the pane and paints only through Render.
    explicit Picture(const AmplitudePane& pane)
        : QWidget(const_cast<AmplitudePane*>(&pane)), pane_(pane) {
        setMinimumHeight(120);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        pane_.Render(p, rect());
    }

  private:
    const AmplitudePane& pane_;
};

AmplitudePane::AmplitudePane(const QStringList& names, bool live, QWidget* parent)
    : QWidget(parent) {
    row_ = AmplitudeToolRow::Build(this, names, live);
    picture_ = new Picture(*this);
    peaks_ = new QLabel(this);
    peaks_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    peaks_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    peaks_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    peaks_->setFocusPolicy(Qt::NoFocus);
    // A width of its own: a peak list that changes every frame lays nothing else out again.
    peaks_->setFixedWidth(QFontMetrics(peaks_->font()).horizontalAdvance(QLatin1Char('0')) * 44);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    below->addWidget(picture_, 1);
    below->addWidget(peaks_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row_.layout);
    layout->addLayout(below, 1);
    // Order matters here: the model takes the new settings, which may clear its spectrum, before
    // the window's callback refreshes it, and the list and picture are redrawn last.
    row_.OnChange(this, [this] {
        model_.Set(row_.Shown());
        if (changed_) changed_();
        ShowPeaks();
        picture_->update();
    });
    // A choice made hands the keys back to the plot: A, C, M ... act on it again, not on a list
    // whose entries start with those letters.
    const auto handBack = [this] {
        if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
    };
    for (QComboBox* box : {row_.lane, row_.range, row_.window})
        connect(box, &QComboBox::activated, this, handBack);
    for (QCheckBox* box : {row_.decibels, row_.logFrequency})
        connect(box, &QCheckBox::clicked, this, handBack);
    connect(row_.averages, &QSpinBox::editingFinished, this, handBack);
    ShowPeaks();
}

void AmplitudePane::Refresh(SeriesReadings series, const PlotView& view,
                            const AmplitudeSources& sources) {
    // Update returns false when the records and settings are as before, so an unchanged frame
    // costs no relabel and no repaint.
    if (!model_.Update(series, view, sources)) return;
    ShowPeaks();
    picture_->update();
}

void AmplitudePane::Forget() {
    model_.Forget();
    ShowPeaks();
    picture_->update();
}

QString AmplitudePane::PeakText() const {
    return peaks_->text();
}

void AmplitudePane::ShowPeaks() {
    QStringList lines;
    if (model_.HasSpectrum()) {
        lines << tr("peaks (interpolated):");
        for (const std::string& line : model_.PeakLines()) lines << QString::fromStdString(line);
        if (model_.Peaks().empty()) lines << tr("none");
    }
    const QString text = lines.join(QLatin1Char('\n'));
    // The text is set only when it differs, so an unchanged list is not laid out or repainted
    // again.
    if (peaks_->text() != text) peaks_->setText(text);
}

void AmplitudePane::RenderWithPeaks(QPainter& p, const QRect& area) const {
    const int peaksWidth = peaks_->width();
    p.save();
    p.fillRect(area, Qt::white);
    // The spectrum gets the area minus the peak list's current width on the right, and the text
    // then fills that strip, inset 4 pixels from its left and top.
    Render(p, area.adjusted(0, 0, -peaksWidth, 0));
    p.setFont(peaks_->font());
    p.setPen(Qt::black);
    p.drawText(
        QRect(area.right() - peaksWidth + 4, area.top() + 4, peaksWidth - 4, area.height() - 4),
        Qt::AlignLeft | Qt::AlignTop, peaks_->text());
    p.restore();
}

void AmplitudePane::Render(QPainter& p, const QRect& area) const {
    PaintAmplitudes(p, area, model_, LaneColor(model_.Settings().lane));
}
