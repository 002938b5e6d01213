#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/errordisplay.h"
#include "app/mainwindow.h"
#include "app/signals.h"
#include "device/device.h"
#include "platform/clock.h"
#include "platform/filesizesignal.h"
#include "platform/hugepages.h"

namespace {

void Say(const std::string& line) {
    std::fprintf(stderr, "scanbench: %s\n", line.c_str());
}

// A window needs a display, or a platform named outright (offscreen, vnc).
bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QtMessageHandler qtHandler = nullptr;

// What Qt says while the application is made: held back, so that a display that cannot be
// reached is one line of ours rather than Qt's advice to reinstall; given on once it is made.
struct HeldMessage {
    QtMsgType type;
    QString category, text;
};
std::vector<HeldMessage> held;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        Say("no display could be opened (DISPLAY=" + qEnvironmentVariable("DISPLAY").toStdString() +
            ")");
        std::fflush(stderr);
        ::_exit(2);
    }
    held.push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

void GiveHeldMessagesOn() {
    for (const HeldMessage& m : held) {
        const QByteArray category = m.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (qtHandler) qtHandler(m.type, context, m.text);
    }
    held.clear();
}

}  // namespace

int main(int argc, char** argv) {
    // The live plot's store fills on the thread whose timer pulls the board: small pages, which
    // arrive as it fills, not large ones zeroed at a scan's first records.
    hugepages::AdviseLargePages() = false;
    // Checked before Qt sees them: Qt's own options are not arguments of this program either.
    const bool plot = argc == 2 && std::strcmp(argv[1], "--plot") == 0;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("scanbench %s\n", SCANBENCH_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: scanbench [--plot]\n\n"
            "  --plot     open the live plot beside the window\n"
            "  --help, --version\n");
        return 0;
    }
    if (argc > 1 && !plot) {
        const char* slash = std::strrchr(argv[0], '/');
        std::fprintf(stderr, "usage: %s [--plot]\n", slash ? slash + 1 : argv[0]);
        return 2;
    }
    if (!HasDisplay()) {
        Say("no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); scanrec records "
            "without one");
        return 2;
    }
    IgnoreFileSizeSignal();
    qtHandler = qInstallMessageHandler(HoldWhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    GiveHeldMessagesOn();
    QApplication::setApplicationName(QStringLiteral("scanbench"));
    QGuiApplication::setDesktopFileName(QStringLiteral("scanbench"));
    try {
        LinkedDevice device;
        SteadyClock clock;
        TMainWindow window(device, clock, QCoreApplication::applicationFilePath());
        window.FormCreate();  // shows its own errors; the window then opens offline
        window.show();
        if (plot) window.ShowLivePlot();
        // From here on a signal ends the program as closing the window does: a running wait is
        // cancelled first, open boxes are closed, and the log is flushed when the window goes.
        TerminationSignals termination([&window] {
            window.close();
            QCoreApplication::quit();
        });
        QApplication::exec();
    } catch (...) {
        ShowErrorDisplay(CurrentErrorMessage());
    }
    return 0;
}
