// The status-bar item: its round icon and its menu of flagged shortcuts.
#include "app/App.h"
#include "app/Globals.h"
#include "app/MainWindowLink.h"
#include "app/MenuBar1.h"
#include "app/Pictures.h"
#include "platform/desktop/BringToFront.h"
#include "platform/desktop/StatusItem.h"
#include "platform/storage/Database.h"
#include "platform/widgets/ContextualMenu.h"
#include "platform/widgets/Window.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>

namespace {

// Wide enough that every shipped line shows whole; a longer one keeps its
// start and its shortcut.
constexpr int LineChars = 80;

}  // namespace

MyNSMenuItem::MyNSMenuItem(QObject* parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

void MyNSMenuItem::Event_Action()
{
    const QString title = text();
    if (title == QLatin1String("Show Skeldrake")) {
        ShowSkeldrake();
    } else if (title == QLatin1String("Quit")) {
        Globals::DoQuit();
    }
}

void MyNSMenuItem::ShowSkeldrake()
{
    // Hidden, minimised, behind other windows or on another workspace: the
    // window comes back shown, restored, raised and active.
    platform::BringToFront(MainWindowLink::instance());
}

namespace {

// `picture` masked to the circle inscribed in its square, at the picture's
// own pixel size so that no size is drawn from another.
QPixmap roundBadge(const QImage& picture)
{
    QImage badge(picture.size(), QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::transparent);
    QPainter p(&badge);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(QPointF(0, 0), picture.size()));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QImage unscaled = picture;
    unscaled.setDevicePixelRatio(1.0);
    p.drawImage(QPoint(0, 0), unscaled);
    p.end();
    return QPixmap::fromImage(badge);
}

}  // namespace

void App::SetIcon()
{
    QIcon& icon = Globals::ColouriseIcon ? colourIcon : plainIcon;
    if (icon.isNull()) {
        // Every size there is, so that each panel takes the one it draws at
        // instead of scaling the smallest up.
        const QImage pictures[] = {Globals::ColouriseIcon ? App16() : App16bw(),
                                   Globals::ColouriseIcon ? App20() : App20bw(),
                                   Globals::ColouriseIcon ? App22() : App22bw(),
                                   Globals::ColouriseIcon ? App24() : App24bw(),
                                   Globals::ColouriseIcon ? App32() : App32bw(),
                                   Globals::ColouriseIcon ? App48() : App48bw()};
        for (const QImage& picture : pictures) {
            if (!picture.isNull())
                icon.addPixmap(roundBadge(picture));
        }
        if (icon.isNull()) {
            // No picture: nothing to show inside the circle.
            QPixmap empty(16, 16);
            empty.fill(Qt::transparent);
            icon.addPixmap(empty);
        }
    }
    if (statusitem)
        statusitem->setImage(icon);
}

bool App::CreateMenu()
{
    if (!statusitem)
        return true;

    // Read first: a menu that lost its shortcuts to a failed read would look
    // like a store without flagged rows.
    QStringList lines;
    bool read = true;
    if (Globals::DB) {
        auto rs = Globals::DB->SQLSelect(QStringLiteral("SELECT * FROM Jottle WHERE ")
                                         + platform::FlagIsSet(QStringLiteral("MenuBar")));
        for (; rs && !rs->AtEnd(); rs->MoveNext()) {
            lines << rs->Field(QStringLiteral("Description")).StringValue() + QStringLiteral(" = ")
                    + rs->Field(QStringLiteral("Shortcut")).StringValue();
        }
        read = rs && !Globals::DB->Error();
        if (rs)
            rs->Close();
        if (!read && menu)
            return false;
    }

    SetIcon();
    statusitem->setToolTip(QStringLiteral("Skeldrake"));

    // The item's one menu, refilled in place: a panel that shows it itself
    // is told of the new layout only for that menu.
    menu = statusitem->Menu();
    menu->setObjectName(QStringLiteral("StatusMenu"));

    // The rows as the menu is to show them ("" the separator). Most refills
    // (a search typed, a favourite ticked) leave them as they are, and then
    // neither the menu nor the panel is touched.
    QStringList rows = {QStringLiteral("Show Skeldrake"), QStringLiteral("Quit")};
    if (read && !lines.isEmpty()) {
        rows << QString();
        for (const QString& line : std::as_const(lines))
            rows << platform::MenuRowText(line, menu->font(), LineChars);
    }
    const QList<QAction*> held = menu->actions();
    bool same = held.size() == rows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows[i].isEmpty() ? held[i]->isSeparator() : !held[i]->isSeparator() && held[i]->text() == rows[i];
    if (same)
        return read;

    // The old items go once the event loop is back, since this may run from
    // one of them.
    for (QAction* old : held) {
        menu->removeAction(old);
        old->deleteLater();
    }
    items.clear();

    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].isEmpty()) {
            auto* separator = new QAction(menu);
            separator->setSeparator(true);
            menu->addAction(separator);
            items.append(separator);
            continue;
        }
        auto* item = new MyNSMenuItem(menu);
        item->setText(rows[i]);
        // The two commands; the shortcut lines are only read.
        item->setEnabled(i < 2);
        menu->addAction(item);
        items.append(item);
    }
    return read;
}

void App::ShowEditMenu()
{
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton))
        return;
    if (QMenu* edit = EditMenu())
        edit->exec(QCursor::pos());
}
