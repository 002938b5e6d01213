/*
 * Runs a blocking wait inside a handler: the first Poll installs an application-wide event filter
 * and stops the tick timer, later Polls process pending events at most every 20 ms so the window
 * repaints, and End drains the queue, removes the filter and restarts the timer if it ran. While
 * the filter is in place user input is swallowed, and an Escape press sets the flag Poll returns.
 */
#include "app/blockingwait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Repainting during the blocking wait: often enough for the labels to move, rarely enough that
// the logic's tight polling loop is not slowed by event processing.
constexpr qint64 kWaitPollMs = 20;

// The event types swallowed during a wait; paint and other events pass on.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

BlockingWait::~BlockingWait() {
    // A wait still running when the object goes leaves no filter on the application.
    if (running_) QCoreApplication::instance()->removeEventFilter(this);
}

bool BlockingWait::Poll() {
    if (!running_) Begin();
    // Begin leaves the timer invalid, so the first Poll processes events at once.
    if (!lastPoll_.isValid() || lastPoll_.hasExpired(kWaitPollMs)) {
        lastPoll_.start();
        QCoreApplication::processEvents();
    }
    return cancelled_;
}

void BlockingWait::Begin() {
    running_ = true;
    cancelled_ = false;
    lastPoll_.invalidate();
    // Kept so that End restarts the timer only if it was running.
    timerWasActive_ = timer_.isActive();
    timer_.stop();
    QCoreApplication::instance()->installEventFilter(this);
}

void BlockingWait::End() {
    if (!running_) return;
    // Input that reached the queue during the wait is swallowed now, not delivered afterwards.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    running_ = false;
    if (timerWasActive_) timer_.start();
}

bool BlockingWait::eventFilter(QObject* watched, QEvent* event) {
    // Outside a wait, or for other events, the base class decides, so the filter changes nothing.
    if (!running_ || !IsUserInput(event->type())) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancelled_ = true;
    // Returning true keeps the event from its receiver, Escape included.
    return true;
}
