/*
 * Gives the ratio by which the desktop font has grown past the 12 px design font, and converts
 * layout lengths, sizes and rectangles to and from screen pixels by rounding at that ratio.
 */
#include "platform/widgets/TextScale.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int designPixels = 12;
}

double TextScale()
{
    const QFont font = QApplication::font();
    QFont design = font;
    design.setPixelSize(designPixels);
    const double height = QFontMetricsF(font).height();
    const double designHeight = QFontMetricsF(design).height();
    // A font with no measurable height (zero or NaN) leaves the layout unscaled instead of
    // dividing by it.
    if (!(height > 0) || !(designHeight > 0))
        return 1.0;
    return std::max(1.0, height / designHeight);
}

int Scaled(int length, double scale)
{
    return static_cast<int>(std::lround(length * scale));
}

QSize Scaled(const QSize& size, double scale)
{
    return {Scaled(size.width(), scale), Scaled(size.height(), scale)};
}

QRect Scaled(const QRect& rect, double scale)
{
    const int left = Scaled(rect.left(), scale);
    const int top = Scaled(rect.top(), scale);
    // At 1.5, left 3 and width 3 give left lround(4.5) = 5 and right lround(9) = 9, so width 4; a
    // neighbour at 6 scales to 9 and still touches it.
    return QRect(left, top, Scaled(rect.left() + rect.width(), scale) - left,
                 Scaled(rect.top() + rect.height(), scale) - top);
}

int Unscaled(int length, double scale)
{
    return static_cast<int>(std::lround(length / scale));
}

}  // namespace platform
