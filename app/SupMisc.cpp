#include "app/SupMisc.h"

#include "app/Numbers.h"
#include "platform/widgets/Window.h"

#include <QWidget>

namespace SupMisc {

namespace {

// The frame the program works with: below the menu bar for our windows.
QRect frameOf(QWidget* w)
{
    if (auto* window = qobject_cast<platform::Window*>(w))
        return window->Bounds();
    return w->geometry();
}

}  // namespace

void CenterWindow(QWidget* reference, QWidget* moved)
{
    if (!reference || !moved)
        return;
    const QRect r = frameOf(reference);
    const QRect m = frameOf(moved);
    const int dx = WholeNumber(r.width() / 2.0 - m.width() / 2.0);
    const int dy = WholeNumber(r.height() / 2.0 - m.height() / 2.0);
    const QRect target(r.left() + dx, r.top() + dy, m.width(), m.height());
    if (auto* window = qobject_cast<platform::Window*>(moved))
        window->setBounds(target);
    else
        moved->move(target.topLeft());
}

QString QStr(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString EscapeSQLData(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('\''), QLatin1String("''"));
}

}  // namespace SupMisc
