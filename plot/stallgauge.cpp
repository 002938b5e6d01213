/*
 * Starts a precise 10 ms timer, parented to the application, that traces how late each timeout
 * fires. It starts once per process and only while tracing with an application present.
 */
#include "plot/stallgauge.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <string>

#include "plot/plottrace.h"

void StartStallGauge() {
    static bool started = false;
    // The flag is set only after these checks, so a call made before the application exists can
    // still start the gauge later.
    if (started || !PlotTracing() || !QCoreApplication::instance()) return;
    started = true;
    static constexpr int kIntervalMs = 10;
    using Clock = std::chrono::steady_clock;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kIntervalMs);
    auto last = Clock::now();
    QObject::connect(timer, &QTimer::timeout, timer, [last]() mutable {
        const auto now = Clock::now();
        // Lateness is the time since the last timeout minus the interval: timeouts 17 ms apart
        // give 7 ms, traced as "stall\t7", while 14 ms apart give 4 ms, which is not traced.
        const auto late = now - last - std::chrono::milliseconds(kIntervalMs);
        last = now;
        if (late < std::chrono::milliseconds(5)) return;
        PlotTrace(
            "stall\t" +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(late).count()));
    });
    timer->start();
    PlotTrace("stall\t0");  // the gauge runs: a test without a stall knows it was measured
}
