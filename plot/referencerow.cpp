/*
 * Builds the reference tool row and the text that compares the series with a reference. Build
 * makes the row's buttons, alignment choice, record field and state label. Show copies a
 * ReferenceTrace into those controls and numbers its anchor on the axis by adding the axis origin.
 * ReferenceText takes each lane drawn in both the series and the reference over the span the
 * measurements use. It puts each lane's live-minus-reference count, mean, rms, min and max, in the
 * lane's own scale, into a fixed-width table.
 */
#include "plot/referencerow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "plot/plottoolrows.h"

namespace {

QPushButton* Button(QWidget* parent, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);  // the plot keeps the keys
    return b;
}

}  // namespace

ReferenceToolRow ReferenceToolRow::Build(QWidget* parent) {
    ReferenceToolRow r;
    r.layout = new QHBoxLayout;
    r.hold = Button(parent, QStringLiteral("Hold reference"),
                    QStringLiteral("Keep what the view shows as a reference under the lanes (H)"));
    r.load = Button(parent, QStringLiteral("Load reference..."),
                    QStringLiteral("A recorded log (Data.Txt) as the reference"));
    r.clear =
        Button(parent, QStringLiteral("Clear"), QStringLiteral("Forget the reference (Shift+H)"));
    r.align = new QComboBox(parent);
    r.align->addItems(
        {QStringLiteral("aligned at the trigger"), QStringLiteral("aligned at record")});
    r.align->setFocusPolicy(Qt::NoFocus);
    r.record = new QLineEdit(parent);
    r.record->setMaximumWidth(110);
    r.record->setFocusPolicy(Qt::ClickFocus);  // the window's first focus stays the plot's
    r.record->setToolTip(
        QStringLiteral("The record (as the axis numbers it) the reference's anchor lies at"));
    r.state = new QLabel(parent);
    r.layout->addWidget(r.hold);
    r.layout->addWidget(r.load);
    r.layout->addWidget(r.clear);
    r.layout->addWidget(r.align);
    r.layout->addWidget(r.record);
    r.layout->addWidget(r.state, 1);
    // Nothing is held yet; Show enables Clear once a reference is.
    r.clear->setEnabled(false);
    return r;
}

void ReferenceToolRow::Show(const ReferenceTrace& reference, int64_t xOrigin) {
    const bool held = !reference.Empty();
    clear->setEnabled(held);
    // Index 0 is the trigger and 1 a record, in the order Build added them; the record field only
    // takes input for record alignment.
    align->setCurrentIndex(reference.Alignment() == ReferenceTrace::Align::Trigger ? 0 : 1);
    record->setEnabled(reference.Alignment() == ReferenceTrace::Align::Record);
    // The anchor is rounded to a whole record before the origin is added: an anchor at 41.6 on an
    // axis with origin 1 shows 43.
    SetFieldText(record, QString::number(std::llround(reference.AlignedRecord()) + xOrigin));
    QString text;
    if (held) {
        text = QStringLiteral("reference: %1, %2 records")
                   .arg(QString::fromStdString(reference.Source()))
                   .arg(reference.Records());
        if (!reference.Placed()) text += QStringLiteral(" (no trigger point shown)");
    }
    state->setText(text);
}

QString ReferenceText(SeriesReadings series, const PlotView& view, const PlotOverlay& overlay,
                      const ReferenceTrace& reference) {
    // With no reference the read-out gets no reference section at all.
    if (reference.Empty()) return {};
    const auto [first, last] = MeasuredSpan(series, view, overlay);
    QString text = QStringLiteral("live - reference (%1, %2)")
                       .arg(QString::fromStdString(reference.Source()))
                       .arg(reference.Alignment() == ReferenceTrace::Align::Trigger
                                ? QStringLiteral("aligned at the trigger")
                                : QStringLiteral("aligned at %1 %2")
                                      .arg(QString::fromStdString(view.xName))
                                      .arg(std::llround(reference.AlignedRecord()) + view.xOrigin));
    // An unplaced reference has nothing to compare against, so only the heading is given.
    if (!reference.Placed()) return text + QStringLiteral(": no trigger point shown");
    // A thinned reference is read between its samples: the differences are not exact there.
    if (reference.Stride() > 1)
        text += QStringLiteral("; the reference keeps one record in %1, read between them")
                    .arg(reference.Stride());
    const auto number = [](double v) { return QString::number(v, 'g', 10); };
    // A negative width in arg pads on the right (left-aligned name), a positive one on the left;
    // the rows below use the same widths, so the columns line up.
    text += QStringLiteral("\n%1 %2 %3 %4 %5 %6")
                .arg(QStringLiteral("lane"), -10)
                .arg(QStringLiteral("count"), 9)
                .arg(QStringLiteral("mean"), 17)
                .arg(QStringLiteral("rms"), 17)
                .arg(QStringLiteral("min"), 17)
                .arg(QStringLiteral("max"), 17);
    // Only lanes that both the series and the reference have, and that the view shows, get a row.
    for (int lane = 0; lane < std::min(series.Lanes(), reference.Lanes()); ++lane) {
        if (!view.Shown(lane)) continue;
        const LaneStyle style = view.Style(lane);
        const ReferenceDifference d = CompareWithReference(series, reference, lane, first, last);
        // A difference scales with the lane; its offset cancels.
        double lo = d.min * style.scale, hi = d.max * style.scale;
        // A negative scale turns min into the larger value: min -2 and max 3 at scale -0.5 give 1
        // and -1.5, swapped to -1.5 and 1. The rms uses the scale's magnitude for the same reason.
        if (lo > hi) std::swap(lo, hi);
        text += QStringLiteral("\n%1 %2")
                    .arg(QString::fromStdString(style.name).left(10), -10)
                    .arg(d.count, 9);
        // Without a record held by both, the row ends after its zero count.
        if (d.count == 0) {
            text += QStringLiteral(" (no record of both)");
            continue;
        }
        text += QStringLiteral(" %1 %2 %3 %4")
                    .arg(number(d.mean * style.scale), 17)
                    .arg(number(d.rms * std::abs(style.scale)), 17)
                    .arg(number(lo), 17)
                    .arg(number(hi), 17);
        if (!style.unit.empty()) text += QLatin1Char(' ') + QString::fromStdString(style.unit);
    }
    return text;
}
