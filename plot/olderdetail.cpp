#include "plot/olderdetail.h"

#include <algorithm>
#include <cmath>

#include "scan/datatxt.h"

namespace {

// Spans the check compares: each is a few of the pyramid's bins, so the check on the GUI thread
// costs a few milliseconds at most however many lines were read.
constexpr int64_t kCheckSpans = 1024;

}  // namespace

OlderDetail::OlderDetail(ScanSeries& series) : series_(series) {}

void OlderDetail::ScanBegins(int64_t origin) {
    reader_.Cancel();
    origin_ = origin;
    asked_.reset();
    refused_.reset();
    arrived_.reset();
    note_.clear();
}

void OlderDetail::WaitForRead() {
    if (std::optional<OlderRecords> r = reader_.WaitAndTake()) arrived_ = std::move(r);
}

bool OlderDetail::Place(OlderRecords read) {
    if (!asked_ || read.ticket != asked_->ticket) return false;  // superseded
    const std::pair<int64_t, int64_t> range{asked_->first, asked_->last};
    asked_.reset();
    // The pyramid coarsened meanwhile: the check's spans no longer match its bins; asked again.
    if (read.refused.empty() && read.checkWidth % series_.BinWidth() != 0) return false;
    std::string why = read.refused;
    if (why.empty()) why = CheckAgainstSeries(read, series_, origin_);
    if (!why.empty()) {
        note_ = "not read back: " + why;
        refused_ = range;
        return false;
    }
    series_.PlaceOlder(read.first - origin_, read.values.data(), read.rows, kDataTxtColumns);
    note_.clear();
    return true;
}

bool OlderDetail::Frame(double x0, double x1) {
    bool changed = false;
    std::optional<OlderRecords> read = std::move(arrived_);
    arrived_.reset();
    if (!read) read = reader_.Take();
    if (read) changed = Place(std::move(*read));

    const int64_t count = series_.Count(), ring = series_.RingBegin();
    const auto first = std::clamp<int64_t>(static_cast<int64_t>(std::floor(x0)), 0, count);
    const auto last = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(x1)), 0, count);
    if (first >= last || first >= ring) {
        // Nothing older in view: the ring alone, as the live end wants it.
        if (series_.HasOlder()) {
            series_.ForgetOlder();
            changed = true;
        }
        if (asked_) reader_.Cancel();
        asked_.reset();
        refused_.reset();
        note_.clear();
        return changed;
    }
    const int64_t oldLast = std::min(last, ring);
    const bool joined = series_.DetailEnd() == count;
    if (series_.HasOlder() && first >= series_.DetailBegin() &&
        (joined || oldLast <= series_.DetailEnd())) {
        note_.clear();
        return changed;
    }
    const int64_t most = std::min(OlderRecordLog::kMaxRecords, series_.DetailCapacity());
    if (oldLast - first > most) {
        note_ = "zoom in to " + std::to_string(most) + " records or fewer to read them back";
        return changed;
    }
    // Centred on the view, so that panning a little needs no new read. A read that reaches into
    // the ring joins it when it arrives, however far the ring moved on meanwhile (less than half
    // a read), so a view across the two is not asked for again and again.
    const int64_t from = std::clamp((first + oldLast) / 2 - most / 2, int64_t{0},
                                    std::max<int64_t>(0, count - most));
    const int64_t to = std::min(from + most, count);
    if (asked_ && asked_->first <= first && oldLast <= asked_->last) return changed;
    if (refused_ && refused_->first <= first && oldLast <= refused_->second) return changed;
    const LogProgress written = progress_ ? progress_() : LogProgress{};
    if (written.path.empty() && progress_) {
        note_ = "not read back: " + written.why;
        return changed;
    }
    if (!progress_) {
        note_.clear();
        return changed;
    }
    const int64_t w = series_.BinWidth();
    const int64_t width =
        w * std::max<int64_t>(1, (to - from + w * kCheckSpans - 1) / (w * kCheckSpans));
    asked_ = Asked{++ticket_, from, to};
    refused_.reset();
    reader_.Ask(asked_->ticket, written, from + origin_, to + origin_, width, origin_);
    note_ = "reading them back from " + written.path;
    return changed;
}
