#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A D-Bus session bus of its own, for as long as this lives.
class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool start();
    QString address() const { return busAddress; }
    // `base` on this bus.
    QProcessEnvironment environment(QProcessEnvironment base) const;

private:
    QProcess daemon;
    QString busAddress;
};

// The light StatusNotifierItem tray host (tests/support/sni_host), run on a
// bus as a panel would be: it fetches an item's menu once and again only
// when the item announces a new layout, and chooses items by their ids in
// the layout it holds.
class StatusNotifierHost {
public:
    StatusNotifierHost();
    ~StatusNotifierHost();
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    // Starts the host and waits until it is the bus's watcher.
    bool start(const QProcessEnvironment& environment);

    // What the host has reported so far (serves events to read it).
    bool hasItem();
    // The menu rows as last fetched ("-" a separator, " (off)" after a
    // disabled row's label); empty before the first fetch.
    QStringList layout();
    int layoutsFetched();
    // The sizes of the item's icon ("16x16", ...), and the folder where the
    // host saved each as icon-SIZE.png.
    QStringList iconSizes();
    QString iconFolder() const { return icons.path(); }

    // Chooses the item labelled `label` as a panel does; false when the
    // layout the host holds has no such row.
    bool click(const QString& label);
    // A left click on the icon, as the panel reports it to the item.
    void activate(int x, int y);
    // A left click as waybar handles it: "menu" when the item said it is a
    // menu and the host showed it from the layout it fetched, "activated"
    // when the host left the click to the item; empty when no answer came.
    QString leftClick(int x, int y);
    // The item's ItemIsMenu as read when it registered ("true", "false").
    QString itemIsMenu() { return last(QStringLiteral("itemismenu")); }

    QString output() const { return lines.join(QLatin1Char('\n')); }

private:
    void read();
    QString last(const QString& verb);

    QProcess process;
    QTemporaryDir icons;
    QStringList lines;
    QByteArray pending;
};

}  // namespace testsupport
