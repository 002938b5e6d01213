#include "app/signals.h"

#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (!pipe_.Installed()) {
        // The program still works; only a signal then ends it without flushing the log.
        qWarning("termination signals not handled: pipe2: %s", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(pipe_.ReadFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

// The notifier goes before the pipe it watches.
TerminationSignals::~TerminationSignals() {
    delete notifier_;
    notifier_ = nullptr;
}

void TerminationSignals::Drain() {
    pipe_.Drain();
    if (onSignal_) onSignal_();
}
