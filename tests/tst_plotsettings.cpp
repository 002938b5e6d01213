// The plot settings file: every key read (lanes, period, trigger), values that do not parse named
// and left at their defaults, the window's changes written back with every other line kept, a
// file that cannot be written reported; the window (as scanview and the live plot use it) shows
// what the file sets up.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>
#include <string>

#include "plot/plotsettings.h"
#include "plot/plotwindow.h"
#include "plot/qttext.h"
#include "plot/recordlanes.h"
#include "plot/settingswriteback.h"
#include "tests/support/sourcetree.h"

namespace {

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const PlotLane& lane : kPlotLaneTable) names.emplace_back(lane.name);
    return names;
}

// The file read for every plot lane, its problems as the window lists them.
PlotSettings Settings(const std::string& path, QStringList* problems = nullptr) {
    std::vector<std::string> found;
    PlotSettings s = ReadPlotSettings(path, Names(), &found);
    if (problems) *problems << ToQStringList(found);
    return s;
}

QString Save(const std::string& path, const PlotSettings& s) {
    return QString::fromStdString(WritePlotSettings(path, s, Names()));
}

void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The first ```ini block of the README: what an operator copies.
QByteArray ReadmeExample() {
    std::ifstream in(kSources / "README.md");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::size_t begin = text.find("```ini\n");
    const std::size_t end = text.find("```", begin + 7);
    if (begin == std::string::npos || end == std::string::npos) return {};
    return QByteArray::fromStdString(text.substr(begin + 7, end - begin - 7));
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
        const PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(s.period, 5e-05);
        QCOMPARE(s.lanes.size(), std::size_t{kPlotLanes});
        const LaneStyle& col2 = s.lanes[1];
        QCOMPARE(QString::fromStdString(col2.name), QStringLiteral("Position"));
        QCOMPARE(QString::fromStdString(col2.unit), QStringLiteral("mm"));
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
        QCOMPARE(QString::fromStdString(s.lanes[0].name), QStringLiteral("Col 1"));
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
        const PlotSettings none = Settings(dir.filePath("none.ini").toStdString());
        QCOMPARE(none.lanes.size(), std::size_t{kPlotLanes});
        QCOMPARE(QString::fromStdString(none.lanes[8].name), QStringLiteral("A2"));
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
        const PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(s.lanes[1].axis, 0);
        QCOMPARE(s.lanes[2].axis, 0);
        QCOMPARE(s.lanes[3].axis, 2147483647);
        QCOMPARE(problems.size(), 2);
        QVERIFY(problems[0].contains(QStringLiteral("[Lane Col 2] Axis=1e88")));
        QVERIFY(problems[1].contains(QStringLiteral("[Lane Col 3] Axis=-2147483649")));
    }

    // The [Math] section's lines go whole, with their numbers, to the derived lanes' own reader:
    // none is called a problem here (an expression is no key=value), and a write keeps them.
    void theMathSectionIsHandedOverWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path,
              "[Plot]\nPeriod=1\n[math]\nerr[mm] = c2 - c3 ; following error\n; a comment\n\n"
              "v=ddt(c2)\nno expression at all\n[Trigger]\nMode=off\n");
        QStringList problems;
        PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(problems, QStringList());
        using Line = std::pair<int, std::string>;
        const std::vector<Line> want = {{4, "err[mm] = c2 - c3 ; following error"},
                                        {7, "v=ddt(c2)"},
                                        {8, "no expression at all"}};
        QVERIFY(s.mathLines == want);
        s.period = 2;
        QCOMPARE(Save(path.toStdString(), s), QString());
        QVERIFY(Settings(path.toStdString()).mathLines == want);
    }

    // The example as the README shows it, comments after the values included, sets up exactly
    // what its comments say, and nothing in it is called a problem.
    void theReadmesExampleIsReadAsItSays() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        const QByteArray example = ReadmeExample();
        QVERIFY(example.contains("[Trigger]"));
        Write(path, example);
        QStringList problems;
        const PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(problems, QStringList());
        QCOMPARE(s.period, 0.00005);
        QCOMPARE(s.windowSeconds, 10.0);
        const LaneStyle& col2 = s.lanes[1];
        QCOMPARE(QString::fromStdString(col2.name), QStringLiteral("Feed"));
        QCOMPARE(QString::fromStdString(col2.unit), QStringLiteral("mm"));
        QVERIFY(col2.fixed);
        QCOMPARE(col2.lo, -60.0);
        QCOMPARE(col2.hi, 60.0);
        QCOMPARE(col2.axis, 1);
        QVERIFY(!col2.hidden);
        QVERIFY(s.triggerOn);
        QCOMPARE(s.trigger.mode, TriggerMode::Normal);
        QCOMPARE(s.trigger.lane, 1);
        QCOMPARE(s.trigger.hysteresis, 1.0);
        QCOMPARE(s.trigger.pre, 0.25);
    }

    // Every line the plot cannot use is named with its line number and why; what it could use
    // around it still counts.
    void everyUnusableLineIsNamed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown section") << QByteArray("[Plot]\nPeriod=1\n[Lane Col 9]\nName=x\n")
                                         << "line 3: [Lane Col 9]: not a section";
        QTest::newRow("unknown key")
            << QByteArray("[Plot]\nPeriod=1\nPeriode=2\n")
            << "line 3: Periode=2: [Plot] has no such key (Period, Window)";
        QTest::newRow("no key=value") << QByteArray("[Plot]\nPeriod=1\nWindow 10\n")
                                      << "line 3: Window 10: not a key=value line";
        QTest::newRow("outside a section") << QByteArray("Period=1\n[Plot]\nPeriod=1\n")
                                           << "line 1: Period=1: outside any section";
        QTest::newRow("repeated key") << QByteArray("[Plot]\nPeriod=1\nperiod=3\n")
                                      << "line 3: period=3: repeats the key of line 2";
        QTest::newRow("repeated section") << QByteArray("[Plot]\nPeriod=1\n[PLOT]\nWindow=3\n")
                                          << "line 3: [PLOT]: repeats the section of line 1";
        QTest::newRow("no closing bracket") << QByteArray("[Plot]\nPeriod=1\n[Trigger\n")
                                            << "line 3: [Trigger: a section without its \"]\"";
        QTest::newRow("beyond its range") << QByteArray("[Plot]\nPeriod=1\n[Trigger]\nPre=150\n")
                                          << "line 4: [Trigger] Pre=150: outside 0 .. 100";
        QTest::newRow("negative window") << QByteArray("[Plot]\nPeriod=1\nWindow=-1\n")
                                         << "line 3: [Plot] Window=-1: outside 0 .. 1.79769e+308";
        QTest::newRow("a word it does not know")
            << QByteArray("[Plot]\nPeriod=1\n[Trigger]\nMode=norml ; typo\n")
            << "line 4: [Trigger] Mode=norml: one of off, auto, normal, single";
    }
    void everyUnusableLineIsNamed() {
        QFETCH(QByteArray, text);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, text);
        QStringList problems;
        const PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].startsWith(problem), qPrintable(problems[0]));
        QCOMPARE(s.period, 1.0);
    }

    // A ";" after a blank begins a comment, one inside a word does not; a value left empty by it
    // is empty.
    void commentsAfterValuesAreNotPartOfThem() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, "[Lane Col 1]\nName=a;b\t; the lane\nUnit= ; none\nScale=+2;x\n");
        QStringList problems;
        const PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(QString::fromStdString(s.lanes[0].name), QStringLiteral("a;b"));
        QCOMPARE(QString::fromStdString(s.lanes[0].unit), QString());
        QCOMPARE(s.lanes[0].scale, 1.0);  // "+2;x" is no number
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(QStringLiteral("Scale=+2;x")));
    }

    // A file far beyond any settings file is not read, and never rewritten from a part of it.
    void aFileBeyondTheLimitIsNamedAndNeverRewritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        QByteArray big = "[Plot]\nPeriod=1\n";
        big.append(QByteArray(static_cast<int>(kMaxPlotSettingsBytes), ';'));
        Write(path, big);
        QStringList problems;
        PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(s.period, 0.0);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(QStringLiteral("larger than 64 KiB")),
                 qPrintable(problems[0]));
        s.period = 2;
        QVERIFY(Save(path.toStdString(), s).contains(QStringLiteral("64 KiB")));
        QCOMPARE(Read(path), big);
    }

    // A FIFO under the name is not opened for reading (that would wait for a writer), and is
    // never replaced by a write.
    void aFifoIsNamedNotWaitedFor() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        QStringList problems;
        PlotSettings s = Settings(path.toStdString(), &problems);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(QStringLiteral("not a regular file")),
                 qPrintable(problems[0]));
        s.period = 2;
        QVERIFY(!Save(path.toStdString(), s).isEmpty());
        QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
    }

    // A change is written where the key stands with its comment; no change, no write at all.
    void aWriteKeepsCommentsAndTouchesNothingUnchanged() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, ReadmeExample());
        PlotSettings s = Settings(path.toStdString());
        QCOMPARE(Save(path.toStdString(), s), QString());
        QCOMPARE(Read(path), ReadmeExample());
        s.period = 0.001;
        s.trigger.pre = 0.5;
        QCOMPARE(Save(path.toStdString(), s), QString());
        const QByteArray text = Read(path);
        QVERIFY(text.contains("Period=0.001       ; seconds per record"));
        QVERIFY(text.contains("Pre=50               ; percent of the window"));
        QVERIFY(text.contains("Level=0              ; in the lane's unit"));
        QCOMPARE(Settings(path.toStdString()).trigger.pre, 0.5);

        // A comment that opened an empty value stays a comment once a value is written there.
        Write(path, "[Trigger]\nPre=;note\n");
        s = Settings(path.toStdString());
        s.trigger.pre = 0.25;
        QCOMPARE(Save(path.toStdString(), s), QString());
        QVERIFY2(Read(path).contains("Pre=25 ;note"), Read(path).constData());
        QCOMPARE(Settings(path.toStdString()).trigger.pre, 0.25);
    }

    // A field takes only what it can read: anything else is refused with a word, the field shows
    // its last good value again and the file keeps it. Enter gives the keys back to the plot.
    void aFieldRefusesWhatItCannotReadAndHandsTheKeysBack_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("fileLine");  // in the file afterwards
        QTest::addColumn<QString>("note");         // empty: taken
        QTest::newRow("period taken") << "period"
                                      << "0.001" << QByteArray("Period=0.001") << "";
        QTest::newRow("period cleared") << "period"
                                        << "" << QByteArray("Period=0\r") << "";
        QTest::newRow("period a word") << "period"
                                       << "fast" << QByteArray("Period=5e-05")
                                       << "\"fast\" is not a number; the period stays 5e-05.";
        QTest::newRow("period a comma")
            << "period"
            << "0,001" << QByteArray("Period=5e-05") << "is not a number";
        QTest::newRow("period below 0") << "period"
                                        << "-1" << QByteArray("Period=5e-05")
                                        << "The period cannot be below 0; it stays 5e-05.";
        QTest::newRow("level taken") << "level"
                                     << "-2.5" << QByteArray("Level=-2.5") << "";
        QTest::newRow("level beyond a double")
            << "level"
            << "1e400" << QByteArray("Level=1.5") << "the trigger level stays 1.5";
        QTest::newRow("level empty")
            << "level"
            << "" << QByteArray("Level=1.5") << "the trigger level stays 1.5";
        QTest::newRow("hysteresis below 0")
            << "hysteresis"
            << "-1" << QByteArray("Hysteresis=0.25") << "cannot be below";
    }
    void aFieldRefusesWhatItCannotReadAndHandsTheKeysBack() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QByteArray, fileLine);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, kFile);
        ScanSeries series(kPlotLanes);
        std::vector<double> rows(100 * kPlotLanes, 3000.0);
        series.Append(rows.data(), 100);
        PlotWindow w(series, ToQStringList(Names()), PlotWindow::Kind::Live);
        w.UseSettingsFile(path.toStdString());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit* edit = nullptr;
        for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
            const QString tip = e->toolTip();
            if ((field == "period" && tip.startsWith("The sample period")) ||
                (field == "level" && tip.startsWith("Trigger level")) ||
                (field == "hysteresis" && tip.startsWith("Hysteresis")))
                edit = e;
        }
        QVERIFY(edit);
        const QString before = edit->text();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        const QByteArray text = Read(path);
        QVERIFY2(text.contains(fileLine), text.constData());
        if (note.isEmpty()) {
            QVERIFY2(!w.Notes().contains(QStringLiteral("stays")), qPrintable(w.Notes()));
        } else {
            QVERIFY2(w.Notes().contains(note), qPrintable(w.Notes()));
            QCOMPARE(edit->text(), before);
        }
        if (field == "level" && note.isEmpty())
            QCOMPARE(w.Trigger().Settings().level, (-2.5 + 2) / 0.001);
        // The keys are the plot's again: "." moves a cursor, it does not go into the field.
        QCOMPARE(QApplication::focusWidget(), &w);
        QVERIFY(!w.Overlay().cursors);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Period);
        QVERIFY(w.Overlay().cursors);
    }

    // The window names what the file holds that it cannot use, above the lanes.
    void theWindowNamesTheFilesUnusableLines() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, kFile + "[Lane Col 1]\r\nColour=red\r\n");
        ScanSeries series(kPlotLanes);
        PlotWindow w(series, ToQStringList(Names()), PlotWindow::Kind::File);
        QStringList problems;
        w.UseSettingsFile(path.toStdString(), &problems);
        QCOMPARE(problems.size(), 3);
        const QString notes = w.Notes();
        QVERIFY2(notes.contains(
                     QStringLiteral("plot.ini: line 17: [Lane Col 4] Scale=abc: not a number")),
                 qPrintable(notes));
        QVERIFY(notes.contains(
            QStringLiteral("plot.ini: line 28: Colour=red: [Lane Col 1] has no such key")));
    }

    // Names and units are UTF-8 as written: read, named in problems and written back byte for
    // byte, also where a lane's own name (its section) is not ASCII.
    void textsBeyondAsciiAreKeptAsWritten() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("plot.ini").toStdString();
        const QByteArray text =
            "[Lane Col 2]\nName=Strom \xC2\xB5"
            "A ; the motor's\nUnit=\xC2\xB5"
            "A\n"
            "[Lane Gr\xC3\xB6\xC3\x9F"
            "e]\nName=\xC3\x84nderung \xC3\xBC"
            "ber Zeit\nHidden=0\n"
            "F\xC3\xA4rbung=gr\xC3\xBCn\n";
        Write(QString::fromStdString(path), text);
        const std::vector<std::string> names = {"Col 1", "Col 2",
                                                "Gr\xC3\xB6\xC3\x9F"
                                                "e"};
        std::vector<std::string> problems;
        PlotSettings s = ReadPlotSettings(path, names, &problems);
        QCOMPARE(s.lanes[1].name, std::string("Strom \xC2\xB5"
                                              "A"));
        QCOMPARE(s.lanes[1].unit, std::string("\xC2\xB5"
                                              "A"));
        QCOMPARE(s.lanes[2].name, std::string("\xC3\x84nderung \xC3\xBC"
                                              "ber Zeit"));
        QCOMPARE(problems.size(), std::size_t{1});
        QVERIFY2(
            problems[0].starts_with("line 7: F\xC3\xA4rbung=gr\xC3\xBCn: [Lane Gr\xC3\xB6\xC3\x9F"
                                    "e] has no such key"),
            problems[0].c_str());
        s.lanes[2].hidden = true;
        QCOMPARE(WritePlotSettings(path, s, names), std::string());
        QByteArray want = text;
        want.replace("Hidden=0", "Hidden=1");
        QCOMPARE(Read(QString::fromStdString(path)), want);
        const PlotSettings back = ReadPlotSettings(path, names);
        QCOMPARE(back.lanes[1].name, s.lanes[1].name);
        QCOMPARE(back.lanes[2].name, s.lanes[2].name);
        QVERIFY(back.lanes[2].hidden);
        // Shown by the window as the same characters.
        QCOMPARE(QString::fromStdString(back.lanes[1].name), QStringLiteral("Strom \u00B5A"));
    }

    void writesBackTheWindowsChangesKeepingEveryOtherLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/plot.ini");  // the folder is made
        PlotSettings s = Settings(path.toStdString());
        s.lanes[4].hidden = true;
        s.period = 0.001;
        s.triggerOn = true;
        s.trigger.mode = TriggerMode::Single;
        s.trigger.lane = 6;
        s.trigger.pre = 0.1;
        QCOMPARE(Save(path.toStdString(), s), QString());
        const PlotSettings back = Settings(path.toStdString());
        QVERIFY(back.lanes[4].hidden);
        QVERIFY(!back.lanes[3].hidden);
        QCOMPARE(back.period, 0.001);
        QCOMPARE(back.trigger.mode, TriggerMode::Single);
        QCOMPARE(back.trigger.lane, 6);
        QCOMPARE(back.trigger.pre, 0.1);

        Write(path, kFile);
        PlotSettings edited = Settings(path.toStdString());
        edited.lanes[2].hidden = false;
        QCOMPARE(Save(path.toStdString(), edited), QString());
        const QByteArray text = Read(path);
        QVERIFY(text.startsWith("; the bench's plot\r\n[Plot]\r\n"));
        QVERIFY(text.contains("Name=Position\r\nUnit=mm\r\nScale=0.001\r\n"));
        QVERIFY(text.contains("[Lane Col 3]\r\nHidden=0\r\n"));

        // A folder where the file should be: the reason, not silence.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.ini")));
        QVERIFY(!Save(dir.filePath("taken.ini").toStdString(), s).isEmpty());
    }

    // The write-back: nothing written until attached (the window applies what it read first);
    // a window without a trigger row leaves the file's trigger as it is, one with a row writes
    // the row's; a file that cannot be written is said in the note.
    void theWriteBackWritesOnlyOnceAttachedAndKeepsATriggerItHasNoRowFor() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, kFile);
        SettingsWriteBack back(Names());
        std::vector<std::string> problems;
        const PlotSettings read = back.Read(path.toStdString(), &problems);
        QVERIFY(
            ToQStringList(problems).join(QLatin1Char('\n')).contains(QStringLiteral("Scale=abc")));
        PlotView view;
        view.names = Names();
        view.lanes = read.lanes;
        view.lanes[4].hidden = true;
        view.period = 0.002;
        QCOMPARE(back.Write(view, kPlotLanes, 0, std::nullopt), QString());
        QCOMPARE(Read(path), kFile);  // not attached yet

        back.Attach(path.toStdString());
        QCOMPARE(back.Write(view, kPlotLanes, 0, std::nullopt), QString());
        PlotSettings now = Settings(path.toStdString());
        QVERIFY(now.lanes[4].hidden);
        QCOMPARE(now.period, 0.002);
        QVERIFY(now.triggerOn);
        QCOMPARE(now.trigger.mode, TriggerMode::Normal);
        QCOMPARE(now.trigger.level, 1.5);

        TriggerSettings t;
        t.mode = TriggerMode::Single;
        t.lane = 3;
        t.level = -4;
        QCOMPARE(back.Write(view, kPlotLanes, 20, std::pair{false, t}), QString());
        now = Settings(path.toStdString());
        QVERIFY(!now.triggerOn);
        QCOMPARE(now.trigger.lane, 3);
        QCOMPARE(now.trigger.level, -4.0);
        QCOMPARE(now.windowSeconds, 20.0);

        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.ini")));
        back.Attach(dir.filePath("taken.ini").toStdString());
        QVERIFY(back.Write(view, kPlotLanes, 0, std::pair{false, t})
                    .startsWith(QStringLiteral("Plot settings not saved: ")));
    }

    void theWindowShowsTheFilesLanesAndWritesBackAHiddenLane() {
        QTemporaryDir dir;
        const QString path = dir.filePath("plot.ini");
        Write(path, kFile);
        ScanSeries series(kPlotLanes);
        std::vector<double> rows(100 * kPlotLanes, 3000.0);
        series.Append(rows.data(), 100);
        PlotWindow w(series, ToQStringList(Names()), PlotWindow::Kind::Live);
        w.UseSettingsFile(path.toStdString());
        QCOMPARE(w.View().period, 5e-05);
        QCOMPARE(QString::fromStdString(w.View().Style(1).name), QStringLiteral("Position"));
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
        QVERIFY(Settings(path.toStdString()).lanes[4].hidden);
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
