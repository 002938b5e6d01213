// A series as each of its clients sees it: the painters, the measurements and the trigger, and
// the feeds that fill it each reach it through a face of their own with only the calls they
// need, so a change to the store shows which client it touches. Each face forwards to the
// series it was made from (any series converts to each) and costs nothing over calling it.
#pragma once

#include <cstdint>
#include <utility>

#include "plot/scanseries.h"

// What the painters, the hover and the column cache read: counts, the records held in full and
// the columns' statistics.
class SeriesPicture {
  public:
    SeriesPicture(const ScanSeries& series) : s_(&series) {}  // NOLINT: every series is drawn

    int Lanes() const { return s_->Lanes(); }
    int64_t Count() const { return s_->Count(); }
    int64_t DetailBegin() const { return s_->DetailBegin(); }
    int64_t DetailEnd() const { return s_->DetailEnd(); }
    bool HasDetail(int64_t record) const { return s_->HasDetail(record); }
    bool HasDetail(int lane, int64_t record) const { return s_->HasDetail(lane, record); }
    double Value(int lane, int64_t record) const { return s_->Value(lane, record); }
    int64_t ExactFrom() const { return s_->ExactFrom(); }
    int64_t BinWidth() const { return s_->BinWidth(); }
    int64_t Boundary(double x) const { return s_->Boundary(x); }
    void Columns(int lane, double x0, double x1, int columns, BinStats* out) const {
        s_->Columns(lane, x0, x1, columns, out);
    }
    BinStats Column(int lane, int64_t from, int64_t to) const { return s_->Column(lane, from, to); }
    BinStats Stats(int lane, int64_t first, int64_t last) const {
        return s_->Stats(lane, first, last);
    }

  private:
    const ScanSeries* s_;
};

// What the measurements, the cursors' read-out, the trigger and the CSV export read: values held
// in full, exact statistics and the records they cover, crossings.
class SeriesReadings {
  public:
    SeriesReadings(const ScanSeries& series) : s_(&series) {}  // NOLINT: every series is read

    int Lanes() const { return s_->Lanes(); }
    int64_t Count() const { return s_->Count(); }
    int64_t DetailBegin() const { return s_->DetailBegin(); }
    int64_t DetailEnd() const { return s_->DetailEnd(); }
    bool HasDetail(int64_t record) const { return s_->HasDetail(record); }
    bool HasDetail(int lane, int64_t record) const { return s_->HasDetail(lane, record); }
    double Value(int lane, int64_t record) const { return s_->Value(lane, record); }
    int64_t Boundary(double x) const { return s_->Boundary(x); }
    MinMax Range(int lane, int64_t first, int64_t last) const {
        return s_->Range(lane, first, last);
    }
    BinStats Stats(int lane, int64_t first, int64_t last) const {
        return s_->Stats(lane, first, last);
    }
    std::pair<int64_t, int64_t> Covered(int64_t first, int64_t last) const {
        return s_->Covered(first, last);
    }
    ScanSeries::Crossings RisingCrossings(int lane, int64_t first, int64_t last, double level,
                                          double band) const {
        return s_->RisingCrossings(lane, first, last, level, band);
    }

  private:
    const ScanSeries* s_;
};

// What a feed or a file's loader writes: records appended, a detail window placed, the series
// started again.
class SeriesIntake {
  public:
    SeriesIntake(ScanSeries& series) : s_(&series) {}  // NOLINT: every series is filled

    int Lanes() const { return s_->Lanes(); }
    int64_t Count() const { return s_->Count(); }
    void Clear() { s_->Clear(); }
    void Append(const double* values, int64_t rows) { s_->Append(values, rows); }
    void AppendUnheld(const double* values, int64_t rows) { s_->AppendUnheld(values, rows); }
    void PlaceDetail(int64_t first, const double* values, int64_t rows) {
        s_->PlaceDetail(first, values, rows);
    }

  private:
    ScanSeries* s_;
};
