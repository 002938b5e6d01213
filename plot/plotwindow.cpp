#include "plot/plotwindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "plot/csvexport.h"
#include "plot/plottrace.h"

namespace {

constexpr double kWheelZoom = 1.25;  // per wheel notch
constexpr double kPanShare = 0.1;    // of the view per arrow key
constexpr double kMinSpan = 8;       // records: the deepest zoom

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
    void paintEvent(QPaintEvent*) override {
        // Drawn into a picture of its own first: the lanes are then written straight into
        // its pixels.
        if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
        {
            QPainter f(&frame_);
            f.setFont(font());
            RenderPlot(f, frame_.rect(), w_.series_, w_.view_);
        }
        QPainter p(this);
        p.drawImage(0, 0, frame_);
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
        if (e->button() == Qt::LeftButton) dragX_ = e->position().x();
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragX_ = -1; }
    void mouseMoveEvent(QMouseEvent* e) override {
        hover_ = e->position().toPoint();
        if (dragX_ >= 0 && (e->buttons() & Qt::LeftButton)) {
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
};

PlotWindow::PlotWindow(const ScanSeries& series, const QStringList& names, Kind kind,
                       const int64_t* generation, QWidget* parent)
    : QWidget(parent), series_(series), kind_(kind), generation_(generation) {
    view_.names = names;
    view_.hidden.assign(static_cast<std::size_t>(series.Lanes()), false);
    setFocusPolicy(Qt::StrongFocus);
    resize(1200, 800);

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
        connect(seconds_, &QDoubleSpinBox::valueChanged, this,
                [this](double s) { SetWindowSeconds(s); });
        bar->addWidget(follow_);
        bar->addWidget(pause_);
        bar->addWidget(seconds_);
    }
    auto* all = new QPushButton(tr("All"), this);
    all->setToolTip(tr("The whole series (Home)"));
    connect(all, &QPushButton::clicked, this, [this] { ShowAll(); });
    bar->addWidget(all);
    for (int lane = 0; lane < series.Lanes(); ++lane) {
        auto* box = new QCheckBox(names.value(lane, QString::number(lane + 1)), this);
        box->setChecked(true);
        box->setFocusPolicy(Qt::NoFocus);
        connect(box, &QCheckBox::toggled, this, [this, lane](bool on) {
            view_.hidden[static_cast<std::size_t>(lane)] = !on;
            canvas_->update();
        });
        bar->addWidget(box);
    }
    bar->addStretch(1);
    status_ = new QLabel(this);
    bar->addWidget(status_);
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

    canvas_ = new PlotCanvas(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(canvas_, 1);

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
    if (generation_ && *generation_ != seenGeneration_) {
        seenGeneration_ = *generation_;
        rateClock_.invalidate();
        rate_ = 0;
        drawnCount_ = -1;
    }
    // The rate over the last two seconds or so, so the followed window's length follows a
    // change of the board's rate within a few frames.
    if (count > 0 && !rateClock_.isValid()) {
        rateClock_.start();
        rateSamples_.clear();
    }
    if (rateClock_.isValid()) {
        const qint64 now = rateClock_.elapsed();
        rateSamples_.emplace_back(now, count);
        while (rateSamples_.size() > 2 && now - rateSamples_[1].first >= kRateWindowMs)
            rateSamples_.pop_front();
        const auto& [then, thenCount] = rateSamples_.front();
        if (now - then >= kRateWindowMs / 4)
            rate_ =
                static_cast<double>(count - thenCount) * 1000.0 / static_cast<double>(now - then);
    }
    if (count == drawnCount_) return;
    drawnCount_ = count;
    if (following_) {
        // Before the rate is known the whole scan so far is in view.
        const double span = rate_ > 0 ? std::max(kMinSpan, windowSeconds_ * rate_)
                                      : std::max<double>(kMinSpan, static_cast<double>(count));
        const double x0 = std::max(0.0, static_cast<double>(count) - span);
        SetView(x0, x0 + span);
    } else {
        canvas_->update();  // records may arrive inside the held view
        UpdateStatus();
    }
}

std::pair<int64_t, int64_t> PlotWindow::RecordsAtColumn(int column) const {
    const PlotLayout layout(canvas_->rect(), view_, series_.Lanes());
    const int columns = layout.plot.width();
    if (column < 0 || column >= columns) return {0, 0};
    // Drawn through the points: the record whose point is nearest.
    if (view_.x1 - view_.x0 <= columns && std::floor(view_.x0) >= series_.DetailBegin()) {
        const auto r =
            static_cast<int64_t>(std::floor(layout.RecordAt(view_, layout.plot.left() + column)));
        if (r < 0 || r >= series_.Count()) return {0, 0};
        return {r, r + 1};
    }
    return ColumnRecords(series_, view_, columns, column);
}

void PlotWindow::SetXAxis(const QString& name, int64_t origin) {
    view_.xName = name;
    view_.xOrigin = origin;
    canvas_->update();
}

void PlotWindow::SetView(double x0, double x1) {
    view_.x0 = x0;
    view_.x1 = x1;
    canvas_->update();
    UpdateStatus();
    TraceView();
}

void PlotWindow::TraceView() {
    if (!PlotTracing()) return;
    const auto a = static_cast<int64_t>(std::floor(view_.x0));
    const auto b = static_cast<int64_t>(std::ceil(view_.x1));
    if (a == tracedX0_ && b == tracedX1_) return;
    tracedX0_ = a;
    tracedX1_ = b;
    // The store's size too: a soak tells its bounded growth from a leak by it.
    PlotTrace("view\t" + std::to_string(a) + "\t" + std::to_string(b) + "\t" +
              std::to_string(series_.Count()) + "\t" + std::to_string(series_.MemoryBytes()));
}

void PlotWindow::UpdateStatus() {
    if (follow_) {
        follow_->setChecked(following_);
        pause_->setChecked(!following_);
    }
    QString text = QString::number(series_.Count()) + tr(" records");
    if (rate_ > 0) text += tr(", %1 per second").arg(std::lround(rate_));
    status_->setText(text);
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
        default:
            QWidget::keyPressEvent(e);
            return;
    }
    e->accept();
}

QString PlotWindow::ExportPng(const QString& path) const {
    QImage image(canvas_->size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(canvas_->font());
    RenderPlot(p, image.rect(), series_, view_);
    p.end();
    if (!image.save(path, "PNG")) return tr("The picture could not be written to %1.").arg(path);
    return {};
}

QString PlotWindow::ExportCsv(const QString& path) const {
    std::vector<std::string> names;
    for (int lane = 0; lane < series_.Lanes(); ++lane)
        names.push_back(view_.names.value(lane, QString::number(lane + 1)).toStdString());
    const CsvResult r = WriteCsv(
        path.toStdString(), series_, names, static_cast<int64_t>(std::floor(view_.x0)),
        static_cast<int64_t>(std::ceil(view_.x1)), view_.xName.toStdString(), view_.xOrigin);
    if (!r.error.empty())
        return tr("The CSV file is incomplete: %1").arg(QString::fromStdString(r.error));
    if (r.notHeld > 0)
        return tr("%1 records written; the %2 before them are no longer held in full detail.")
            .arg(r.written)
            .arg(r.notHeld);
    return {};
}
