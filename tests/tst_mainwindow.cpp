// The real window, offscreen: its form, the handlers' wiring to the logic, the message and error
// boxes, the blocking wait's input handling, and the termination signals.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/mainwindow.h"
#include "app/signals.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakedevice.h"

using Fn = FakeDevice::Fn;

namespace {

// A window on a fake board, with its executable in a folder of its own.
struct Bench {
    // The window's executable path and the log path both point inside this folder, so the settings
    // file that FormCreate writes lands beside the executable here. QTemporaryDir removes the
    // folder with the Bench.
    QTemporaryDir dir;
    FakeDevice device;
    FakeClock clock;
    // This member is declared after device and clock, so when the Bench is destroyed the window
    // goes before them. Holding it in a unique_ptr lets closingMakesNoDeviceCall destroy the
    // window early and then inspect the device.
    std::unique_ptr<TMainWindow> window;
    // Holds whether the window became exposed within qWaitForWindowExposed's timeout.
    bool exposed = false;

    // Only the file name is given; the window receives it as a path inside dir. For example, the
    // default yields dir/Probe.exe, which the start-up tests expect to produce dir/Probe.INI. The
    // log path is set after construction and before show.
    explicit Bench(const QString& exeName = QStringLiteral("Probe.exe")) {
        window = std::make_unique<TMainWindow>(device, clock, dir.filePath(exeName));
        window->Context().logPath = dir.filePath(QStringLiteral("Data.Txt")).toStdString();
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    template <class T = QWidget>
    T* Find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // The window's periodic timer, found under the object name "Timer".
    QTimer* Timer() const { return Find<QTimer>("Timer"); }
    QString Title() const { return window->windowTitle(); }
    // Tries label, then any button (push button or check box), then line edit. Any other kind,
    // such as the scroll bar, gives an empty string, which matches the empty text in
    // sbTimeFactor's form row.
    QString Text(const char* name) const {
        QWidget* w = Find(name);
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        return QString();
    }
    // QTest::mouseClick delivers the press and release synchronously at the widget's centre. The
    // handler therefore runs to its end, including any blocking wait inside it, before Click
    // returns.
    void Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }

    // Runs `during` inside a handler of the window (buClearUser's, at its board call), which is
    // where the logic's blocking wait runs: the handler's end is the wait's end.
    void InsideHandler(std::function<void()> during) {
        // The callback captures `during` by reference. That is valid only because it is cleared
        // again below, before InsideHandler returns. It fires only on the CleanServiceUsers call,
        // so `during` runs while the handler is in the middle of that board call.
        device.onCall = [&](const FakeDevice::Call& c) {
            if (c.fn == Fn::CleanServiceUsers) during();
        };
        Click("buClearUser");
        // Cleared so that later board calls in the test do not run the callback or reach the
        // dangling reference.
        device.onCall = nullptr;
    }
    // Polls as the wait does, for `ms` or until cancelled.
    bool Wait(int ms) {
        // Each pass asks the window whether the wait has been cancelled. It returns true at once
        // if so, and false when `ms` have passed. The do-while loop makes even a zero-millisecond
        // wait poll once.
        QElapsedTimer t;
        t.start();
        do {
            if (window->WaitCancelled()) return true;
        } while (!t.hasExpired(ms));
        return false;
    }
};

// Plays the operator at each message box that opens: notes what it shows, leaves it open for
// `holdMs`, then presses OK with a real mouse click. A box that does not take the click is closed
// by force after a second so the test fails instead of hanging.
class Operator : public QObject {
  public:
    // A snapshot of a box taken the first time it is seen. `forced` is set when the box had to be
    // closed with done() because no click took.
    struct Box {
        QString text, title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        int buttonCount;
        Qt::WindowModality modality;
        Qt::TextFormat format;
        bool forced = false;
    };
    // Boxes in the order they opened.
    std::vector<Box> boxes;

    // The 5 ms poll timer keeps firing inside a box's own modal event loop, which is what lets the
    // operator act while exec() blocks the test.
    explicit Operator(int holdMs = 0) : holdMs_(holdMs) {
        connect(&poll_, &QTimer::timeout, this, &Operator::Poll);
        poll_.start(5);
    }

  private:
    void Poll() {
        // Only message boxes are handled; any other modal widget is ignored.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // current_ is a QPointer, so it clears when a box is deleted, and a later box is never
        // taken for the old one. A new box is only recorded on this tick; the click comes on a
        // later tick, at least one poll interval afterwards.
        if (box != current_) {
            current_ = box;
            open_.start();
            boxes.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                             static_cast<int>(box->buttons().size()), box->windowModality(),
                             box->textFormat()});
            return;
        }
        // Example with holdMs 200: from 0 to 200 ms the box is left alone, from 200 to 1200 ms OK
        // is clicked on each tick, and after 1200 ms the box is forced shut.
        if (open_.elapsed() < holdMs_) return;
        if (open_.elapsed() < holdMs_ + 1000) {
            // button() gives null when the box has no OK button. Then nothing is clicked, and the
            // box runs out the second until it is forced.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
            return;
        }
        // current_ is always the box pushed last, so back() is its record.
        boxes.back().forced = true;
        box->done(QMessageBox::Ok);
    }

    int holdMs_;
    QTimer poll_;
    QElapsedTimer open_;
    QPointer<QMessageBox> current_;
};

// The events are posted rather than sent, so they wait in the queue and reach the widget only when
// some loop processes events, such as the blocking wait's polls. postEvent takes ownership of the
// heap-allocated events. The press carries LeftButton as held and the release carries no buttons,
// as a real click does.
void PostClick(QWidget* target) {
    const QPointF at(5, 5);
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
}

// Queues a press and release of `key` for the next event processing, in the same way PostClick
// does.
void PostKey(QWidget* target, int key) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Collects, in call order, the values written to optScanTimeFactor with wrOptionInt. Other calls
// on that option are skipped.
std::vector<int> TimeFactorWrites(const FakeDevice& device) {
    std::vector<int> values;
    for (const FakeDevice::Call& c : device.CallsOn(optScanTimeFactor))
        if (c.fn == Fn::wrOptionInt) values.push_back(c.value);
    return values;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

  private slots:
    // The application name differs from the test binary's name, so the title checks on error boxes
    // can tell the two apart.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("scanbench")); }

    void form_data();
    void form();
    void windowTimerAndSlider();

    void formCreateOnline();
    void formCreateBootFailureStaysOffline();
    void formCreateSettingsRefusedShowsErrorDisplay();

    void timeFactor_data();
    void timeFactor();
    void clearUser_data();
    void clearUser();

    void showMessageIsModalWithOkOnly();
    void handlerErrorIsShownAndProgramGoesOn();

    void waitEscapeCancels();
    void waitSwallowsClicksForGood();
    void waitHoldsTicksAndTheyResume();
    void waitCloseIsDeferredUntilHandlerReturns();
    void boxAfterWaitTakesInputAndTicks();
    void errorInsideWaitStillReachesOperator();
    void singleShotWaitEndsOnEscape();

    void terminateBeforeLoopEndsIt();
    void closingMakesNoDeviceCall();
    void terminationSignals_data();
    void terminationSignals();
};

// --- the form ---

void TestMainWindow::form_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");  // labels: the width the original had for this text
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("tab");  // -1: no tab stop

    // The row tag doubles as the object name that form() looks up.
    auto row = [](const char* name, const char* kind, const char* text, int l, int t, int w, int h,
                  bool checked, int tab) {
        QTest::newRow(name) << kind << QString::fromUtf8(text) << l << t << w << h << checked
                            << tab;
    };
    row("laScannerStatus", "QLabel", "---", 108, 108, 9, 13, false, -1);
    row("laScanned", "QLabel", "---", 108, 156, 9, 13, false, -1);
    row("Label1", "QLabel", "Records Scanned:", 4, 156, 89, 13, false, -1);
    row("Label2", "QLabel", "Scanner Status:", 4, 108, 76, 13, false, -1);
    row("Label3", "QLabel", "Record Size:", 4, 132, 61, 13, false, -1);
    row("laRecordSize", "QLabel", "-----", 108, 132, 15, 13, false, -1);
    row("laCntr", "QLabel", "---", 108, 208, 9, 13, false, -1);
    row("laLsm", "QLabel", "---", 108, 184, 9, 13, false, -1);
    row("Label4", "QLabel", "left Spool memory:", 4, 184, 86, 13, false, -1);
    row("Label5", "QLabel", "Loop Counter:", 4, 208, 67, 13, false, -1);
    row("buScanStart", "QPushButton", "Scan Start", 4, 12, 75, 21, false, 0);
    row("cbEndlessScan", "QCheckBox", "EndlessScan", 4, 44, 97, 17, true, 1);
    row("cbWaitForStrobe", "QCheckBox", "Wait for Strobe", 100, 44, 97, 17, false, 2);
    // Tab stops run from 0 to 7 over the eight focusable controls; labels take none and carry -1.
    row("Edit1", "QLineEdit", "Edit1", 4, 240, 317, 21, false, 3);
    // The scroll bar has no text, and Text() returns an empty string for it.
    row("sbTimeFactor", "QScrollBar", "", 4, 300, 317, 17, false, 4);
    row("cbPhysMem", "QCheckBox", "use Phys. Mem.", 100, 64, 97, 17, false, 5);
    row("edZusatzinfo", "QLineEdit", "Zusatz Info", 4, 268, 317, 21, false, 6);
    row("buClearUser", "QPushButton", "ClearUser", 208, 8, 75, 25, false, 7);
}

void TestMainWindow::form() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, checked);
    QFETCH(int, tab);

    Bench b;
    // The data tag is the control's objectName.
    const QByteArray name = QTest::currentDataTag();
    QWidget* w = b.Find(name.constData());
    QVERIFY2(w, "no control of that name");
    // inherits() also accepts subclasses. On failure the message names the actual class.
    QVERIFY2(w->inherits(kind.toLatin1().constData()), w->metaObject()->className());
    QCOMPARE(b.Text(name.constData()), text);
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    QCOMPARE(w->x(), left);
    QCOMPARE(w->y(), top);
    if (kind == QLatin1String("QLabel")) {
        // Sized to their text in our font, which is not the original's.
        QVERIFY(w->width() >= w->fontMetrics().horizontalAdvance(text));
        QVERIFY(w->height() >= w->fontMetrics().height());
        // The font's line height may exceed the listed height by at most 2 pixels, for example 15
        // for a row that lists 13.
        QVERIFY(w->fontMetrics().height() <= height + 2);
    } else {
        QCOMPARE(w->width(), width);
        QCOMPARE(w->height(), height);
    }
    // The control lies wholly inside the window's client area.
    QVERIFY(b.window->rect().contains(w->geometry()));
    if (auto* box = qobject_cast<QCheckBox*>(w)) QCOMPARE(box->isChecked(), checked);

    QStringList chain;  // tab stops in focus-chain order
    // Walks the focus chain once around, from the window's successor back to the window. Only
    // visible widgets that accept Tab focus count, so labels give indexOf -1, as their rows
    // expect.
    for (QWidget* n = b.window->nextInFocusChain(); n != b.window.get(); n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisibleTo(b.window.get()))
            chain << n->objectName();
    QCOMPARE(static_cast<int>(chain.indexOf(QString::fromLatin1(name))), tab);
    // Exactly the eight rows that have a tab stop.
    QCOMPARE(chain.size(), 8);
}

void TestMainWindow::windowTimerAndSlider() {
    Bench b;
    QCOMPARE(b.Title(), QStringLiteral("MainWindow"));
    QCOMPARE(b.window->pos(), QPoint(779, 163));

    QTimer* timer = b.Timer();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 50);
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());
    QSignalSpy ticks(timer, &QTimer::timeout);
    // QTRY processes events while it polls; at a 50 ms interval, two ticks arrive well within the
    // 1000 ms limit.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 1000);

    auto* bar = b.Find<QScrollBar>("sbTimeFactor");
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    // The timeFactor rows rely on this range and these steps: Left at 1 writes nothing, and End
    // reaches 100.
    QCOMPARE(bar->minimum(), 1);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), 1);
}

// --- start-up ---

void TestMainWindow::formCreateOnline() {
    Bench b(QStringLiteral("Probe.exe"));
    // Bench never calls FormCreate, so each start-up test calls it itself.
    b.window->FormCreate();
    QCOMPARE(b.Title(), QStringLiteral("Probe.exe - Online Mode"));
    QCOMPARE(b.window->Context().FOnline, 1);
    // The settings file takes the executable's base name with an .INI extension, in the same
    // folder.
    QVERIFY(QFileInfo::exists(b.dir.filePath(QStringLiteral("Probe.INI"))));
    // The settings reached the connection: the default system file beside the executable.
    const auto inits = b.device.CallsOf(Fn::InitMcuSystem3);
    QCOMPARE(inits.size(), size_t{1});
    QCOMPARE(QString::fromStdString(inits[0].text), b.dir.filePath(QStringLiteral("SYSTEM.DAT")));
    // The number passed along with the system file.
    QCOMPARE(inits[0].value, 768);
    QCOMPARE(b.window->Context().CounterFrequency, b.clock.frequency);
    // The start-up position of the slider raised no change.
    QVERIFY(TimeFactorWrites(b.device).empty());
}

void TestMainWindow::formCreateBootFailureStaysOffline() {
    Bench b;
    // Both calls fail, but the title reports the boot's code, -7, not the initialisation's -3.
    b.device.SetResult(Fn::InitMcuSystem3, -3);
    b.device.SetResult(Fn::BootFile, -7);
    b.window->FormCreate();
    QCOMPARE(b.Title(), QStringLiteral("Error -7 at booting!"));
    QCOMPARE(b.window->Context().FOnline, 0);

    // Counts the calls made so far. Offline, a click and the ticks of the next 120 ms must add
    // none.
    const size_t calls = b.device.calls.size();
    QSignalSpy clicked(b.Find<QPushButton>("buScanStart"), &QPushButton::clicked);
    b.Click("buScanStart");
    // The button still emits clicked; only the board calls and the caption change stay away.
    QCOMPARE(clicked.count(), 1);
    QTest::qWait(120);  // ticks too
    QCOMPARE(b.device.calls.size(), calls);
    QCOMPARE(b.Text("buScanStart"), QStringLiteral("Scan Start"));
}

void TestMainWindow::formCreateSettingsRefusedShowsErrorDisplay() {
    Bench b;
    // A directory taking the settings file's name makes writing that file fail.
    QVERIFY(QDir(b.dir.path()).mkdir(QStringLiteral("Probe.INI")));  // no file can go there
    // Created before FormCreate so that its poll timer runs inside the error box's modal loop and
    // presses OK; otherwise FormCreate would block.
    Operator op;
    b.window->FormCreate();

    QCOMPARE(op.boxes.size(), size_t{1});
    const Operator::Box& box = op.boxes[0];
    QVERIFY2(box.text.contains(b.dir.filePath(QStringLiteral("Probe.INI"))), qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("kann nicht geschrieben werden")));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // The running executable's name, not the application name the program sets.
    QCOMPARE(box.title, QStringLiteral("tst_mainwindow"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.forced);

    // After the refusal, the title, the online flag and the device are all untouched, and the
    // window stays up.
    QCOMPARE(b.Title(), QStringLiteral("MainWindow"));
    QCOMPARE(b.window->Context().FOnline, 0);
    QVERIFY(b.device.calls.empty());  // no connection attempted
    QVERIFY(b.window->isVisible());
}

// --- service controls through the real widgets ---

void TestMainWindow::timeFactor_data() {
    // Each step is a Qt::Key name without the "Key_" prefix, or "drag:" followed by
    // comma-separated positions.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("written");

    // Trace from 1: Right gives 2, Right gives 3, Left gives 2, and each change is written.
    QTest::newRow("arrow keys") << QStringList{"Right", "Right", "Left"} << QList<int>{2, 3, 2};
    QTest::newRow("left at the left end writes nothing") << QStringList{"Left"} << QList<int>{};
    QTest::newRow("page keys") << QStringList{"PageDown", "PageDown", "PageUp"}
                               << QList<int>{2, 3, 2};
    // Trace from 1: Down gives 2, Up gives 1, and Up at the minimum changes nothing, so only 2 and
    // 1 are written.
    QTest::newRow("up and down keys") << QStringList{"Down", "Up", "Up"} << QList<int>{2, 1};
    QTest::newRow("right at the right end writes nothing")
        << QStringList{"End", "Right", "Home"} << QList<int>{100, 1};
    QTest::newRow("drag writes each position, release nothing")
        << QStringList{"drag:2,3,4,5,9"} << QList<int>{2, 3, 4, 5, 9};
    QTest::newRow("drag back to the start") << QStringList{"drag:40,1"} << QList<int>{40, 1};
}

void TestMainWindow::timeFactor() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, written);

    Bench b;  // offline: the slider still reaches the board
    auto* bar = b.Find<QScrollBar>("sbTimeFactor");
    std::vector<QString> titleAtWrite;
    // Records the title at the moment each write reaches the board, to show that the title was
    // updated first.
    b.device.onCall = [&](const FakeDevice::Call& c) {
        if (c.Is(Fn::wrOptionInt, optScanTimeFactor)) titleAtWrite.push_back(b.Title());
    };
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    for (const QString& step : steps) {
        if (!step.startsWith(QLatin1String("drag:"))) {
            bool known = false;
            // An unknown name leaves `known` false, and the step fails with its own text.
            const int key = keys.keyToValue(("Key_" + step).toLatin1().constData(), &known);
            QVERIFY2(known, qPrintable(step));
            QTest::keyClick(bar, static_cast<Qt::Key>(key));
        } else {
            // Holding the slider down makes the position changes below act as a drag.
            bar->setSliderDown(true);
            for (const QString& v : step.mid(5).split(',')) bar->setSliderPosition(v.toInt());
            bar->setSliderDown(false);
        }
    }
    b.device.onCall = nullptr;

    const std::vector<int> values = TimeFactorWrites(b.device);
    QCOMPARE(QList<int>(values.begin(), values.end()), written);
    QCOMPARE(titleAtWrite.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        QCOMPARE(titleAtWrite[i], QString::number(values[i]));  // shown before it is written
    // The title ends on the last value written, or stays "MainWindow" when nothing was written.
    QCOMPARE(b.Title(),
             written.isEmpty() ? QStringLiteral("MainWindow") : QString::number(written.last()));
}

void TestMainWindow::clearUser_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("title");
    // The title shows the result as eight upper-case hex digits of its 32-bit pattern,
    // zero-padded: 0 gives 00000000 and -1 gives FFFFFFFF.
    QTest::newRow("zero") << 0 << QStringLiteral("00000000");
    QTest::newRow("minus one") << -1 << QStringLiteral("FFFFFFFF");
    QTest::newRow("upper-case hex") << 0x1234abcd << QStringLiteral("1234ABCD");
}

void TestMainWindow::clearUser() {
    QFETCH(int, result);
    QFETCH(QString, title);
    Bench b;
    b.device.SetResult(Fn::CleanServiceUsers, result);
    QTest::keyClicks(b.Find<QLineEdit>("Edit1"), QStringLiteral(" typed"));  // nothing reads it
    b.Click("buClearUser");
    QCOMPARE(b.Title(), title);
    // The line edit is overwritten whatever was typed into it.
    QCOMPARE(b.Text("Edit1"), QStringLiteral("ClearServiceUsers siehe Titelzeile!"));
    QCOMPARE(b.device.Count(Fn::CleanServiceUsers), 1);
    // The click makes exactly one board call in all.
    QCOMPARE(b.device.calls.size(), size_t{1});
}

// --- boxes ---

void TestMainWindow::showMessageIsModalWithOkOnly() {
    Bench b;
    Operator op;
    // The text carries markup and non-ASCII characters, so the check below shows it comes through
    // verbatim. The Operator closes the box, and ShowMessage returns after that.
    b.window->ShowMessage("TimerAuflösung: <b>0.100</b> µs", "Messergebnis");
    QCOMPARE(op.boxes.size(), size_t{1});
    const Operator::Box& box = op.boxes[0];
    QCOMPARE(box.text, QStringLiteral("TimerAuflösung: <b>0.100</b> µs"));
    QCOMPARE(box.format, Qt::PlainText);  // shown as written, not as markup
    QCOMPARE(box.title, QStringLiteral("Messergebnis"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.buttonCount, 1);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.forced);
}

void TestMainWindow::handlerErrorIsShownAndProgramGoesOn() {
    Bench b;
    // The exception leaves the board call and the click handler; the window shows it as a critical
    // box.
    b.device.onCall = [](const FakeDevice::Call& c) {
        if (c.fn == Fn::CleanServiceUsers) throw std::runtime_error("Zugriffsverletzung");
    };
    Operator op;
    b.Click("buClearUser");
    b.device.onCall = nullptr;
    QCOMPARE(op.boxes.size(), size_t{1});
    QCOMPARE(op.boxes[0].text, QStringLiteral("Zugriffsverletzung"));
    QCOMPARE(op.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(op.boxes[0].title, QStringLiteral("tst_mainwindow"));
    QVERIFY(!op.boxes[0].forced);

    // The same handler works normally after the error: 0x2a gives the title 0000002A.
    b.device.SetResult(Fn::CleanServiceUsers, 0x2a);
    b.Click("buClearUser");
    QCOMPARE(b.Title(), QStringLiteral("0000002A"));
    QVERIFY(b.Timer()->isActive());
}

// --- the blocking wait ---

void TestMainWindow::waitEscapeCancels() {
    Bench b;
    bool before = true, after = false;
    b.InsideHandler([&] {
        // With no input, 60 ms of polling does not cancel the wait.
        before = b.Wait(60);
        // The queued Escape reaches the window on the wait's next poll and cancels the wait.
        PostKey(b.window.get(), Qt::Key_Escape);
        after = b.Wait(2000);
    });
    QVERIFY(!before);
    QVERIFY(after);
    // The next wait starts uncancelled.
    bool again = true;
    b.InsideHandler([&] { again = b.Wait(40); });
    QVERIFY(!again);
}

void TestMainWindow::waitSwallowsClicksForGood() {
    Bench b;
    auto* start = b.Find<QPushButton>("buScanStart");
    QSignalSpy clicked(start, &QPushButton::clicked);
    b.InsideHandler([&] {
        // Queued before polling starts, so the click is delivered, and swallowed, during the wait.
        PostClick(start);
        b.Wait(60);
        PostClick(start);  // after the last poll: still part of the wait
        // Sent directly to the button rather than queued, and this input yields no clicked signal
        // either.
        QTest::keyClick(start, Qt::Key_Space);
    });
    // Once the handler has returned, pending events are processed; a count still at zero shows
    // that the late queued click was discarded as well.
    QTest::qWait(100);
    QCOMPARE(clicked.count(), 0);

    PostClick(start);  // the same click once the wait is over does arrive
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 1000);
}

void TestMainWindow::waitHoldsTicksAndTheyResume() {
    Bench b;
    QSignalSpy ticks(b.Timer(), &QTimer::timeout);
    int during = -1;
    b.InsideHandler([&] {
        // Drops ticks counted before the handler started.
        ticks.clear();
        b.Wait(250);
        // 250 ms at a 50 ms interval would otherwise give about five ticks.
        during = static_cast<int>(ticks.count());
    });
    QCOMPARE(during, 0);
    QVERIFY(b.Timer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, 1000);
}

void TestMainWindow::waitCloseIsDeferredUntilHandlerReturns() {
    Bench b;
    bool cancelled = false, visibleInWait = false;
    b.InsideHandler([&] {
        b.Wait(20);
        b.window->close();
        // The window is still visible right after close(): the close only cancels the wait here
        // and takes effect once the handler returns.
        visibleInWait = b.window->isVisible();
        cancelled = b.Wait(1000);
    });
    QVERIFY(visibleInWait);
    QVERIFY(cancelled);
    QVERIFY(!b.window->isVisible());
}

void TestMainWindow::boxAfterWaitTakesInputAndTicks() {
    Bench b;
    QSignalSpy ticks(b.Timer(), &QTimer::timeout);
    // The box is held for 200 ms, which at a 50 ms interval leaves room for the two or more ticks
    // expected inside it.
    Operator op(200);
    int ticksInBox = 0;
    b.InsideHandler([&] {
        b.Wait(60);
        const auto before = ticks.count();
        b.window->ShowMessage("Error at Using the Scanner!", "Error");
        ticksInBox = static_cast<int>(ticks.count() - before);
    });
    QCOMPARE(op.boxes.size(), size_t{1});
    QVERIFY2(!op.boxes[0].forced, "the box did not take the operator's click");
    QVERIFY(ticksInBox >= 2);
}

void TestMainWindow::errorInsideWaitStillReachesOperator() {
    Bench b;
    Operator op;
    // Waits first and then throws, so the error leaves a handler that has been in the wait.
    b.device.onCall = [&](const FakeDevice::Call& c) {
        if (c.fn != Fn::CleanServiceUsers) return;
        b.Wait(40);
        throw std::runtime_error("Stapelüberlauf");
    };
    b.Click("buClearUser");
    b.device.onCall = nullptr;
    QCOMPARE(op.boxes.size(), size_t{1});
    QCOMPARE(op.boxes[0].text, QStringLiteral("Stapelüberlauf"));
    QVERIFY2(!op.boxes[0].forced, "the error display did not take the operator's click");
    QVERIFY(b.Timer()->isActive());
}

// The logic's own wait: a single shot whose recorder never finishes ends on Escape, and a click
// made meanwhile does not start another scan.
void TestMainWindow::singleShotWaitEndsOnEscape() {
    Bench b;
    b.window->FormCreate();
    QCOMPARE(b.window->Context().FOnline, 1);
    // Unchecking the box makes this a single scan rather than an endless one.
    b.Find<QCheckBox>("cbEndlessScan")->setChecked(false);
    b.device.QueueIntValues(optScanStatus, {4});  // recording, for ever
    b.device.QueueIntValues(optScanRecordCount, {7});
    int passes = 0;
    b.device.onCall = [&](const FakeDevice::Call& c) {
        // On the third read of the record count, a click on Scan Start and an Escape are queued;
        // both reach the window during the logic's wait.
        if (!c.Is(Fn::rdOptionInt, optScanRecordCount) || ++passes != 3) return;
        PostClick(b.Find("buScanStart"));
        PostKey(b.window.get(), Qt::Key_Escape);
    };
    // Blocks until the wait ends on the queued Escape.
    b.Click("buScanStart");
    b.device.onCall = nullptr;
    QVERIFY(passes >= 3);
    QTest::qWait(100);

    // The scan was set up only once, so the click queued during the wait started no second scan.
    QCOMPARE(b.device.Count(Fn::wrOptionInt, optScanInit), 1);
    QCOMPARE(b.Text("buScanStart"), QStringLiteral("Scan Start"));
    QVERIFY(b.Find("buScanStart")->isEnabled());
    // The label shows the record count that was read, 7.
    QCOMPARE(b.Text("laScanned"), QStringLiteral("7"));
    QVERIFY(b.Timer()->isActive());
}

// --- the end of the program ---

void TestMainWindow::terminateBeforeLoopEndsIt() {
    Bench b;
    b.window->Terminate();  // as FormCreate does after a failed resource check
    // If the loop did not end, the fallback would end it after 3 s with code 1. A return of 0
    // while the fallback is still pending shows that the termination requested before exec ended
    // the loop.
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(3000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(fallback.isActive());
}

void TestMainWindow::closingMakesNoDeviceCall() {
    Bench b;
    b.window->FormCreate();
    b.Find<QCheckBox>("cbEndlessScan")->setChecked(true);
    b.Click("buScanStart");  // an endless scan is running
    QCOMPARE(b.Text("buScanStart"), QStringLiteral("Scan Stop"));
    // Counts the calls made while starting the scan; closing and destroying the window must add
    // none.
    const size_t calls = b.device.calls.size();
    QVERIFY(b.window->close());
    b.window.reset();
    QCOMPARE(b.device.calls.size(), calls);
}

void TestMainWindow::terminationSignals_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestMainWindow::terminationSignals() {
    QFETCH(int, sig);
    struct sigaction before {};
    // Saves the disposition in force before the object is created, to compare after it is gone.
    sigaction(sig, nullptr, &before);
    int ended = 0;
    {
        // Scoped so that the object's destructor runs before the disposition is checked again.
        TerminationSignals termination([&] { ++ended; });
        QVERIFY(termination.Installed());
        QCOMPARE(std::raise(sig), 0);
        QCOMPARE(ended, 0);  // never inside the signal handler
        // QTRY processes events while it polls, and this is where the callback runs exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 1000);
    }
    // Gone with the object: the disposition from before is back.
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    // Only the handler field of the two dispositions is compared.
    QVERIFY(now.sa_handler == before.sa_handler);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
