// Milliseconds since a start, read from the clock seam: the plot window's rate, follow and
// status intervals, so that tests step them on a manual clock.
#pragma once

#include <cstdint>

#include "platform/clock.h"

class Stopwatch {
  public:
    explicit Stopwatch(Clock*& clock) : clock_(clock) {}

    bool isValid() const { return valid_; }
    void invalidate() { valid_ = false; }
    void start() {
        start_ = Now();
        valid_ = true;
    }
    int64_t elapsed() const { return Now() - start_; }
    bool hasExpired(int64_t ms) const { return elapsed() > ms; }

  private:
    int64_t Now() const {
        // In 128 bits: a nanosecond counter times 1,000 passes 64 bits after 107 days.
        return static_cast<int64_t>(static_cast<__int128>(clock_->Counter()) * 1000 /
                                    clock_->Frequency());
    }

    Clock*& clock_;  // the window's, which a test may replace after construction
    int64_t start_ = 0;
    bool valid_ = false;
};
