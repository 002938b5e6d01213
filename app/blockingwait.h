// The single shot's blocking wait: while the scan polls the recorder, the window stays painted
// but takes no input and no ticks; Escape, or closing the window, ends the wait.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

class BlockingWait final : public QObject {
  public:
    // `timer` is the window's tick timer: held while the wait runs.
    explicit BlockingWait(QTimer& timer) : timer_(timer) {}
    ~BlockingWait() override;

    // Between the passes of the wait: begins the wait when none runs, keeps the window painted,
    // and returns true once the operator asked to end the wait.
    bool Poll();
    // The wait ends when the handler that runs it returns or opens a message box, the only
    // places a loop runs again. Input that reached the queue during the wait is swallowed.
    void End();
    // Closing the window during the wait: ends the wait and tells the caller to close later.
    void Cancel() { cancelled_ = true; }
    bool Running() const { return running_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Begin();

    QTimer& timer_;
    bool running_ = false;
    bool cancelled_ = false;
    bool timerWasActive_ = false;
    QElapsedTimer lastPoll_;
};
