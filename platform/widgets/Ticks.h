#pragma once

#include <QtGlobal>

namespace platform {

// A monotonic tick counter, 60 ticks a second.
qint64 Ticks();
// The desktop's double-click interval, in ticks.
qint64 DoubleClickTicks();

}  // namespace platform
