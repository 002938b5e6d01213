// The progress line: elapsed and remaining time, records, records per second, the status word
// and records lost, about four times a second in place on a terminal, once a second elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/console.h"

struct ProgressSample {
    double elapsed = 0.0;         // seconds since the start
    std::optional<double> total;  // seconds the run lasts, when known
    int64_t records = 0;
    std::optional<double> recordsPerSecond;
    std::string status;  // as shown; may be empty
    int64_t lost = 0;
};

std::string ProgressText(const ProgressSample& s);

class ProgressMeter {
  public:
    // `enabled` false: nothing is ever printed (--quiet).
    ProgressMeter(Console& console, bool enabled)
        : console_(console), enabled_(enabled), interval_(console.InPlace() ? 0.25 : 1.0) {}

    // Prints when an interval has passed since the last line; the rate is over that interval.
    void Update(ProgressSample sample);
    void Finish() { console_.Finish(); }

  private:
    Console& console_;
    bool enabled_;
    double interval_;
    std::optional<double> lastAt_;
    int64_t lastRecords_ = 0;
};
