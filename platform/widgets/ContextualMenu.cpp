/*
 * Builds a pop-up menu around a QMenu it creates without a parent and deletes itself. Each row
 * shows a shortened, escaped label but keeps its full text as the action's data. Open hands that
 * data to Action once a row is chosen.
 */
#include "platform/widgets/ContextualMenu.h"

#include <QAction>
#include <QFontMetrics>

namespace platform {

QString MenuRowText(QString text, const QFont& font, int chars)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QFontMetrics metrics(font);
    // The width limit is RowChars times the font's average character width: 40 × 7 px allows 280
    // px, and a longer label loses its middle.
    text = metrics.elidedText(text, Qt::ElideMiddle, chars * metrics.averageCharWidth());
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

ContextualMenu::ContextualMenu(QObject* parent) : QObject(parent), popup(new QMenu)
{
    popup->setObjectName(QStringLiteral("ContextualMenu"));
}

ContextualMenu::~ContextualMenu()
{
    delete popup;
}

void ContextualMenu::DeleteAllRows()
{
    popup->clear();
}

QAction* ContextualMenu::AddRow(const QString& text)
{
    // Action still gets the whole text.
    QAction* row = popup->addAction(MenuRowText(text, popup->font(), RowChars));
    row->setData(text);
    return row;
}

void ContextualMenu::AddSeparator()
{
    popup->addSeparator();
}

void ContextualMenu::Open(const QPoint& globalPosition)
{
    // exec runs its own event loop until the menu closes; a dismissal without a choice returns
    // null, and Action is then not called.
    QAction* chosen = popup->exec(globalPosition);
    if (chosen && Action)
        Action(chosen->data().toString());
}

}  // namespace platform
