#include "platform/ContextualMenu.h"

#include <QAction>
#include <QFontMetrics>

namespace platform {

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

void ContextualMenu::AddRow(const QString& text)
{
    // A tab would put the rest of the row into the shortcut column, and a long
    // row would widen the menu up to the screen's width: tabs are shown as
    // spaces and a long row is cut in its middle. Action still gets the text.
    QString shown = text;
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QFontMetrics metrics(popup->font());
    shown = metrics.elidedText(shown, Qt::ElideMiddle, RowChars * metrics.averageCharWidth());
    // Rows are plain texts: an "&" is shown, not taken as an access key.
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction* row = popup->addAction(shown);
    row->setData(text);
}

void ContextualMenu::AddSeparator()
{
    popup->addSeparator();
}

void ContextualMenu::Open(const QPoint& globalPosition)
{
    QAction* chosen = popup->exec(globalPosition);
    if (chosen && Action)
        Action(chosen->data().toString());
}

}  // namespace platform
