// The plot window, offscreen: a single-record spike among a million flat records changes the
// picture in its lane and nowhere else; follow mode scrolls, zooming pauses it and F returns to
// it; the main window opens the plot by F2 and by its background menu, under its title, and
// closing the plot leaves the scan alone; the exports.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "app/mainwindow.h"
#include "plot/plotoverlay.h"
#include "plot/plotrender.h"
#include "plot/plotwindow.h"
#include "plot/qttext.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakedevice.h"

namespace {

QStringList LaneNames() {
    QStringList names;
    for (const RecordLane& lane : kRecordLaneTable) names << QString::fromLatin1(lane.name);
    return names;
}

QImage Render(const ScanSeries& s, double x0, double x1) {
    QImage image(1200, 800, QImage::Format_RGB32);
    PlotView view;
    view.names = ToUtf8List(LaneNames());
    view.x0 = x0;
    view.x1 = x1;
    QPainter p(&image);
    RenderPlot(p, image.rect(), s, view);
    return image;
}

int DifferingPixels(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Following: the newest record lies in the last pixel column, whose end may reach past it (the
// view moves by whole columns).
bool ShowsNewest(const PlotWindow& w, const ScanSeries& s) {
    const double count = static_cast<double>(s.Count());
    const double x1 = w.View().x1;
    return x1 >= count && x1 < count + std::max(1.0, (x1 - w.View().x0) / 300);
}

void Feed(ScanSeries& s, int64_t records, double value = 1.0) {
    std::vector<double> rows(static_cast<std::size_t>(records * s.Lanes()), value);
    s.Append(rows.data(), records);
}

// `frames` of the window's timer, a follow step (80 ms) apart on the manual clock, each after
// `perFrame` records arrived.
void RunFrames(PlotWindow& w, ScanSeries& s, FakeClock& clock, int frames, int64_t perFrame) {
    for (int i = 0; i < frames; ++i) {
        if (perFrame > 0) Feed(s, perFrame);
        clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
        w.RunFrame();
    }
}

}  // namespace

class TestPlotWindow : public QObject {
    Q_OBJECT

  private slots:
    void spikeAmongAMillionFlatRecordsShowsInItsLaneOnly() {
        constexpr int64_t kRecords = 1'000'000;
        constexpr int kSpikeLane = 3;
        ScanSeries flat(kRecordLanes), spiked(kRecordLanes);
        std::vector<double> rows(static_cast<std::size_t>(kRecords * kRecordLanes), 1.0);
        flat.Append(rows.data(), kRecords);
        rows[static_cast<std::size_t>(654'321 * kRecordLanes + kSpikeLane)] = 1.5;
        spiked.Append(rows.data(), kRecords);

        const QImage a = Render(flat, 0, kRecords), b = Render(spiked, 0, kRecords);
        PlotView view;
        const PlotLayout layout(a.rect(), view, kRecordLanes);
        for (int lane = 0; lane < kRecordLanes; ++lane) {
            const int differ = DifferingPixels(a, b, layout.Lane(lane).adjusted(0, 1, 0, -1));
            if (lane == kSpikeLane)
                QVERIFY2(differ > 0, "the spike left no trace in its lane");
            else
                QCOMPARE(differ, 0);
        }
        // The curve reaches the top of its lane in the column that holds the record.
        const QRect r = layout.Lane(kSpikeLane);
        const int column = r.left() + static_cast<int>(654'321.0 / kRecords * r.width());
        bool top = false;
        for (int x = column - 1; x <= column + 1; ++x)
            for (int y = r.top(); y < r.top() + r.height() / 4; ++y)
                top |= b.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY(top);
    }

    // Cursors shown over a view wider than the records lie on records, where the read-out puts
    // them, not past the last one.
    void cursorsShownOverAViewWiderThanTheRecordsLieOnRecords() {
        ScanSeries s(kRecordLanes);
        std::vector<double> row(kRecordLanes, 1.0);
        s.Append(row.data(), 1);
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::File);
        w.Zoom(8, 0);  // out, past the record
        QVERIFY2(w.View().x1 >= 3, qPrintable(QString::number(w.View().x1)));
        w.ShowCursors(true);
        QCOMPARE(w.Overlay().cursor[0], 0.5);
        QCOMPARE(w.Overlay().cursor[1], 0.5);
        QVERIFY2(w.Readout().startsWith(QStringLiteral("x1 = 0   x2 = 0")),
                 qPrintable(w.Readout()));
    }

    void followScrollsZoomPausesAndFReturns() {
        ScanSeries s(kRecordLanes);
        FakeClock clock;
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::Live);
        w.SetClock(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.Following());
        w.SetWindowSeconds(0.2);
        // 20,000 records per second for a second, as the tick would hand them over.
        RunFrames(w, s, clock, 13, 1600);
        QCOMPARE(w.Rate(), 20000.0);
        QVERIFY(ShowsNewest(w, s));
        const double span = w.View().x1 - w.View().x0;
        QVERIFY2(std::abs(span - 4000) <= 0.03 * 4000, qPrintable(QString::number(span)));

        // A wheel notch over the canvas zooms in around the cursor and holds the view.
        QWidget* canvas = w.childAt(w.width() / 2, w.height() / 2);
        QVERIFY(canvas);
        const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
        QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        QVERIFY(!w.Following());
        const PlotView held = w.View();
        QCOMPARE(held.x1 - held.x0, span / 1.25);
        RunFrames(w, s, clock, 3, 2000);
        QCOMPARE(w.View().x0, held.x0);

        QTest::keyClick(&w, Qt::Key_Home);
        QCOMPARE(w.View().x1, static_cast<double>(s.Count()));
        QTest::keyClick(&w, Qt::Key_Left);
        QCOMPARE(w.View().x0, 0.0);
        QTest::keyClick(&w, Qt::Key_F);
        QVERIFY(w.Following());
        RunFrames(w, s, clock, 1, 100);
        QVERIFY(ShowsNewest(w, s));
        QTest::keyClick(&w, Qt::Key_Space);
        QVERIFY(!w.Following());

        // A new scan starts from record 0 again.
        QTest::keyClick(&w, Qt::Key_End);
        s.Clear();
        w.NewScan(0);
        RunFrames(w, s, clock, 1, 50);
        QCOMPARE(w.View().x1, 50.0);
        QCOMPARE(w.View().x0, 0.0);
    }

    // Cursors by key and by drag, their read-out and the measurements: none of it paints the
    // lanes again; the PNG carries them.
    void cursorsAndMeasurementsDrawOverTheLanesWithoutRepaintingThem() {
        QTemporaryDir dir;
        ScanSeries s(kRecordLanes);
        std::vector<double> rows;
        for (int x = 0; x < 1000; ++x)
            for (int lane = 0; lane < kRecordLanes; ++lane) rows.push_back(x % 100 < 50 ? 1 : -1);
        s.Append(rows.data(), 1000);
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::File);
        // Held time: the status line's rate, once its interval passed on a slow run, lengthened
        // the tool row and resized the lanes in the middle of the cursor moves.
        FakeClock clock;
        w.SetClock(clock);
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.ExportPng(dir.filePath("plain.png")), QString());
        QTRY_VERIFY(w.LanePaints() > 0);
        QWidget* canvas = w.childAt(w.width() / 2, w.height() / 2);

        // Cursors and measurements: their read-out goes into a panel below the lanes, which
        // makes room for it once; nothing of it is drawn over the data.
        QTest::keyClick(&w, Qt::Key_M);
        QVERIFY(w.Overlay().measures);
        QVERIFY2(w.Readout().contains(QStringLiteral("records 0 .. 999 (view)")),
                 qPrintable(w.Readout()));
        QTest::qWait(50);
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage plain(shown.size(), QImage::Format_RGB32);
        {
            QPainter p(&plain);
            p.setFont(canvas->font());
            RenderPlot(p, plain.rect(), s, w.View());
        }
        QVERIFY(shown == plain);
        QTest::keyClick(&w, Qt::Key_C);
        QVERIFY(w.Overlay().cursors);
        QTRY_VERIFY(w.Readout().startsWith(QStringLiteral("x1 = ")));
        // The panel grows once for the cursors' lines. Its layout and the lanes' repaint at the
        // new size are applied here and now, not waited for: a slow run painted them late.
        QCoreApplication::sendPostedEvents();
        if (w.layout()) w.layout()->activate();
        canvas->repaint();
        const int64_t paints = w.LanePaints();
        const QSize canvasSize = canvas->size();
        const double c0 = w.Overlay().cursor[0];
        QTest::keyClick(&w, Qt::Key_Period);
        QVERIFY(w.Overlay().cursor[0] > c0);
        QTest::keyClick(&w, Qt::Key_Comma, Qt::ShiftModifier);
        QVERIFY(w.Overlay().cursor[0] < c0);
        w.SetCursor(0, 100);
        w.SetCursor(1, 350);
        QTest::mouseMove(canvas, QPoint(400, 300));
        QTest::qWait(50);
        canvas->repaint();  // whatever the moves asked of the canvas is painted now
        QCOMPARE(canvas->size(), canvasSize);
        QCOMPARE(w.LanePaints(), paints);

        const QString cursorText = CursorText(s, w.View(), w.Overlay());
        QVERIFY2(cursorText.startsWith(QStringLiteral("x1 = 100   x2 = 350   dx = 250 records")),
                 qPrintable(cursorText));
        QVERIFY(
            cursorText.contains(QStringLiteral("Col 2: y1 = 1.000   y2 = -1.000   dy = -2.000")));
        // 250 records of a square wave of period 100: rising at 200 and 300, mean 0.2, RMS 1.
        const auto [a, b] = MeasuredSpan(s, w.View(), w.Overlay());
        QCOMPARE(a, int64_t{100});
        QCOMPARE(b, int64_t{351});
        const auto lanes = MeasureLanes(s, w.View(), 100, 350);
        QCOMPARE(lanes.size(), std::size_t{kRecordLanes});
        QCOMPARE(lanes[0].m.count, int64_t{250});
        QCOMPARE(lanes[0].m.mean, 0.2);
        QCOMPARE(lanes[0].m.rms, 1.0);
        QCOMPARE(lanes[0].m.pp, 2.0);
        // Two rising edges are one period: too short to call a frequency; three are two.
        QVERIFY(lanes[0].tooShort);
        QVERIFY(std::isnan(lanes[0].frequency));
        QVERIFY(MeasureText(s, w.View(), w.Overlay()).contains(QStringLiteral("too short")));
        QCOMPARE(MeasureLanes(s, w.View(), 100, 450)[0].frequency, 0.01);  // per record
        w.SetPeriod(0.001);
        QCOMPARE(MeasureLanes(s, w.View(), 100, 450)[0].frequency, 10.0);  // Hz

        QCOMPARE(w.ExportPng(dir.filePath("marked.png")), QString());
        QVERIFY(QImage(dir.filePath("plain.png")) != QImage(dir.filePath("marked.png")));
    }

    // The followed window's length comes from the rate of the last seconds, not the whole scan's.
    void followWindowFollowsAChangeOfRate() {
        ScanSeries s(kRecordLanes);
        FakeClock clock;
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::Live);
        w.SetClock(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        RunFrames(w, s, clock, 19, 1600);  // 20,000 per second for 1.5 s
        QCOMPARE(w.Rate(), 20000.0);
        RunFrames(w, s, clock, 38, 160);  // a tenth of that for 3 s
        QCOMPARE(w.Rate(), 2000.0);
    }

    // The status line follows a few times a second; a load that has just ended shows its last
    // records at once when asked, not at the next key.
    void theStatusLineTakesTheLastRecordsWhenAsked() {
        ScanSeries s(kRecordLanes);
        FakeClock clock;
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::File);
        w.SetClock(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Feed(s, 10);
        clock.counter += int64_t{1'000'000'000};
        w.ShowAll();  // as a load in progress shows what it read so far
        QCOMPARE(w.StatusText(), QStringLiteral("10 records"));
        Feed(s, 90);
        w.ShowAll();  // as a load in progress shows what it read so far
        QCOMPARE(w.StatusText(), QStringLiteral("10 records"));
        w.RefreshStatus();
        QCOMPARE(w.StatusText(), QStringLiteral("100 records"));
    }

    // The trigger row says what the search is doing; a Single capture stops until R, and the
    // re-arm waits for the next edge after it. The level is drawn across its own lane only.
    void theTriggerSaysItsStateAndDrawsItsLevel() {
        ScanSeries s(kRecordLanes);
        FakeClock clock;
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::Live);
        w.SetClock(clock);
        w.SetWindowSeconds(0.02);  // 400 records at 20,000 per second
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TriggerSettings t;
        t.lane = 1;
        t.level = 50;
        t.mode = TriggerMode::Single;
        w.SetTrigger(true, t);
        QCOMPARE(w.TriggerStateText(), QStringLiteral("armed"));
        const auto saw = [&s](int64_t n) {
            std::vector<double> rows;
            for (int64_t x = s.Count(); x < s.Count() + n; ++x)
                for (int lane = 0; lane < kRecordLanes; ++lane)
                    rows.push_back(static_cast<double>(x % 1000));
            s.Append(rows.data(), n);
        };
        for (int i = 0; i < 20; ++i) {
            saw(1600);
            clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
            w.RunFrame();
        }
        QCOMPARE(w.TriggerStateText(), QStringLiteral("stopped: R re-arms"));
        QCOMPARE(w.Trigger().Shown(), int64_t{50});
        QTest::keyClick(&w, Qt::Key_R);
        QCOMPARE(w.TriggerStateText(), QStringLiteral("armed"));
        saw(1600);
        clock.counter += PlotWindow::kFollowFrameMs * int64_t{1'000'000};
        w.RunFrame();
        QCOMPARE(w.TriggerStateText(), QStringLiteral("stopped: R re-arms"));
        QCOMPARE(w.Trigger().Shown(), int64_t{32050});  // the first edge after the 32,000 there
        QCOMPARE(w.View().levelLane, 1);
        QCOMPARE(w.View().level, 50.0);

        Feed(s, 1000, 0.0);
        PlotView view = w.View();
        view.x0 = 0;
        view.x1 = static_cast<double>(s.Count());
        QImage plain(1200, 800, QImage::Format_RGB32), level(plain);
        view.levelLane = -1;
        {
            QPainter p(&plain);
            RenderPlot(p, plain.rect(), s, view);
        }
        view.levelLane = 1;
        {
            QPainter p(&level);
            RenderPlot(p, level.rect(), s, view);
        }
        const PlotLayout layout(plain.rect(), view, kRecordLanes);
        for (int row = 0; row < static_cast<int>(layout.laneOf.size()); ++row) {
            const int differ = DifferingPixels(plain, level, layout.Lane(row));
            if (layout.laneOf[static_cast<std::size_t>(row)] == 1)
                QVERIFY(differ > layout.plot.width() / 3);
            else
                QCOMPARE(differ, 0);
        }
    }

    // On a 1,024-pixel screen the whole window fits, long lane names included: cut in the
    // controls, whole in their tool tips.
    void theWindowFitsA1024PixelScreenAndCutsLongNames() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        const QString longName = QStringLiteral("Spindle feed position, measured at the carriage");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(("[Lane Col 2]\nName=" + longName + "\nUnit=mm\n").toUtf8());
        }
        ScanSeries s(kRecordLanes);
        Feed(s, 10'000'000 / 1000, 1.0);
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::Live);
        w.UseSettingsFile(path.toStdString());
        w.ShowCursors(true);
        w.ShowMeasures(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(w.minimumSizeHint().width() <= 1024,
                 qPrintable(QString::number(w.minimumSizeHint().width())));
        QVERIFY(w.width() <= 1024 && w.height() <= 768);
        bool cut = false;
        for (QCheckBox* box : w.findChildren<QCheckBox*>())
            if (box->toolTip() == longName) cut = box->text() != longName && box->text().size() > 5;
        QVERIFY(cut);
    }

    void hiddenLanesLeaveThePictureAndTheHover() {
        ScanSeries s(kRecordLanes);
        Feed(s, 10, 2.5);
        PlotView view;
        view.names = ToUtf8List(LaneNames());
        view.x0 = 0;
        view.x1 = 10;
        view.hidden.assign(kRecordLanes, true);
        view.hidden[1] = view.hidden[4] = false;
        const PlotLayout layout(QRect(0, 0, 1200, 800), view, kRecordLanes);
        QCOMPARE(layout.laneOf, (std::vector<int>{1, 4}));
        QCOMPARE(HoverText(s, view, 3, 4), QStringLiteral("record 3\nA1 = 2.500\nCol 5 = 2.500"));
        view.xName = "line";
        view.xOrigin = 1;
        QCOMPARE(HoverText(s, view, 3, 7),
                 QStringLiteral("lines 4 .. 7\nA1 = 2.500 .. 2.500\nCol 5 = 2.500 .. 2.500"));
        // Line 1 is at t = 0, so line 4 three periods later.
        view.period = 0.5;
        QVERIFY(HoverText(s, view, 3, 4).startsWith(QStringLiteral("line 4 (t = 1.5 s)")));
    }

    void exportsThePictureAndTheVisibleRecords() {
        QTemporaryDir dir;
        ScanSeries s(kRecordLanes);
        Feed(s, 1000, 0.5);
        PlotWindow w(s, LaneNames(), PlotWindow::Kind::File);
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.ExportPng(dir.filePath("v.png")), QString());
        QVERIFY(!QImage(dir.filePath("v.png")).isNull());
        QVERIFY(!w.ExportPng(dir.path()).isEmpty());  // a folder is no picture

        w.Zoom(100, 500);  // 10 records around record 500
        QCOMPARE(w.ExportCsv(dir.filePath("v.csv")), QString());
        QFile csv(dir.filePath("v.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines[0], QByteArray("record,Col 2,A1,Col 3,A2,Col 5,Col 4,Col 7,Col 6"));
        QCOMPARE(lines.size(), 1 + 10 + 1);
        QCOMPARE(lines[1], QByteArray("495,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5"));
        QVERIFY(w.ExportCsv(QStringLiteral("/dev/full")).contains(QStringLiteral("incomplete")));
    }

    void mainWindowOpensThePlotByF2AndItsMenuAndClosingLeavesTheScan() {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());  // the plot settings file lives there
        FakeDevice device;
        FakeClock clock;
        TMainWindow main(device, clock, dir.filePath(QStringLiteral("Probe.exe")));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QList<QWidget*> before = main.findChildren<QWidget*>();
        auto plot = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("LivePlot")) return w;
            return static_cast<QWidget*>(nullptr);
        };
        QVERIFY(!plot());
        QTest::keyClick(&main, Qt::Key_F2);
        QVERIFY(plot() && plot()->isVisible());
        QCOMPARE(plot()->windowTitle(), QStringLiteral("Probe.exe - Live Plot"));
        QCOMPARE(main.findChildren<QWidget*>(), before);  // the form has not changed

        plot()->close();
        QVERIFY(!plot()->isVisible());
        QVERIFY(main.isVisible());
        QVERIFY(main.findChild<QTimer*>(QStringLiteral("Timer"))->isActive());

        // The background's menu: one entry, "Live Plot".
        QStringList entries;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions()) entries << a->text();
            menu->actions().value(0)->trigger();
            menu->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(250, 180),
                                    main.mapToGlobal(QPoint(250, 180)));
        QApplication::sendEvent(&main, &menuEvent);
        QCOMPARE(entries, QStringList{QStringLiteral("Live Plot")});
        QVERIFY(plot()->isVisible());

        main.close();  // the program ends with its main window: the plot goes too
        QVERIFY(!plot()->isVisible());
    }
};

QTEST_MAIN(TestPlotWindow)
#include "tst_plotwindow.moc"
