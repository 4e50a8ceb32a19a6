#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

// A display of a test's own with a window manager (openbox) and a tray host
// (trayer), for behaviour that only a window manager shows: minimising,
// stacking, focus, workspaces. Stopped when this goes.
class WindowManagerDisplay {
public:
    WindowManagerDisplay();
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    // Whether the display, the tray host and the window manager are up.
    bool isReady() const { return ready; }
    // ":N"
    QString name() const { return display; }
    // `base` with DISPLAY pointing here.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs an X tool (xdotool, xprop, ...) on this display; its standard
    // output, or a null string when it failed.
    QString run(const QString& program, const QStringList& args) const;

    // Root window properties and window properties, as xprop prints their
    // values ("_NET_ACTIVE_WINDOW" gives "0x1a00003", say).
    QString rootProperty(const QString& property) const;
    QString windowProperty(const QString& windowId, const QString& property) const;

private:
    QProcess xvfb;
    QProcess trayer;
    QProcess openbox;
    QString display;
    bool ready = false;
};

}  // namespace testsupport
