// Draws a series as stacked lanes, each with its own y scale, over a range of records. Per pixel
// column a lane shows the minimum and maximum of the records it covers (as ScanSeries::Boundary
// splits them), so one record's spike stays visible at every zoom level and in exactly one
// column; a view with fewer records than columns, all held in full, is drawn through the points.
// NaN breaks the line and shades its column; infinities are marked in a band at the lane's edge,
// labelled +INF / -INF, outside the finite scale. Pure painting: used by the plot window, the
// viewer's picture export and the benchmarks alike.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "plot/plotview.h"
#include "plot/seriesviews.h"

class QPainter;

// Where things go in a picture of `size`.
struct PlotLayout {
    static constexpr int kLeft = 132;  // lane names and y labels
    static constexpr int kRight = 10;
    static constexpr int kTop = 6;
    static constexpr int kBottom = 22;  // x labels
    static constexpr int kInfBand = 4;  // rows at a lane's top and bottom for infinities

    PlotLayout(const QRect& area, const PlotView& view, int lanes);
    // All lanes together: exactly the data's pixel columns; the frame lies around it.
    QRect plot;
    std::vector<int> laneOf;                 // first lane of each row, top to bottom
    std::vector<std::vector<int>> rowLanes;  // every shown lane of each row
    QRect Lane(int row) const;
    // The row a lane is drawn in; -1 when hidden.
    int RowOf(int lane) const;
    // The record under an x coordinate of the plot area.
    double RecordAt(const PlotView& view, int x) const;
    // The pixel column (0-based, may lie outside) whose middle is nearest to record position x.
    double ColumnOf(const PlotView& view, double record) const;
};

// The records drawn in pixel column `c`, [first, last); empty where a column holds none.
std::pair<int64_t, int64_t> ColumnRecords(SeriesPicture series, const PlotView& view, int columns,
                                          int c);

// The columns of a view that moves by whole columns (the live plot following): a column that
// is complete and held in full never changes, so each is computed once. Valid for one series
// and one column width; Clear when the series starts again.
class ColumnCache {
  public:
    void Clear() { keys_.clear(); }
    // A lane's column k of width w: records [from, to).
    const BinStats& Get(SeriesPicture series, int lane, double w, int64_t k, int64_t from,
                        int64_t to);

  private:
    struct Key {
        int64_t k = -1, from = 0, to = 0;
    };
    static constexpr int64_t kSlots = 4096;  // per lane, more than a picture's columns
    double w_ = 0;
    int lanes_ = 0;
    std::vector<Key> keys_;  // lane * kSlots + slot -> the column held there
    std::vector<BinStats> values_;
    BinStats scratch_;
};

// With `cache`, a view whose start is a whole number of columns takes complete columns from it.
void RenderPlot(QPainter& painter, const QRect& area, SeriesPicture series, const PlotView& view,
                ColumnCache* cache = nullptr);

// The text a hover shows for records [first, last): their numbers, then per shown lane its value
// (one record held in full) or "min .. max", with the count of NaN among them.
QString HoverText(SeriesPicture series, const PlotView& view, int64_t first, int64_t last);

// A lane's value in a read-out: where the lane shows the recorded value itself, exactly as the
// log writes it ("12345678.901", "-0.000", an integer lane as an integer, "+INF"); a scaled value
// with twelve significant digits.
QString ValueText(double shown, const LaneStyle& style);

// Numbers on axes and in hover texts, locale-free, at most 6 significant digits; non-finite
// values as +INF, -INF and NAN.
QString AxisNumber(double v);
// A tick's label: enough digits to tell it from its neighbours `step` away.
QString TickLabel(double v, double step);
// Round tick steps (1, 2, 5 x 10^n) with about `count` ticks over [lo, hi]; finite for any
// finite lo and hi.
double TickStep(double lo, double hi, int count);
// The x axis' tick positions (records) and labels over the view.
std::vector<std::pair<double, QString>> XTicks(const PlotView& view, int count);
QColor LaneColor(int lane);
inline const QColor kTriggerColor(0xff, 0x8c, 0x00);
