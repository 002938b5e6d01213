// The plot window's panes, offscreen: the amplitude pane opened by A shows a sine of amplitude A
// as A at its frequency, follows a change of window, lane and range from its controls, takes the
// trigger's capture (not the view) after a trigger, says a NaN in its range instead of drawing
// it; the read-out panel gives a chosen lane's step figures between the cursors.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <numbers>
#include <vector>

#include "plot/amplitudepane.h"
#include "plot/plotrender.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"
#include "tests/support/fakeclock.h"

namespace {

constexpr double kPi = std::numbers::pi;

QStringList LaneNames() {
    QStringList names;
    for (const RecordLane& lane : kRecordLaneTable) names << QString::fromLatin1(lane.name);
    return names;
}

// Lane 0 a sine of 0.5 on bin 64 of 4096 records plus 2; lane 1 a sine of 3 on bin 300; lane 2
// a NaN at record 3000 in a sine of 1 on bin 64.
ScanSeries Sines() {
    ScanSeries s(3);
    std::vector<double> rows;
    for (int64_t r = 0; r < 4096; ++r) {
        const double t = static_cast<double>(r) / 4096;
        rows.push_back(2 + 0.5 * std::sin(2 * kPi * 64 * t));
        rows.push_back(3 * std::cos(2 * kPi * 300 * t));
        rows.push_back(r == 3000 ? NAN : std::sin(2 * kPi * 64 * t));
    }
    s.Append(rows.data(), 4096);
    return s;
}

// Pixels of the lane's colour in the pane's picture.
int LanePixels(PlotWindow& w, int lane) {
    QImage image(800, 240, QImage::Format_RGB32);
    {
        QPainter p(&image);
        w.Amplitudes().Render(p, image.rect());
    }
    const QRgb c = LaneColor(lane).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == c;
    return n;
}

double Figure(const QString& text, const QString& name) {
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(" ([-0-9.e+]+)"))
            .match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : NAN;
}

}  // namespace

class TestPlotPanes : public QObject {
    Q_OBJECT

  private slots:
    void theAmplitudePaneShowsASineAsItsAmplitudeAndFollowsItsControls() {
        const ScanSeries s = Sines();
        PlotWindow w(s, {QStringLiteral("Col 1"), QStringLiteral("Col 2"), QStringLiteral("Col 3")},
                     PlotWindow::Kind::File);
        w.SetPeriod(1.0 / 4096);  // bin k at k Hz
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_A);
        QVERIFY(w.AmplitudesShown());
        const AmplitudePaneModel& m = w.Amplitudes().Model();
        QVERIFY2(m.HasSpectrum(), m.Missing().c_str());
        QCOMPARE(m.First(), int64_t{0});
        QCOMPARE(m.End(), int64_t{4096});
        QVERIFY(std::abs(m.Peaks().at(0).frequency - 64) < 0.05);
        QVERIFY(std::abs(m.Peaks()[0].amplitude - 0.5) < 1e-6);
        QVERIFY2(
            m.Title() == "Col 1, hann window, view: records 0 .. 4095, N = 4096, frequency in Hz",
            m.Title().c_str());
        QVERIFY2(w.Amplitudes().PeakText().contains(QStringLiteral("1  64 Hz  0.5")),
                 qPrintable(w.Amplitudes().PeakText()));
        QVERIFY(LanePixels(w, 0) > 100);

        AmplitudeToolRow& row = w.Amplitudes().Controls();
        row.window->setCurrentIndex(static_cast<int>(WindowFunction::FlatTop));
        QVERIFY(m.Title().find("flat-top") != std::string::npos);
        QVERIFY(std::abs(m.Peaks().at(0).amplitude - 0.5) < 0.5 * 0.0012);  // 0.01 dB
        row.lane->setCurrentIndex(1);
        QVERIFY(m.Title().find("Col 2, flat-top window") == 0);
        QVERIFY(std::abs(m.Peaks().at(0).frequency - 300) < 0.05);
        QVERIFY(std::abs(m.Peaks()[0].amplitude - 3) < 3 * 0.0012);
        row.decibels->setChecked(true);
        QVERIFY2(w.Amplitudes().PeakText().contains(QStringLiteral("(9.54")),
                 qPrintable(w.Amplitudes().PeakText()));

        // Between the cursors: none until they are shown, then their records.
        row.range->setCurrentIndex(static_cast<int>(AmplitudeRange::Cursors));
        QVERIFY(!m.HasSpectrum());
        QVERIFY(m.Missing().find("cursors are not shown") != std::string::npos);
        w.ShowCursors(true);
        w.SetCursor(0, 1024);
        w.SetCursor(1, 3071);
        QCOMPARE(m.First(), int64_t{1024});
        QCOMPARE(m.End(), int64_t{3072});
        QVERIFY(std::abs(m.Peaks().at(0).frequency - 300) < 0.05);
        QVERIFY(m.Title().find("between the cursors: records 1024 .. 3071, N = 2048") !=
                std::string::npos);

        // A NaN in the range: said in the picture's place, no line, no peak.
        row.range->setCurrentIndex(static_cast<int>(AmplitudeRange::View));
        row.lane->setCurrentIndex(2);
        QVERIFY(!m.HasSpectrum());
        QVERIFY2(m.Missing().find("record 3000 is NAN") == 0, m.Missing().c_str());
        QVERIFY(w.Amplitudes().PeakText().isEmpty());
        QCOMPARE(LanePixels(w, 2), 0);
        // A file's view has no trigger to take a capture from.
        row.range->setCurrentIndex(static_cast<int>(AmplitudeRange::Trigger));
        QCOMPARE(m.Missing(), std::string("a recorded log has no trigger"));

        // The PNG export shows the pane between the lanes and the read-out, as the window does.
        row.lane->setCurrentIndex(1);
        row.range->setCurrentIndex(static_cast<int>(AmplitudeRange::View));
        const QString path = QDir::temp().filePath(QStringLiteral("tst_plotpanes.png"));
        QVERIFY(w.ExportPng(path).isEmpty());
        const QImage with(path);
        // A choice made in the pane's lists hands the keys back: A closes the pane.
        row.lane->setFocus();
        emit row.lane->activated(1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QVERIFY(!w.AmplitudesShown());
        QVERIFY(w.ExportPng(path).isEmpty());
        const QImage without(path);
        QFile::remove(path);
        QCOMPARE(with.height(), without.height() + w.Amplitudes().height());
        int lanePixels = 0;  // Col 2's spectrum, below the lanes
        for (int y = without.height() - 40; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                lanePixels += with.pixel(x, y) == LaneColor(1).rgb();
        QVERIFY(lanePixels > 100);
    }

    void afterATriggerThePaneTakesTheCaptureNotTheView() {
        ScanSeries s(kRecordLanes);
        FakeClock clock;
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::Live);
        w.SetClock(clock);
        w.SetWindowSeconds(0.02);  // 400 records at 20,000 per second
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowAmplitudes(true);
        AmplitudeToolRow& row = w.Amplitudes().Controls();
        row.lane->setCurrentIndex(1);
        row.range->setCurrentIndex(static_cast<int>(AmplitudeRange::Trigger));
        const AmplitudePaneModel& m = w.Amplitudes().Model();
        QCOMPARE(m.Missing(), std::string("the trigger is off (the trigger row turns it on)"));
        TriggerSettings t;
        t.lane = 0;
        t.level = 50;
        t.mode = TriggerMode::Single;
        w.SetTrigger(true, t);
        QCOMPARE(m.Missing(), std::string("waiting for a triggered window"));
        // Lane 0 a saw the trigger fires on; lane 1 a sine at 1/8 per record before record
        // 16,000, at 1/16 after.
        const auto feed = [&s](int64_t n) {
            std::vector<double> rows;
            for (int64_t x = s.Count(); x < s.Count() + n; ++x)
                for (int lane = 0; lane < kRecordLanes; ++lane) {
                    const double f = x < 16000 ? 0.125 : 0.0625;
                    rows.push_back(lane == 0   ? static_cast<double>(x % 1000)
                                   : lane == 1 ? std::sin(2 * kPi * f * static_cast<double>(x))
                                               : 0.0);
                }
            s.Append(rows.data(), n);
        };
        for (int i = 0; i < 20; ++i) {
            feed(1600);
            clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
            w.RunFrame();
        }
        QCOMPARE(w.TriggerStateText(), QStringLiteral("stopped: R re-arms"));
        QVERIFY2(m.HasSpectrum(), m.Missing().c_str());
        const int64_t first = m.First(), end = m.End();
        QVERIFY(first <= 50 && 50 < end);
        QVERIFY(std::abs(m.Peaks().at(0).frequency - 0.125) < 0.002);
        QVERIFY(m.Title().find("trigger capture") != std::string::npos);
        // The whole scan in view: the capture stays what the pane transforms.
        w.ShowAll();
        QCOMPARE(m.First(), first);
        QCOMPARE(m.End(), end);
        // Over the view: the view's records, here the last quarter of the scan.
        w.Zoom(4, static_cast<double>(s.Count()));
        row.range->setCurrentIndex(static_cast<int>(AmplitudeRange::View));
        QCOMPARE(m.End(), s.Count());
        QVERIFY(std::abs(m.Peaks().at(0).frequency - 0.0625) < 0.002);
    }

    void aFollowedViewsSpectrumIsTakenAtMostFiveTimesASecond() {
        ScanSeries s(kRecordLanes);
        FakeClock clock;
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::Live);
        w.SetClock(clock);
        w.SetWindowSeconds(0.1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowAmplitudes(true);
        const AmplitudePaneModel& m = w.Amplitudes().Model();
        std::vector<double> rows(static_cast<std::size_t>(1600 * kRecordLanes));
        for (int frame = 0; frame < 30; ++frame) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i] = std::sin(static_cast<double>(s.Count() * kRecordLanes + i) / 90);
            s.Append(rows.data(), 1600);
            clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
            w.RunFrame();
            // Never more than 200 ms of records (4,000 at 20,000 a second) behind the view.
            QVERIFY(m.HasSpectrum());
            QVERIFY2(m.End() >= s.Count() - 4000, m.Title().c_str());
        }
        // 30 steps of 80 ms: 2.4 s, at most 5 spectra a second (and the first).
        QVERIFY2(m.Transforms() >= 10 && m.Transforms() <= 13,
                 qPrintable(QString::number(m.Transforms())));
        // Records stop coming (the scan stopped, the file stopped growing): once the interval
        // has passed, the pane shows the last records, not those of the last spectrum taken.
        for (int frame = 0; frame < 4; ++frame) {
            clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
            w.RunFrame();
        }
        QCOMPARE(m.End(), s.Count());
        // Held, the view's own records at once.
        w.SetFollowing(false);
        w.Pan(-100);
        QCOMPARE(m.End(), static_cast<int64_t>(s.Boundary(w.View().x1)));
    }

    void theReadoutGivesTheStepFiguresOfTheChosenLaneBetweenTheCursors() {
        // A ramp from 0 at record 100 to 10 at record 200, then flat; a NaN in lane 1.
        ScanSeries s(2);
        std::vector<double> rows;
        for (int64_t r = 0; r < 400; ++r) {
            rows.push_back(10.0 * std::clamp<double>(static_cast<double>(r - 100) / 100, 0, 1));
            rows.push_back(r == 250 ? NAN : 1.0);
        }
        s.Append(rows.data(), 400);
        PlotWindow w(s, {QStringLiteral("Col 1"), QStringLiteral("Col 2")}, PlotWindow::Kind::File);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SetStepLane(0);
        QVERIFY(!w.Readout().contains(QStringLiteral("step figures")));  // no cursors, no figures
        w.ShowCursors(true);
        w.SetCursor(0, 0);
        w.SetCursor(1, 399);
        const QString text = w.Readout();
        QVERIFY2(text.contains(QStringLiteral("step figures of Col 1, records 0 .. 399")),
                 qPrintable(text));
        // Times from record 0: 10 % (1) at record 110, 90 % (9) at 190, inside 2 % of the step
        // (9.8) from 198 on, the extreme first reached at 200; no overshoot.
        struct Expected {
            const char* name;
            double value;
        };
        const Expected records[] = {{"initial", 0},
                                    {"final", 10},
                                    {"rise (10-90 %)", 80},
                                    {"overshoot", 0},
                                    {"settling (2 % band)", 198},
                                    {"peak time", 200}};
        for (const Expected& e : records)
            QVERIFY2(std::abs(Figure(text, QString::fromLatin1(e.name)) - e.value) < 1e-6,
                     qPrintable(QString::fromLatin1(e.name) + QStringLiteral(": ") + text));
        QVERIFY(text.contains(QStringLiteral("80 records")));
        w.SetPeriod(0.001);
        const QString seconds = w.Readout();
        QVERIFY2(std::abs(Figure(seconds, QStringLiteral("rise (10-90 %)")) - 0.08) < 1e-9,
                 qPrintable(seconds));
        QVERIFY(std::abs(Figure(seconds, QStringLiteral("settling (2 % band)")) - 0.198) < 1e-9);
        QVERIFY(seconds.contains(QStringLiteral("peak time 0.2 s")));
        // A NaN between the cursors is named, not measured.
        w.SetStepLane(1);
        QVERIFY2(w.Readout().contains(QStringLiteral("none: a value is not finite (record 250)")),
                 qPrintable(w.Readout()));
    }
};

QTEST_MAIN(TestPlotPanes)
#include "tst_plotpanes.moc"
