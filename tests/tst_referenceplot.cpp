// The reference trace in the plot window: held while the trigger shows a window, it stays aligned
// at the trigger point as later windows come, and the read-out gives live minus reference per
// lane; a recorded log that cannot be loaded is said above the lanes and leaves no reference.
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <vector>

#include "plot/plotwindow.h"
#include "plot/referencetrace.h"
#include "tests/support/fakeclock.h"

namespace {

constexpr int kLanes = 3;

QStringList Names() {
    return {QStringLiteral("count"), QStringLiteral("saw"), QStringLiteral("shape")};
}

// A saw of period 100 on lane 1 (rising through 0 once a period), the same saw plus `lift` on
// lane 2.
void Feed(ScanSeries& s, int64_t n, double lift) {
    std::vector<double> rows;
    for (int64_t x = s.Count(); x < s.Count() + n; ++x) {
        const double saw = static_cast<double>(x % 100) - 50;
        rows.insert(rows.end(), {static_cast<double>(x), saw, saw + lift});
    }
    s.Append(rows.data(), n);
}

// The read-out's figures of a lane's difference line: count, mean, rms, min, max.
QStringList DifferenceOf(const QString& readout, const QString& lane) {
    const QStringList lines = readout.split(QLatin1Char('\n'));
    const auto header = lines.indexOf(QRegularExpression(QStringLiteral("^live - reference.*")));
    for (qsizetype i = header + 1; header >= 0 && i < lines.size(); ++i)
        if (lines[i].startsWith(lane + QLatin1Char(' ')))
            return lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
    return {};
}

}  // namespace

class TestReferencePlot : public QObject {
    Q_OBJECT

  private slots:
    void heldAtTheTriggerTheDifferenceIsReadOut() {
        ScanSeries s(kLanes);
        FakeClock clock;
        PlotWindow w(s, Names(), PlotWindow::Kind::Live);
        w.SetClock(clock);
        w.SetWindowSeconds(0.02);  // 400 records at 20,000 a second
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TriggerSettings t;
        t.lane = 1;
        t.level = 0;
        t.hysteresis = 10;
        t.mode = TriggerMode::Normal;
        w.SetTrigger(true, t);
        const auto frames = [&](int n, double lift) {
            for (int i = 0; i < n; ++i) {
                Feed(s, 1600, lift);
                clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
                w.RunFrame();
            }
        };
        frames(10, 0);
        QVERIFY(w.Overlay().trigger >= 0);
        QTest::keyClick(&w, Qt::Key_H);
        QVERIFY(!w.Reference().Empty());
        QCOMPARE(w.Reference().Alignment(), ReferenceTrace::Align::Trigger);
        const double heldAt = w.Overlay().trigger;

        // Later windows, lane 2 lifted by 2.5: aligned at each new trigger point, the saw itself
        // is no different and lane 2 differs by exactly the lift.
        frames(5, 2.5);
        QVERIFY(w.Overlay().trigger > heldAt);
        const QString readout = w.Readout();
        const QStringList saw = DifferenceOf(readout, QStringLiteral("saw"));
        const QStringList shape = DifferenceOf(readout, QStringLiteral("shape"));
        QVERIFY2(saw.size() == 5 && shape.size() == 5, qPrintable(readout));
        const double span = w.View().x1 - w.View().x0;
        QCOMPARE(saw[0].toDouble(), std::floor(span));  // every record of the view compared
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(saw[i].toDouble(), 0.0);
            QCOMPARE(shape[i].toDouble(), 2.5);
        }

        // Aligned at a record half a period off instead: the saw's difference is no longer 0.
        w.AlignReferenceAtRecord(w.Overlay().trigger + 50);
        const QStringList off = DifferenceOf(w.Readout(), QStringLiteral("saw"));
        QVERIFY2(off.size() == 5 && off[3].toDouble() < -1, qPrintable(w.Readout()));

        QTest::keyClick(&w, Qt::Key_H, Qt::ShiftModifier);
        QVERIFY(w.Reference().Empty());
        QVERIFY(!w.Readout().contains(QStringLiteral("reference")));
    }

    void anUnreadableLogIsSaidAndAReadableOneLoads() {
        QTemporaryDir dir;
        ScanSeries s(kLanes);
        Feed(s, 1000, 0);
        PlotWindow w(s, Names(), PlotWindow::Kind::File);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const QString missing = dir.filePath(QStringLiteral("Missing.Txt"));
        const QString why = w.LoadReference(missing);
        QVERIFY2(why.contains(missing) && why.contains(QStringLiteral("No such file")),
                 qPrintable(why));
        QVERIFY2(w.Notes().contains(why), qPrintable(w.Notes()));
        QVERIFY(w.Reference().Empty());

        const QString log = dir.filePath(QStringLiteral("Data.Txt"));
        {
            std::ofstream out(log.toStdString());
            for (int k = 0; k < 10; ++k)
                out << k << "\t\t" << k << ".000\t\t0.000\t\t0.000\t\t0.000\t\t0.000\t\t0.000\r\n";
        }
        QCOMPARE(w.LoadReference(log, 0), QString());
        QVERIFY(!w.Notes().contains(missing));
        QCOMPARE(w.Reference().Records(), int64_t{10});
        QCOMPARE(w.Reference().At(1, w.View().x0 + 3), 3.0);  // its first line at the view's start
    }
};

QTEST_MAIN(TestReferencePlot)
#include "tst_referenceplot.moc"
