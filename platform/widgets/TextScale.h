#pragma once

#include <QRect>
#include <QSize>

namespace platform {

// The windows' rectangles, line pitches and text areas are laid out for a
// 12 px desktop font (Qt's own 9 pt at 96 dpi). A user who raises the font,
// not the DPI (which Qt scales by itself), gets them all grown by one ratio,
// the font's height over that of the same face at 12 px, so that no text is
// cut and the layout keeps its proportions. A smaller font never shrinks
// them: at the default font nothing moves.
double TextScale();

// A length, point, size or rectangle of the layout at `scale`. A rectangle's
// edges are scaled, not its size, so that neighbours stay neighbours.
int Scaled(int length, double scale);
QSize Scaled(const QSize& size, double scale);
QRect Scaled(const QRect& rect, double scale);
// Back from the screen to the layout's units.
int Unscaled(int length, double scale);

}  // namespace platform
