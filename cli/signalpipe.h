// SIGTERM, SIGINT and SIGHUP as an event scanrec's loop can wait on: the handler only counts
// the signal and writes a byte to a pipe (the self-pipe pattern), so no signal ever cuts a
// write of the log short. The previous dispositions come back on destruction. One at a time.
#pragma once

class SignalPipe {
  public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    bool Installed() const { return installed_; }
    // Signals received since installation; async-signal-safe counter, no system call.
    int Received() const;
    // Sleeps up to `milliseconds`, less when a signal arrives (or has arrived).
    void Wait(int milliseconds) const;

  private:
    bool installed_ = false;
};
