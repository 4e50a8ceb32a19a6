/*
 * Reads the active base or alternate-base colour of the item-view palette for brushes 56 and 57
 * and returns it as fractions; any other brush gets an empty list.
 */
#include "platform/widgets/ThemeColors.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace platform {

QList<qreal> ThemeBrushComponents(int brush)
{
    QPalette::ColorRole role;
    if (brush == 56)
        role = QPalette::Base;
    else if (brush == 57)
        role = QPalette::AlternateBase;
    else
        return {};
    const QColor c = QApplication::palette("QAbstractItemView").color(QPalette::Active, role);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

}  // namespace platform
