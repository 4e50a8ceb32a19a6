#include "platform/widgets/BusyCursor.h"

#include <QApplication>
#include <QWidget>

namespace platform {

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Painted now and handed to the display at once, with no turn of the
    // event loop: nothing the user does runs before the work.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->repaint();
    }
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

}  // namespace platform
