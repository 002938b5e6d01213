// The plot settings file: every key read (lanes, period, trigger), values that do not parse named
// and left at their defaults, the window's changes written back with every other line kept, a
// file that cannot be written reported; the window (as scanview and the live plot use it) shows
// what the file sets up.
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"

namespace {

QStringList Names() {
    QStringList names;
    for (const PlotLane& lane : kPlotLaneTable) names << QString::fromLatin1(lane.name);
    return names;
}

void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kFile =
    "; the bench's plot\r\n"
    "[Plot]\r\nPeriod=5e-05\r\n"
    "[Lane Col 2]\r\nName=Position\r\nUnit=mm\r\nScale=0.001\r\nOffset=-2\r\nMin=-10\r\n"
    "Max=10\r\nAxis=1\r\n"
    "[Lane Col 3]\r\nHidden=1\r\nAxis=1\r\n"
    "[lane col 4]\r\nAxis=1\r\nScale=abc\r\n"
    "[Lane A1]\r\nMin=5\r\n"
    "[Trigger]\r\nMode=Normal\r\nLane=Col 2\r\nEdge=falling\r\nLevel=1.5\r\nHysteresis=0.25\r\n"
    "Pre=25\r\n";

}  // namespace

class TestPlotSettings : public QObject {
    Q_OBJECT

  private slots:
    void readsEveryKeyAndNamesWhatDoesNotParse() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, kFile);
        QStringList problems;
        const PlotSettings s = ReadPlotSettings(path.toStdString(), Names(), &problems);
        QCOMPARE(s.period, 5e-05);
        QCOMPARE(s.lanes.size(), std::size_t{kPlotLanes});
        const LaneStyle& col2 = s.lanes[1];
        QCOMPARE(col2.name, QStringLiteral("Position"));
        QCOMPARE(col2.unit, QStringLiteral("mm"));
        QCOMPARE(col2.scale, 0.001);
        QCOMPARE(col2.offset, -2.0);
        QVERIFY(col2.fixed);
        QCOMPARE(col2.lo, -10.0);
        QCOMPARE(col2.hi, 10.0);
        QCOMPARE(col2.axis, 1);
        QVERIFY(s.lanes[2].hidden);
        QCOMPARE(s.lanes[3].scale, 1.0);  // "abc" leaves the default
        QCOMPARE(s.lanes[3].axis, 1);     // section names match in any case
        QVERIFY(!s.lanes[7].fixed);       // Min alone fixes nothing
        QCOMPARE(s.lanes[0].name, QStringLiteral("Col 1"));
        QVERIFY(s.triggerOn);
        QCOMPARE(s.trigger.mode, TriggerMode::Normal);
        QCOMPARE(s.trigger.lane, 1);
        QCOMPARE(s.trigger.edge, TriggerEdge::Falling);
        QCOMPARE(s.trigger.level, 1.5);
        QCOMPARE(s.trigger.hysteresis, 0.25);
        QCOMPARE(s.trigger.pre, 0.25);
        QCOMPARE(problems.size(), 2);
        QVERIFY(problems[0].contains(QStringLiteral("Scale=abc")));
        QVERIFY(problems[1].contains(QStringLiteral("[Lane A1]")));

        // No file: the lanes as named, nothing fixed, no trigger.
        const PlotSettings none = ReadPlotSettings(dir.filePath("none.ini").toStdString(), Names());
        QCOMPARE(none.lanes.size(), std::size_t{kPlotLanes});
        QCOMPARE(none.lanes[8].name, QStringLiteral("A2"));
        QVERIFY(!none.triggerOn);
        QCOMPARE(none.period, 0.0);
    }

    // Axis numbers past an int are named, not converted (undefined for a double that large).
    void anAxisBeyondTheIntegersIsNamedAndLeftOut() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path,
              "[Lane Col 2]\nAxis=1e88\n[Lane Col 3]\nAxis=-2147483649\n"
              "[Lane Col 4]\nAxis=2147483647\n");
        QStringList problems;
        const PlotSettings s = ReadPlotSettings(path.toStdString(), Names(), &problems);
        QCOMPARE(s.lanes[1].axis, 0);
        QCOMPARE(s.lanes[2].axis, 0);
        QCOMPARE(s.lanes[3].axis, 2147483647);
        QCOMPARE(problems.size(), 2);
        QVERIFY(problems[0].contains(QStringLiteral("[Lane Col 2] Axis=1e+88")));
        QVERIFY(problems[1].contains(QStringLiteral("[Lane Col 3] Axis=-2147483649")));
    }

    void writesBackTheWindowsChangesKeepingEveryOtherLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/plot.ini");  // the folder is made
        PlotSettings s = ReadPlotSettings(path.toStdString(), Names());
        s.lanes[4].hidden = true;
        s.period = 0.001;
        s.triggerOn = true;
        s.trigger.mode = TriggerMode::Single;
        s.trigger.lane = 6;
        s.trigger.pre = 0.1;
        QCOMPARE(WritePlotSettings(path.toStdString(), s, Names()), QString());
        const PlotSettings back = ReadPlotSettings(path.toStdString(), Names());
        QVERIFY(back.lanes[4].hidden);
        QVERIFY(!back.lanes[3].hidden);
        QCOMPARE(back.period, 0.001);
        QCOMPARE(back.trigger.mode, TriggerMode::Single);
        QCOMPARE(back.trigger.lane, 6);
        QCOMPARE(back.trigger.pre, 0.1);

        Write(path, kFile);
        PlotSettings edited = ReadPlotSettings(path.toStdString(), Names());
        edited.lanes[2].hidden = false;
        QCOMPARE(WritePlotSettings(path.toStdString(), edited, Names()), QString());
        const QByteArray text = Read(path);
        QVERIFY(text.startsWith("; the bench's plot\r\n[Plot]\r\n"));
        QVERIFY(text.contains("Name=Position\r\nUnit=mm\r\nScale=0.001\r\n"));
        QVERIFY(text.contains("[Lane Col 3]\r\nHidden=0\r\n"));

        // A folder where the file should be: the reason, not silence.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.ini")));
        QVERIFY(!WritePlotSettings(dir.filePath("taken.ini").toStdString(), s, Names()).isEmpty());
    }

    void theWindowShowsTheFilesLanesAndWritesBackAHiddenLane() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, kFile);
        ScanSeries series(kPlotLanes);
        std::vector<double> rows(100 * kPlotLanes, 3000.0);
        series.Append(rows.data(), 100);
        int64_t generation = 1;
        PlotWindow w(series, Names(), PlotWindow::Kind::Live, &generation);
        w.UseSettingsFile(path.toStdString());
        QCOMPARE(w.View().period, 5e-05);
        QCOMPARE(w.View().Style(1).name, QStringLiteral("Position"));
        QVERIFY(!w.View().Shown(2));
        // Col 2 and Col 4 share one axis; Col 3 is hidden.
        const PlotLayout layout(QRect(0, 0, 1200, 800), w.View(), kPlotLanes);
        QCOMPARE(layout.rowLanes[1], (std::vector<int>{1, 3}));
        QCOMPARE(layout.laneOf.size(), std::size_t{kPlotLanes - 2});
        // The trigger: Col 2's level 1.5 mm is (1.5 + 2) / 0.001 in the record; its edge as set.
        QCOMPARE(w.Trigger().Settings().level, 3500.0);
        QCOMPARE(w.Trigger().Settings().hysteresis, 250.0);
        QCOMPARE(w.Trigger().Settings().edge, TriggerEdge::Falling);

        QCheckBox* col5 = nullptr;
        for (QCheckBox* box : w.findChildren<QCheckBox*>())
            if (box->text() == QLatin1String("Col 5")) col5 = box;
        QVERIFY(col5);
        col5->setChecked(false);
        QVERIFY(ReadPlotSettings(path.toStdString(), Names()).lanes[4].hidden);
        QVERIFY(Read(path).contains("Name=Position"));

        // The CSV holds what is shown: shown lanes by name and unit, values scaled, the time.
        w.resize(1200, 800);
        w.ShowAll();
        QCOMPARE(w.ExportCsv(dir.filePath("v.csv")), QString());
        const QList<QByteArray> lines = Read(dir.filePath("v.csv")).split('\n');
        QCOMPARE(lines[0],
                 QByteArray("record,time [s],Col 1,Position [mm],Col 4,Col 6,Col 7,A1,A2"));
        QCOMPARE(lines[1], QByteArray("0,0,3000,1,3000,3000,3000,3000,3000"));
        QCOMPARE(lines[2].left(11), QByteArray("1,5e-05,300"));
    }
};

QTEST_MAIN(TestPlotSettings)
#include "tst_plotsettings.moc"
