// Derived lanes in the live plot: the plot settings' [Math] lanes are lanes of the plot, their
// values the same as a plain computation over the same records however the records were cut
// into batches (the state of ddt and integ carried from one drain to the next), and a definition
// that does not compile is named in the window with its column while the others are shown.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "plot/liveplot.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"
#include "scan/recordstream.h"
#include "tests/support/fakeclock.h"

namespace {

constexpr double kPeriod = 0.002;

// A smooth value per record and lane: ddt and integ of it differ from record to record.
double Value(int64_t x, const PlotLane& lane) {
    return 100 * std::sin(static_cast<double>(x) * 0.013 + lane.offset) + lane.offset;
}

void Fill(std::vector<unsigned char>& buffer, int64_t first, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        unsigned char* r = buffer.data() + kLeadBytes + k * kRecordBytes;
        for (const PlotLane& lane : kPlotLaneTable) {
            if (lane.isInt) {
                const auto i = static_cast<int32_t>(first + k);
                std::memcpy(r + lane.offset, &i, 4);
            } else {
                const double v = Value(first + k, lane);
                std::memcpy(r + lane.offset, &v, 8);
            }
        }
    }
}

}  // namespace

class TestDerivedPlot : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    static PlotWindow* Window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("LivePlot")) return qobject_cast<PlotWindow*>(w);
        return nullptr;
    }

    void WriteSettings(const char* text) {
        QDir(dir_.path()).mkpath(QStringLiteral("scanbench"));
        std::ofstream(dir_.filePath(QStringLiteral("scanbench/plot.ini")).toStdString()) << text;
    }

  private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8()); }

    void derivedLanesEqualTheirComputationAcrossBatchesAndABadOneIsNamed() {
        WriteSettings(
            "[Plot]\nPeriod=0.002\n"
            "[Math]\n"
            "speed[mm/s]=ddt(c2)\n"
            "area=integ(c3)*2\n"
            "bad=c2 + nosuch\n"
            "both=speed + area\n");
        RecordStream stream;
        LivePlot live;
        stream.Subscribe(live);
        stream.PublishBegin(ScanBegin{});
        live.Show(QStringLiteral("Probe.exe - Live Plot"));
        PlotWindow* w = Window();
        QVERIFY(w);
        FakeClock clock;
        w->SetClock(clock);

        // Uneven batches, each drained by a frame of its own, so each is evaluated alone.
        std::vector<unsigned char> buffer(kScanBufferBytes, 0);
        int64_t published = 0;
        for (int32_t count : {1, 7, 2000, 333, 1500}) {
            Fill(buffer, published, count);
            stream.PublishBatch(buffer.data(), count);
            published += count;
            clock.counter += 100'000'000;
            w->RunFrame();
        }

        const ScanSeries& s = w->Series();
        QCOMPARE(s.Lanes(), kPlotLanes + 3);
        QCOMPARE(s.Count(), published);
        QCOMPARE(QString::fromStdString(w->View().Name(kPlotLanes)), QStringLiteral("speed"));
        QCOMPARE(QString::fromStdString(w->View().Style(kPlotLanes).unit), QStringLiteral("mm/s"));
        QCOMPARE(QString::fromStdString(w->View().Name(kPlotLanes + 2)), QStringLiteral("both"));

        // The same computed here, record by record.
        const PlotLane& c2 = kPlotLaneTable[1];
        const PlotLane& c3 = kPlotLaneTable[2];
        double sum = 0;
        for (int64_t x = 0; x < published; ++x) {
            sum += Value(x, c3);
            const double speed = x == 0 ? NAN : (Value(x, c2) - Value(x - 1, c2)) / kPeriod;
            const double area = sum * kPeriod * 2;
            QVERIFY2(
                x == 0 ? std::isnan(s.Value(kPlotLanes, x))
                       : std::abs(s.Value(kPlotLanes, x) - speed) <= 1e-9 * std::abs(speed) + 1e-9,
                qPrintable(QStringLiteral("speed at %1").arg(x)));
            QVERIFY2(std::abs(s.Value(kPlotLanes + 1, x) - area) <= 1e-9 * std::abs(area) + 1e-9,
                     qPrintable(QStringLiteral("area at %1").arg(x)));
            if (x > 0)
                QVERIFY(std::abs(s.Value(kPlotLanes + 2, x) - (speed + area)) <=
                        1e-9 * std::abs(speed + area) + 1e-9);
        }

        // The bad definition named with where its fault is ("bad=c2 + nosuch": "nosuch" starts at
        // column 10).
        const QString notes = w->Notes();
        QVERIFY2(notes.contains(QStringLiteral("bad=c2 + nosuch")), qPrintable(notes));
        QVERIFY2(notes.contains(QStringLiteral("column 10")), qPrintable(notes));
        QVERIFY2(notes.contains(QStringLiteral("nosuch")), qPrintable(notes));

        // A lane like the others: measured in the read-out, a trigger source (its rising
        // crossings of 0 where c2's sine turns upwards).
        w->ShowMeasures(true);
        QVERIFY2(w->Readout().contains(QStringLiteral("speed")), qPrintable(w->Readout()));
        TriggerSettings t;
        t.lane = kPlotLanes;
        t.level = 0;
        t.hysteresis = 100;
        t.mode = TriggerMode::Normal;
        w->SetTrigger(true, t);
        w->SetWindowSeconds(0.1);
        for (int i = 0; i < 4; ++i) {
            Fill(buffer, published, 2000);
            stream.PublishBatch(buffer.data(), 2000);
            published += 2000;
            clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
            w->RunFrame();
        }
        const auto point = static_cast<int64_t>(w->Overlay().trigger);
        QVERIFY(point > 0);
        QVERIFY(s.Value(kPlotLanes, point) >= 0 && s.Value(kPlotLanes, point - 1) < 0);
        w->SetTrigger(false, t);

        // A new scan starts the state afresh: its first record has no ddt, the sum starts over.
        stream.PublishEnd(RecordLedger{});
        stream.PublishBegin(ScanBegin{});
        Fill(buffer, 0, 5);
        stream.PublishBatch(buffer.data(), 5);
        w->RunFrame();
        QCOMPARE(s.Count(), int64_t{5});
        QVERIFY(std::isnan(s.Value(kPlotLanes, 0)));
        QVERIFY(std::abs(s.Value(kPlotLanes + 1, 0) - Value(0, c3) * kPeriod * 2) < 1e-12);

        live.Close();
        stream.Unsubscribe(live);
    }
};

QTEST_MAIN(TestDerivedPlot)
#include "tst_derivedplot.moc"
