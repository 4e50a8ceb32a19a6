/*
 * Counts 60 ticks a second from a timer started on the first call, unless a test seam supplies the
 * count, and converts the desktop double-click interval to ticks.
 */
#include "platform/widgets/Ticks.h"

#include "platform/TestSeams.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>

namespace platform {

namespace {
std::function<qint64()> testTicks;
}

qint64 Ticks()
{
    if (testTicks)
        return testTicks();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() * 60 / 1000;
}

qint64 DoubleClickTicks()
{
    // Without a GUI application, 400 ms is assumed: 24 ticks.
    const int ms = qGuiApp ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
    return ms * 60 / 1000;
}

void TestSeams::SetTicks(std::function<qint64()> ticks)
{
    testTicks = std::move(ticks);
}

}  // namespace platform
