/*
 * Formats a progress sample as one text. ProgressMeter prints it only after its interval has
 * passed and computes the rate over that span.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cmath>

#include "scan/scantexts.h"

namespace {

std::string Seconds(double s) {
    return Fixed(s, 1) + " s";
}

}  // namespace

std::string ProgressText(const ProgressSample& s) {
    std::string text = Seconds(s.elapsed);
    if (s.total)
        text += " of " + Seconds(*s.total) + ", " + Seconds(std::max(0.0, *s.total - s.elapsed)) +
                " left";
    text += ", " + Decimal(s.records) + " records";
    if (s.recordsPerSecond) text += ", " + Decimal(std::llround(*s.recordsPerSecond)) + "/s";
    if (!s.status.empty()) text += ", status " + s.status;
    if (s.lost > 0) text += ", " + Decimal(s.lost) + " lost";
    return text;
}

void ProgressMeter::Update(ProgressSample sample) {
    if (!enabled_) return;
    // The first sample only sets the baseline and prints nothing.
    if (!lastAt_) {
        lastAt_ = sample.elapsed;
        lastRecords_ = sample.records;
        return;
    }
    const double span = sample.elapsed - *lastAt_;
    if (span < interval_) return;
    // Here span is at least the interval, never zero; for example, 500 new records over 0.25 s
    // give 2000/s.
    sample.recordsPerSecond = static_cast<double>(sample.records - lastRecords_) / span;
    lastAt_ = sample.elapsed;
    lastRecords_ = sample.records;
    console_.Progress(ProgressText(sample));
}
