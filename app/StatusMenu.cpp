// The status-bar item: its round icon and its menu of flagged shortcuts.
#include "app/App.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/Pictures.h"
#include "platform/BringToFront.h"
#include "platform/Database.h"
#include "platform/StatusItem.h"
#include "platform/Window.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>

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
    platform::BringToFront(MainWindow::instance());
}

void App::SetIcon()
{
    const QImage picture = Globals::ColouriseIcon ? App16() : App16bw();
    // The picture masked to the circle inscribed in its square, drawn at the
    // picture's own pixel size so a HiDPI picture stays sharp.
    const QSize pixels = picture.isNull() ? QSize(16, 16) : picture.size();
    QImage icon(pixels, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(0, 0, pixels.width(), pixels.height()));
        if (!picture.isNull()) {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.drawImage(QRect(QPoint(0, 0), pixels), picture);
        } else {
            // No picture: nothing to show inside the circle.
            icon.fill(Qt::transparent);
        }
    }
    icon.setDevicePixelRatio(pixels.width() / 16.0);
    if (statusitem)
        statusitem->setImage(QIcon(QPixmap::fromImage(icon)));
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

    // The old menu goes once the event loop is back: this may run from one of
    // its own items.
    if (menu)
        menu->deleteLater();
    menu = new QMenu;
    menu->setObjectName(QStringLiteral("StatusMenu"));
    items.clear();

    for (const char* title : {"Show Skeldrake", "Quit"}) {
        auto* item = new MyNSMenuItem(menu);
        item->setText(QLatin1String(title));
        menu->addAction(item);
        items.append(item);
    }

    if (read && !lines.isEmpty()) {
        auto* separator = new QAction(menu);
        separator->setSeparator(true);
        menu->addAction(separator);
        items.append(separator);
        for (QString& line : lines) {
            auto* item = new MyNSMenuItem(menu);
            // Menu texts take "&" as an access key; these show as written.
            item->setText(line.replace(QLatin1Char('&'), QLatin1String("&&")));
            item->setEnabled(false);
            menu->addAction(item);
            items.append(item);
        }
    }
    statusitem->setMenu(menu);
    return read;
}

void App::ShowEditMenu()
{
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton))
        return;
    if (QMenu* edit = EditMenu())
        edit->exec(QCursor::pos());
}
