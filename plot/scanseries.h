// What a plot holds of a scan: every record of a recent window in full detail (a ring per lane)
// and the whole scan as a min/max pyramid. Memory is bounded whatever the scan's length:
// lanes x detailCapacity doubles for the ring, at most lanes x 2 x binCapacity min/max pairs
// for the pyramid.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plot/minmaxpyramid.h"

class ScanSeries {
  public:
    struct Limits {
        int64_t detailCapacity = int64_t{1} << 20;  // records held in full; a power of two
        int64_t baseBinWidth = 16;                  // records per bin until the pyramid coarsens
        int64_t binCapacity = int64_t{1} << 18;     // bins of the finest level; a power of two
    };

    ScanSeries(int lanes, Limits limits);
    explicit ScanSeries(int lanes) : ScanSeries(lanes, Limits{}) {}

    // Forgets every record; the next one appended is record 0.
    void Clear();
    // Appends `rows` records, each Lanes() doubles side by side.
    void Append(const double* values, int64_t rows);
    // Appends `rows` records read straight from packed records: record k's lane l is the
    // (unaligned) double at first + k * stride + offsets[l].
    void AppendPacked(const unsigned char* first, std::size_t stride, const int* offsets,
                      int64_t rows);

    // A file viewer's detail window, anywhere in the series: records [first, first + rows) in
    // place of the last ones, read back from its file as the view zooms in. A call that starts
    // where the previous one ended adds to it; at most detailCapacity records in all.
    void PlaceDetail(int64_t first, const double* values, int64_t rows);

    // Appends to the pyramid alone, for a caller that can read records back and place them
    // itself: none of them is held in full; the records held before stay held.
    void AppendUnheld(const double* values, int64_t rows);

    int Lanes() const { return pyramid_.Lanes(); }
    int64_t Count() const { return pyramid_.Count(); }
    // The first record still held in full detail; Count() when there are none.
    int64_t DetailBegin() const;
    // The end of the records held in full: Count() unless placed.
    int64_t DetailEnd() const { return placedBegin_ >= 0 ? placedEnd_ : Count(); }
    bool HasDetail(int64_t record) const { return record >= DetailBegin() && record < DetailEnd(); }
    // A record's value; only for records with HasDetail().
    double Value(int lane, int64_t record) const;
    // Minimum and maximum of a lane over records [first, last): exact where the records are held
    // in full, else from the pyramid's bins, which may reach a bin beyond either end.
    MinMax Range(int lane, int64_t first, int64_t last) const;
    // Per pixel column c of `columns`, the envelope of records [x0 + c*w, x0 + (c+1)*w) with
    // w = (x1 - x0) / columns, each column's range rounded outwards to whole records.
    void Envelope(int lane, double x0, double x1, int columns, MinMax* out) const;

    // The bytes the store uses: the ring as far as records have filled it, and the pyramid.
    std::size_t MemoryBytes() const;

  private:
    void AllocateRing();
    void EndPlacement();

    Limits limits_;
    std::vector<std::unique_ptr<double[]>> ring_;  // allocated at the first record
    MinMaxPyramid pyramid_;
    int64_t placedBegin_ = -1, placedEnd_ = 0;
    int64_t appendedFrom_ = 0;  // the ring's records before this were overwritten by a placement
};
