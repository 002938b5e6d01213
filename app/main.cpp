#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/errordisplay.h"
#include "app/mainwindow.h"
#include "app/signals.h"
#include "device/device.h"
#include "platform/clock.h"
#include "platform/filesizesignal.h"

int main(int argc, char** argv) {
    // Checked before Qt sees them: Qt's own options are not arguments of this program either.
    const bool plot = argc == 2 && std::strcmp(argv[1], "--plot") == 0;
    if (argc > 1 && !plot) {
        const char* slash = std::strrchr(argv[0], '/');
        std::fprintf(stderr, "usage: %s [--plot]\n", slash ? slash + 1 : argv[0]);
        return 2;
    }
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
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
