#include "platform/ContextualMenu.h"

#include <QAction>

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
    // Rows are plain texts: an "&" is shown, not taken as an access key.
    QString shown = text;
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
