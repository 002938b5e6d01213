/*
 * Records a reference trace sample by sample and maps it onto live record positions. Begin starts
 * a trace, Add takes rows in record order and halves the resolution when kMaxSamples is reached,
 * and SetAnchor plus an alignment decide which live record each reference record lies at. At and
 * Range read the trace through that mapping, and CompareWithReference reads live minus reference
 * through At. HoldView fills a trace from a series' records and LoadReferenceLog fills one from a
 * log file, each by Begin and then Add.
 */
#include "plot/referencetrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "logtext/logread.h"
#include "scan/datatxt.h"

// Clear comes first so a previous reference's samples never mix with these; a step below 1 becomes
// 1. The stride starts equal to the step, so each Add keeps its row until the sample cap is
// reached.
void ReferenceTrace::Begin(int lanes, std::string source, int64_t step) {
    Clear();
    lanes_ = std::max(lanes, 0);
    source_ = std::move(source);
    stride_ = std::max<int64_t>(step, 1);
    step_ = stride_;
}

// Sample k stands for the reference's record k times the stride. Example with step 1: after 2^19
// rows the cap is full; the next row, record 2^19, keeps samples 0, 2, 4 and so on at stride 2,
// and is itself kept because 2^19 is even.
void ReferenceTrace::Add(const double* row) {
    if (lanes_ == 0) return;
    // Only records on the stride are kept, but records_ advances by step_ whether or not the row
    // is kept.
    if (records_ % stride_ == 0) {
        if (Samples() == kMaxSamples) {
            // Every other sample: the stride doubles and this record may not be one.
            const int64_t n = Samples();
            for (int64_t k = 0; 2 * k < n; ++k)
                std::copy_n(samples_.begin() + 2 * k * lanes_, lanes_,
                            samples_.begin() + k * lanes_);
            // (n + 1) / 2 keeps every even-indexed sample, including the last one when n is odd.
            samples_.resize(static_cast<std::size_t>((n + 1) / 2 * lanes_));
            stride_ *= 2;
        }
        if (records_ % stride_ == 0) samples_.insert(samples_.end(), row, row + lanes_);
    }
    records_ += step_;
}

// Only samples, counts, anchor and source are reset; the alignment mode, the aligned record and
// the trigger point stay as they were.
void ReferenceTrace::Clear() {
    samples_.clear();
    samples_.shrink_to_fit();  // a held reference can be large; its pages go back
    records_ = 0;
    stride_ = step_ = 1;
    anchor_ = 0;
    lanes_ = 0;
    source_.clear();
}

void ReferenceTrace::AlignAtRecord(double liveRecord) {
    align_ = Align::Record;
    // Beyond any log's records either way, and still a whole number of records: a field's
    // 1e300 became -9223372036854775807 when rounded for the row.
    constexpr double kFar = 9007199254740992.0;  // 2^53
    record_ = std::isnan(liveRecord) ? 0 : std::clamp(liveRecord, -kFar, kFar);
}

// A negative trigger gives NaN, which makes Placed() false and makes At and Range return nothing.
double ReferenceTrace::LiveAnchor() const {
    if (align_ == Align::Record) return record_;
    return trigger_ >= 0 ? trigger_ : std::numeric_limits<double>::quiet_NaN();
}

// Maps live x to the reference's record r, then to sample position s. Example: anchor 100, live
// anchor 5000, stride 2, x 5010 gives r 110 and s 55, exactly sample 55; x 5011 gives s 55.5,
// halfway between samples 55 and 56.
double ReferenceTrace::At(int lane, double x) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (lane < 0 || lane >= lanes_ || Empty()) return nan;
    const double r = x - LiveAnchor() + static_cast<double>(anchor_);
    const double s = r / static_cast<double>(stride_);
    const int64_t last = Samples() - 1;
    // !(s >= 0) also rejects the NaN that an unplaced reference produces.
    if (!(s >= 0) || s > static_cast<double>(last)) return nan;
    const auto k = static_cast<int64_t>(std::floor(s));
    if (k >= last) return Sample(lane, last);
    const double f = s - static_cast<double>(k);
    const double a = Sample(lane, k), b = Sample(lane, k + 1);
    return f == 0 ? a : a + (b - a) * f;
}

// Sample k lies at live record k times the stride minus shift; each ceiling finds the first sample
// at or after one end, and the clamp keeps it within the held samples, so [a, b) holds exactly the
// samples in [x0, x1).
MinMax ReferenceTrace::Range(int lane, double x0, double x1) const {
    MinMax m;
    if (lane < 0 || lane >= lanes_ || !Placed()) return m;
    // NaN samples are left out by MinMax::Add.
    const double shift = static_cast<double>(anchor_) - LiveAnchor();
    const double stride = static_cast<double>(stride_);
    const double n = static_cast<double>(Samples());
    const double a = std::clamp(std::ceil((x0 + shift) / stride), 0.0, n);
    const double b = std::clamp(std::ceil((x1 + shift) / stride), 0.0, n);
    for (auto k = static_cast<int64_t>(a); k < static_cast<int64_t>(b); ++k) {
        m.Add(Sample(lane, k));
    }
    return m;
}

ReferenceDifference CompareWithReference(SeriesReadings series, const ReferenceTrace& reference,
                                         int lane, int64_t first, int64_t last) {
    ReferenceDifference d;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, series.Count());
    if (first >= last || !reference.Placed() || lane >= reference.Lanes()) return d;
    // The step is the span divided by kMaxCompared, rounded up. Example: a span of 100000 gives
    // step 7, so about 14286 records are compared.
    const int64_t step =
        (last - first + ReferenceDifference::kMaxCompared - 1) / ReferenceDifference::kMaxCompared;
    double sum = 0, squares = 0;
    d.min = INFINITY;
    d.max = -INFINITY;
    for (int64_t x = first; x < last; x += step) {
        if (!series.HasDetail(lane, x)) continue;
        const double diff = series.Value(lane, x) - reference.At(lane, static_cast<double>(x));
        if (std::isnan(diff)) continue;
        ++d.count;
        sum += diff;
        squares += diff * diff;
        d.min = std::min(d.min, diff);
        d.max = std::max(d.max, diff);
    }
    // When nothing was compared the result is all zeros, not the infinities used as starting
    // extremes.
    if (d.count == 0) return ReferenceDifference{};
    d.mean = sum / static_cast<double>(d.count);
    d.rms = std::sqrt(squares / static_cast<double>(d.count));
    return d;
}

namespace {

// A bin without a finite value is held as NaN, which comparisons and ranges then skip.
double MeanOf(const BinStats& s) {
    return s.finite > 0 ? s.mean : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// The view is held record by record when the span fits and both ends have detail; otherwise the
// step is the span over kHeldBins, rounded up. Example: 3000000 records without detail give step
// 184 and 16305 samples, each the mean of up to 184 records.
void HoldView(SeriesReadings series, int lanes, int64_t first, int64_t last, int64_t anchor,
              double triggerShown, ReferenceTrace& reference) {
    first = std::max<int64_t>(first, 0);
    last = std::min(last, series.Count());
    lanes = std::min(lanes, series.Lanes());
    if (first >= last || lanes <= 0) {
        reference.Clear();
        return;
    }
    const int64_t n = last - first;
    const bool held =
        n <= ReferenceTrace::kMaxSamples && series.HasDetail(first) && series.HasDetail(last - 1);
    const int64_t step = held ? 1 : (n + kHeldBins - 1) / kHeldBins;
    reference.Begin(lanes, "the view held", step);
    std::vector<double> row(static_cast<std::size_t>(lanes));
    for (int64_t x = first; x < last; x += step) {
        for (int lane = 0; lane < lanes; ++lane)
            row[static_cast<std::size_t>(lane)] =
                held && series.HasDetail(lane, x)
                    ? series.Value(lane, x)
                    : MeanOf(series.Stats(lane, x, std::min(last, x + step)));
        reference.Add(row.data());
    }
    // The anchor is counted in records from first, which matches the reference's own record
    // numbering whatever the step.
    reference.SetAnchor(std::clamp(anchor, first, last - 1) - first);
    if (triggerShown >= 0) {
        reference.SetTriggerPoint(triggerShown);
        reference.AlignAtTrigger();
    } else {
        reference.AlignAtRecord(static_cast<double>(first));
    }
}

// Clear comes first so every failure leaves the reference empty. The log is read into a local
// trace, one record of kDataTxtColumns values per line, and is moved in only after all checks
// pass.
std::string LoadReferenceLog(const std::string& path, int64_t anchorLine,
                             ReferenceTrace& reference) {
    reference.Clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    // For a path without '/', npos + 1 wraps to 0, so the whole path is used as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    ReferenceTrace loaded;
    loaded.Begin(kDataTxtColumns, name);
    const LogRead r = ReadLogLines(fd, {}, [&](const LineBlock& b, int64_t) {
        for (int64_t k = 0; k < b.lines; ++k) loaded.Add(b.rows.data() + k * kDataTxtColumns);
        return true;
    });
    ::close(fd);
    if (!r.error.empty()) return path + ": " + r.error + " (not loaded as a reference)";
    if (loaded.Empty()) return path + ": the file holds no line";
    // The message counts lines from 1.
    if (anchorLine < 0 || anchorLine >= loaded.Records())
        return path + ": no line " + std::to_string(anchorLine + 1) + " to align at (it has " +
               std::to_string(loaded.Records()) + ")";
    loaded.SetAnchor(anchorLine);
    reference = std::move(loaded);
    return {};
}
