// SIGTERM, SIGINT, SIGHUP and every other signal that would end the process from outside
// (SIGQUIT, SIGUSR1, SIGALRM, the real-time ones, ...; signalpipe.cpp lists them) as an event a
// loop can wait on (scanrec's by Wait, the window's by a notifier on ReadFd): the handler only
// counts the signal and writes a byte to a pipe (the self-pipe pattern), so no signal ever cuts a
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
    // The number of the first signal received (SIGINT, ...), 0 before any.
    int FirstSignal() const;
    // Sleeps up to `milliseconds`, less when a signal arrives (or has arrived).
    void Wait(int milliseconds) const;
    // The pipe's end that becomes readable at a signal; -1 when not installed.
    int ReadFd() const;
    // Empties the pipe, so that its end is readable again only at the next signal.
    void Drain() const;

  private:
    bool installed_ = false;
};
