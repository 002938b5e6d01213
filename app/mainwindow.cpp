/*
 * TMainWindow builds its controls from the form table, connects the two buttons and the scroll bar
 * to handlers, and starts a repeating timer whose ticks pull the scan through the shared
 * ScanContext. Every handler runs inside Handle, which catches any escaping error, ends the
 * blocking wait, shows the error, and carries out a close that closeEvent deferred while a handler
 * was still active. The WindowPort methods are how the presenter, fed the logic's outcomes, writes
 * titles, texts, tool tips and message boxes back to the widgets. The live plot is made on first
 * demand and stays subscribed to the context's stream until the window is destroyed.
 */
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include "app/errordisplay.h"
#include "app/formlayout.h"
#include "app/mainform.h"
#include "platform/tracefile.h"
#include "plot/liveplot.h"
#include "scan/scancontrol.h"
#include "service/service.h"
#include "startup/programfiles.h"
#include "startup/startup.h"

namespace {

// The explicit size converts the whole string, embedded zero bytes included.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), text.size());
}

}  // namespace

TMainWindow::TMainWindow(Device& device, Clock& clock, const QString& executablePath,
                         QWidget* parent)
    : QWidget(parent), executablePath_(executablePath), device_(device), presenter_(*this) {
    // The context gets the presenter, whose port is this window; presenter_ is declared before
    // ctx_, so it is already built here.
    ctx_ = std::make_unique<ScanContext>(device, clock, presenter_);
    // Every title change is traced, whichever caller sets it.
    connect(this, &QWidget::windowTitleChanged, this, [](const QString& title) {
        TraceFields({"title", title.toStdString()});
    });
    // Widget() reads controls_, so the connections below need the form built first.
    controls_ = BuildMainForm(*this);

    connect(static_cast<QPushButton*>(Widget(Control::buScanStart)), &QPushButton::clicked, this,
            &TMainWindow::buScanStartClick);
    connect(static_cast<QPushButton*>(Widget(Control::buClearUser)), &QPushButton::clicked, this,
            &TMainWindow::buClearUserClick);
    connect(static_cast<QScrollBar*>(Widget(Control::sbTimeFactor)), &QScrollBar::valueChanged,
            this, &TMainWindow::sbTimeFactorChange);

    // Runs from here on; its ticks arrive once a message loop runs.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(kTickPeriodMs);
    connect(Timer, &QTimer::timeout, this, &TMainWindow::TimerTimer);
    Timer->start();
    // Handle, ShowMessage, WaitCancelled and closeEvent all use wait_; no tick can reach them
    // before this line, since ticks only come once the loop runs.
    wait_ = std::make_unique<BlockingWait>(*Timer);

    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this,
            &TMainWindow::ShowLivePlot);
}

TMainWindow::~TMainWindow() {
    // The plot goes before the scan context: the stream must not call it any more.
    if (livePlot_) ctx_->stream.Unsubscribe(*livePlot_);
}

void TMainWindow::ShowLivePlot() {
    // Made and subscribed once; later calls only show the same plot again.
    if (!livePlot_) {
        livePlot_ = std::make_unique<LivePlot>();
        // The plot gets a callback that reads the log's progress through the context each time the
        // plot calls it.
        livePlot_->ReadOlderFrom([this] { return ctx_->log.Progress(); });
        ctx_->stream.Subscribe(*livePlot_);
    }
    // For an executable at /usr/bin/scanbench the plot's title is "scanbench - Live Plot".
    livePlot_->Show(QFileInfo(executablePath_).fileName() + QStringLiteral(" - Live Plot"));
}

void TMainWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Live Plot"), this, &TMainWindow::ShowLivePlot);
    menu.exec(event->globalPos());
}

// --- handlers ---

void TMainWindow::Handle(const std::function<void()>& handler) {
    // A handler can re-enter the event loop (a message box, a blocking wait), so a tick or click
    // may start another handler inside it; the depth counts them.
    ++handlerDepth_;
    bool failed = false;
    QString error;
    try {
        handler();
    } catch (...) {
        failed = true;
        error = CurrentErrorMessage();
    }
    // Runs on both paths, so no wait outlives the handler that began it.
    wait_->End();
    // With the window hidden, as during FormCreate before show, the box has no parent.
    if (failed) ShowErrorDisplay(error, isVisible() ? this : nullptr);
    --handlerDepth_;
    // Only the outermost handler carries out the deferred close; closing inside a nested one would
    // destroy the context a handler further up still uses.
    if (handlerDepth_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void TMainWindow::FormCreate() {
    Handle([this] {
        // encodeName gives the path as local file-name bytes for the startup code and its settings
        // file.
        const std::string path = QFile::encodeName(executablePath_).toStdString();
        RunStartup(*ctx_, path, SettingsFileFor(path));
    });
}

void TMainWindow::TimerTimer() {
    Handle([this] { PullTick(*ctx_); });
}

void TMainWindow::buScanStartClick() {
    Handle([this] { ToggleScan(*ctx_); });
}

void TMainWindow::sbTimeFactorChange() {
    Handle([this] {
        // Read back from the bar, within the range the form gave it; the title shows it before the
        // write is tried.
        const int32_t factor = Position(Control::sbTimeFactor);
        presenter_.TimeFactorWriting(factor);
        presenter_.Present(WriteTimeFactor(device_, ctx_->options, factor));
    });
}

void TMainWindow::buClearUserClick() {
    Handle([this] {
        presenter_.ServiceUsersClearing();
        presenter_.Present(ClearServiceUsers(device_));
    });
}

// --- WindowPort ---

void TMainWindow::SetTitle(const std::string& text) {
    setWindowTitle(FromUtf8(text));
}

void TMainWindow::SetText(Control c, const std::string& text) {
    TraceFields({"text", ControlName(c), text});
    QWidget* w = Widget(c);
    const QString s = FromUtf8(text);
    // The widget's kind picks the setter; a control of any other kind, such as the scroll bar,
    // keeps its state.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(s);
        // Labels are resized to the new text, as they were when the form was built.
        label->adjustSize();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(s);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(s);
        edit->setCursorPosition(0);  // a message longer than the line shows its start
    }
}

void TMainWindow::SetToolTip(Control c, const std::string& text) {
    Widget(c)->setToolTip(FromUtf8(text));
}

bool TMainWindow::Checked(Control c) {
    // False for a control that is not a button.
    auto* box = qobject_cast<QAbstractButton*>(Widget(c));
    return box && box->isChecked();
}

void TMainWindow::SetChecked(Control c, bool checked) {
    if (auto* box = qobject_cast<QAbstractButton*>(Widget(c))) box->setChecked(checked);
}

void TMainWindow::SetEnabled(Control c, bool enabled) {
    Widget(c)->setEnabled(enabled);
}

int TMainWindow::Position(Control c) {
    auto* bar = qobject_cast<QScrollBar*>(Widget(c));
    // Zero for a control that is not a scroll bar.
    return bar ? bar->value() : 0;
}

void TMainWindow::RepaintNow(Control c) {
    Widget(c)->repaint();
}

void TMainWindow::RepaintWindow() {
    repaint();
}

void TMainWindow::ShowMessage(const std::string& text, const std::string& caption) {
    wait_->End();  // the box needs the operator's input and lets ticks run
    TraceFields({"box", caption, text});
    QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    // Plain text, so characters in a message are never read as rich-text markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    TraceFields({"closed", caption});
}

void TMainWindow::Terminate() {
    // Queued: during FormCreate no loop runs yet, and a quit asked for then would be lost.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

bool TMainWindow::WaitCancelled() {
    return wait_->Poll();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    if (wait_->Running()) {
        // The wait ends first and the window closes once the waiting handler has returned:
        // the end of the loop destroys the context that handler still works on.
        closePending_ = true;
        wait_->Cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // The plot closes only when the close was accepted, not when another handler in closeEvent
    // ignored it.
    if (event->isAccepted() && livePlot_)
        livePlot_->Close();  // the program ends with its main window
}
