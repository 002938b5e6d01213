// The plot's picture, pixel by pixel: the first and last records' spikes in the first and last
// columns (never under the frame), the hover naming exactly the records a column draws, NaN
// breaking the line and marking its column at any zoom, infinities in the lane's edge band
// outside the finite scale, a lane spanning the whole double range, and the axes' round ticks.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <limits>
#include <vector>

#include "plot/plotrender.h"
#include "plot/scanseries.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Picture {
    QImage image;
    PlotView view;
    PlotLayout layout;
    QRect lane;

    bool LaneColorAt(int x, int y) const { return image.pixel(x, y) == LaneColor(0).rgb(); }
    // Rows of column x (inside the lane) in the lane's colour: first and last, -1 when none.
    std::pair<int, int> Rows(int x) const {
        int top = -1, bottom = -1;
        for (int y = lane.top(); y <= lane.bottom(); ++y)
            if (LaneColorAt(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
        return {top, bottom};
    }
};

Picture Draw(const ScanSeries& s, double x0, double x1, int width = 1200) {
    PlotView view;
    view.names = {"v"};
    view.x0 = x0;
    view.x1 = x1;
    QImage image(width, 400, QImage::Format_RGB32);
    QPainter p(&image);
    RenderPlot(p, image.rect(), s, view);
    p.end();
    PlotLayout layout(image.rect(), view, 1);
    const QRect lane = layout.Lane(0);
    return Picture{image, view, layout, lane};
}

ScanSeries Filled(const std::vector<double>& v) {
    ScanSeries s(1);
    s.Append(v.data(), static_cast<int64_t>(v.size()));
    return s;
}

}  // namespace

class TestPlotRender : public QObject {
    Q_OBJECT

  private slots:
    void firstAndLastRecordsShowInTheFirstAndLastColumnsAndTheHoverNamesThem() {
        constexpr int64_t kRecords = 3'000'001;
        std::vector<double> v(kRecords, 0.0);
        v.front() = 500;
        v.back() = -500;
        const ScanSeries s = Filled(v);
        const Picture pic = Draw(s, 0, kRecords);
        const int left = pic.layout.plot.left(), right = pic.layout.plot.right();
        // The first column reaches up to the spike, the last down to the other one.
        const auto [firstTop, firstBottom] = pic.Rows(left);
        const auto [lastTop, lastBottom] = pic.Rows(right);
        QVERIFY2(firstTop >= 0 && firstTop < pic.lane.top() + pic.lane.height() / 4,
                 "the first record's spike is not drawn in the first column");
        QVERIFY2(lastBottom > pic.lane.bottom() - pic.lane.height() / 4,
                 "the last record's spike is not drawn in the last column");
        // The frame lies outside the data.
        QCOMPARE(QColor(pic.image.pixel(left - 1, pic.lane.center().y())), QColor(Qt::gray));
        QCOMPARE(QColor(pic.image.pixel(right + 1, pic.lane.center().y())), QColor(Qt::gray));
        // Only those columns show a spike.
        QVERIFY(pic.Rows(left + 1).first > pic.lane.top() + pic.lane.height() / 4);

        const int columns = pic.layout.plot.width();
        const auto first = ColumnRecords(s, pic.view, columns, 0);
        const auto second = ColumnRecords(s, pic.view, columns, 1);
        const auto last = ColumnRecords(s, pic.view, columns, columns - 1);
        QCOMPARE(first.first, int64_t{0});
        QCOMPARE(first.second, second.first);
        QCOMPARE(last.second, kRecords);
        QVERIFY(HoverText(s, pic.view, first.first, first.second).contains(QStringLiteral("500")));
        QVERIFY(
            !HoverText(s, pic.view, second.first, second.second).contains(QStringLiteral("500")));
        QVERIFY(HoverText(s, pic.view, last.first, last.second).contains(QStringLiteral("-500")));
        QVERIFY(HoverText(s, pic.view, first.first, first.second)
                    .startsWith(QStringLiteral("records 0 .. %1").arg(first.second - 1)));
    }

    // A one-record spike far beyond the detail ring: it shows in one column only, and that
    // column's hover is the one that names it.
    void aSpikeBeyondTheRingIsDrawnAndNamedInOneColumn() {
        constexpr int64_t kRecords = 3'000'000;
        std::vector<double> v(kRecords, 0.0);
        v[777'777] = 500;
        const ScanSeries s = Filled(v);
        QVERIFY(!s.HasDetail(777'777));
        const Picture pic = Draw(s, 0, kRecords);
        const int columns = pic.layout.plot.width();
        int drawn = -1, named = -1, drawnCount = 0, namedCount = 0;
        for (int c = 0; c < columns; ++c) {
            if (pic.Rows(pic.layout.plot.left() + c).first < pic.lane.center().y() - 20) {
                drawn = c;
                ++drawnCount;
            }
            const auto [a, b] = ColumnRecords(s, pic.view, columns, c);
            if (HoverText(s, pic.view, a, b).contains(QStringLiteral(".. 500"))) {
                named = c;
                ++namedCount;
            }
        }
        QCOMPARE(drawnCount, 1);
        QCOMPARE(namedCount, 1);
        QCOMPARE(named, drawn);
    }

    void aNanBreaksTheLineAndMarksItsColumnAtAnyZoom() {
        std::vector<double> ramp(100);
        for (int i = 0; i < 100; ++i) ramp[static_cast<std::size_t>(i)] = i;
        ramp[19] = kNaN;  // line 20
        const ScanSeries s = Filled(ramp);
        const Picture pic = Draw(s, 0, 100);
        const double perRecord = pic.layout.plot.width() / 100.0;
        const auto xOf = [&](double r) {
            return pic.layout.plot.left() + static_cast<int>(std::floor((r + 0.5) * perRecord));
        };
        int through = 0, shaded = 0;
        for (int x = xOf(18) + 2; x <= xOf(20) - 2; ++x) {
            through += pic.Rows(x).first >= 0;
            shaded += pic.image.pixel(x, pic.lane.center().y()) != qRgb(255, 255, 255) &&
                      !pic.LaneColorAt(x, pic.lane.center().y());
        }
        QCOMPARE(through, 0);
        QVERIFY(shaded >= 1);
        QVERIFY(pic.Rows(xOf(17) + 3).first >= 0);  // the line is there elsewhere

        std::vector<double> flat(1'000'000, 1.0);
        flat[500'000] = kNaN;
        const ScanSeries big = Filled(flat);
        const Picture out = Draw(big, 0, 1'000'000);
        int marked = 0;
        for (int x = out.layout.plot.left(); x <= out.layout.plot.right(); ++x)
            marked += out.image.pixel(x, out.lane.top() + 2) == QColor(0xff, 0xc8, 0xc8).rgb();
        QCOMPARE(marked, 3);  // one record among a million, three columns wide
    }

    void infinitiesLieInTheEdgeBandsNeverOnTheScale() {
        std::vector<double> v(1000);
        for (int i = 0; i < 1000; ++i) v[static_cast<std::size_t>(i)] = i % 2;
        v[500] = INFINITY;
        v[700] = -INFINITY;
        const ScanSeries s = Filled(v);
        const Picture pic = Draw(s, 0, 1000, 600);  // two records per column
        const int band = PlotLayout::kInfBand;
        int topMarks = 0, bottomMarks = 0, valueOneTop = pic.lane.bottom();
        for (int x = pic.layout.plot.left(); x <= pic.layout.plot.right(); ++x) {
            topMarks += pic.image.pixel(x, pic.lane.top() + 1) == qRgb(0, 0, 0);
            bottomMarks += pic.image.pixel(x, pic.lane.bottom()) == qRgb(0, 0, 0);
            const auto [top, bottom] = pic.Rows(x);
            if (top > pic.lane.top() + band) valueOneTop = std::min(valueOneTop, top);
        }
        // Three columns wide, in a colour no lane has.
        QCOMPARE(topMarks, 3);
        QCOMPARE(bottomMarks, 3);
        // The value 1 is drawn below the band: it is not read as an infinity, nor one as it.
        QVERIFY(valueOneTop > pic.lane.top() + band + 1);
    }

    void aLaneSpanningTheWholeDoubleRangeScalesCorrectly() {
        const double max = std::numeric_limits<double>::max();
        std::vector<double> v(1000);
        for (int i = 0; i < 1000; ++i) v[static_cast<std::size_t>(i)] = max * (2 * i / 999.0 - 1);
        const ScanSeries s = Filled(v);
        const Picture pic = Draw(s, 0, 1000, 1400);
        const int left = pic.layout.plot.left(), right = pic.layout.plot.right();
        int lowest = -1, highest = pic.lane.bottom() + 1;
        for (int x = left; x < left + 10; ++x) lowest = std::max(lowest, pic.Rows(x).second);
        for (int x = right - 10; x <= right; ++x)
            if (pic.Rows(x).first >= 0) highest = std::min(highest, pic.Rows(x).first);
        const int mid = pic.Rows((left + right) / 2).first;
        const int h = pic.lane.height();
        QVERIFY2(lowest > pic.lane.bottom() - h / 6, "the lowest value is not near the bottom");
        QVERIFY2(highest < pic.lane.top() + h / 6, "the highest value is not near the top");
        QVERIFY2(std::abs(mid - pic.lane.center().y()) < h / 10, "zero is not in the middle");
    }

    // A plot opened before the first record: lanes, no data, nothing read.
    // At the deepest zoom the line runs to records left and right of the view: it is drawn up to
    // the plot's edge and never into the labels beside it.
    void aDeepZoomsLineStaysInsideItsLane() {
        std::vector<double> v;
        for (int i = 0; i < 200; ++i) v.push_back(i % 2 ? 1e6 : -1e6);
        const ScanSeries s = Filled(v);
        const Picture pic = Draw(s, 100.9, 104.4);
        int outside = 0, inside = 0;
        for (int y = pic.lane.top(); y <= pic.lane.bottom(); ++y) {
            // Right of the lane's name (which is written in its colour) up to the plot.
            for (int x = 70; x < pic.lane.left(); ++x) outside += pic.LaneColorAt(x, y);
            for (int x = pic.image.width() - 1; x > pic.lane.right(); --x)
                outside += pic.LaneColorAt(x, y);
            inside += pic.LaneColorAt(pic.lane.left() + 2, y);
        }
        QVERIFY(inside > 0);  // the line into the view from the record before it
        QCOMPARE(outside, 0);
    }

    // Every lane of the plot has a colour of its own, and none is the NaN shade's or the
    // trigger's.
    void everyLaneHasAColourOfItsOwn() {
        std::vector<QRgb> seen;
        for (int lane = 0; lane < 9; ++lane) {
            const QRgb c = LaneColor(lane).rgb();
            QVERIFY(std::find(seen.begin(), seen.end(), c) == seen.end());
            QVERIFY(c != kTriggerColor.rgb());
            QVERIFY(c != qRgb(0, 0, 0) && c != qRgb(0xff, 0xc8, 0xc8));  // infinities, NaN
            seen.push_back(c);
        }
    }

    // A read-out shows a recorded value as the log writes it, so the screen and Data.Txt agree
    // to the last digit; a scaled lane has no log text and shows twelve digits.
    void readOutsShowValuesAsTheLogHoldsThem_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("eight digits and three decimals")
            << 12345678.901 << false << 1.0 << "12345678.901";
        QTest::newRow("beyond a float's digits")
            << 1000000000.375 << false << 1.0 << "1000000000.375";
        QTest::newRow("a negative rounding to zero") << -0.0004 << false << 1.0 << "-0.000";
        QTest::newRow("negative zero") << -0.0 << false << 1.0 << "-0.000";
        QTest::newRow("an integer lane") << -42.0 << true << 1.0 << "-42";
        QTest::newRow("infinity") << double(INFINITY) << false << 1.0 << "+INF";
        QTest::newRow("scaled") << 1234567.0 << false << 0.001 << "1234.567";
    }
    void readOutsShowValuesAsTheLogHoldsThem() {
        QFETCH(double, value);
        QFETCH(bool, integer);
        QFETCH(double, scale);
        QFETCH(QString, text);
        LaneStyle style;
        style.integer = integer;
        style.scale = scale;
        QCOMPARE(ValueText(style.Shown(value), style), text);
    }

    // The x axis' name keeps clear of a tick label at the plot's left edge: no number runs into
    // "record".
    void theXAxisNameIsClearOfItsFirstTick() {
        std::vector<double> v(1000, 1.0);
        const ScanSeries s = Filled(v);
        const Picture pic = Draw(s, 0, 1000);
        QCOMPARE(XTicks(pic.view, 10).front().second, QStringLiteral("0"));
        const int left = pic.layout.plot.left();
        int ink = 0;
        for (int y = pic.layout.plot.bottom() + 4; y < pic.image.height(); ++y)
            for (int x = left - 5; x < left; ++x)
                ink += pic.image.pixel(x, y) != qRgb(255, 255, 255);
        QCOMPARE(ink, 0);
    }

    // Zoomed in on records older than the detail window, each bin spans many columns: it is
    // drawn across all of them, never a blank that reads as missing data.
    void oldRecordsAreDrawnAsWholeBinsWithoutGaps() {
        ScanSeries s(1, {256, 16, 64});
        std::vector<double> v(4000);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 50);
        s.Append(v.data(), static_cast<int64_t>(v.size()));
        QVERIFY(s.ExactFrom() > 200);
        QCOMPARE(s.BinWidth(), int64_t{64});  // coarsened twice: 4,000 records in 64 bins
        const Picture pic = Draw(s, 0, 200);
        int blank = 0;
        for (int x = pic.lane.left(); x <= pic.lane.right(); ++x) blank += pic.Rows(x).first < 0;
        QCOMPARE(blank, 0);
    }

    void anEmptySeriesDrawsEmptyLanes() {
        const ScanSeries s(1);
        const Picture pic = Draw(s, 0, 8);
        for (int x = pic.layout.plot.left(); x <= pic.layout.plot.right(); ++x)
            QCOMPARE(pic.Rows(x).first, -1);
        QCOMPARE(HoverText(s, pic.view, 0, 0), QString());
    }

    void ticksAreRoundAndLabelsTellNeighboursApart() {
        struct Case {
            double lo, hi;
            int count;
            double step;
        };
        for (const Case c : {Case{0, 10, 5, 2}, Case{-4000.92, 104024, 5, 50000},
                             Case{999.9995, 1000.0006, 6, 0.0002}, Case{0, 1, 3, 0.5},
                             Case{-1.7e308, 1.7e308, 4, 1e308}})
            QCOMPARE(TickStep(c.lo, c.hi, c.count), c.step);
        QCOMPARE(TickLabel(1000.0002, 0.0002), QStringLiteral("1000.0002"));
        QCOMPARE(TickLabel(20000, 20000), QStringLiteral("20000"));
        QCOMPARE(TickLabel(1e308, 1e308), QStringLiteral("1e+308"));
        QCOMPARE(TickLabel(5.5e-7, 5e-8), QStringLiteral("5.5e-07"));
        QCOMPARE(AxisNumber(-INFINITY), QStringLiteral("-INF"));

        PlotView view;
        view.x0 = 1'100'000;
        view.x1 = 1'200'000;
        const auto ticks = XTicks(view, 5);
        QVERIFY(!ticks.empty());
        QCOMPARE(ticks.front().second, QStringLiteral("1100000"));
        view.period = 0.001;  // 1 ms per record: 100 s in view
        QCOMPARE(XTicks(view, 5).front().second, QStringLiteral("1100"));
        view.x0 = 0;
        view.x1 = 50;
        QCOMPARE(XTicks(view, 5).at(1).second, QStringLiteral("10"));  // ms
    }
};

QTEST_MAIN(TestPlotRender)
#include "tst_plotrender.moc"
