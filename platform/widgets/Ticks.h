#pragma once

#include <QtGlobal>
#include <functional>

namespace platform {

// A monotonic tick counter, 60 ticks a second.
qint64 Ticks();
// The desktop's double-click interval, in ticks.
qint64 DoubleClickTicks();

// Lets a test set the clock.
void SetTicksForTesting(std::function<qint64()> ticks);

}  // namespace platform
