#pragma once

#include <QList>

namespace platform {

// The colour of a theme brush as components from 0.0 to 1.0 (red, green, blue,
// alpha); empty when the theme has no colour for it. Brushes 56 and 57 are the
// list's row backgrounds: base and alternate base.
QList<qreal> ThemeBrushComponents(int brush);

}  // namespace platform
