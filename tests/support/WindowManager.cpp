#include "tests/support/WindowManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

namespace testsupport {

namespace {

QString runOn(const QProcessEnvironment& env, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool waitUntil(const std::function<bool()>& ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Whether a tray host owns the system tray selection of `display`'s screen.
bool traySelectionOwned(const QString& display)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screen);
    bool owned = false;
    if (!xcb_connection_has_error(connection)) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

void end(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

}  // namespace

WindowManager::WindowManager() = default;

WindowManager::~WindowManager()
{
    stop();
}

QProcessEnvironment WindowManager::helperEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    return env;
}

bool WindowManager::fail(const QString& why)
{
    failure = why;
    stop();
    return false;
}

bool WindowManager::start(bool withTray, QSize screen)
{
    if (!home.isValid())
        return fail(QStringLiteral("no temporary home"));

    // The server writes the number of the display it chose to standard
    // output, so parallel tests never race for one.
    xvfb = std::make_unique<QProcess>();
    xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb->setStandardErrorFile(QProcess::nullDevice());
    xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"),
                                         QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb->waitForStarted(30000))
        return fail(QStringLiteral("Xvfb did not start"));
    QByteArray number;
    QDeadlineTimer deadline(20000);
    while (!number.contains('\n')) {
        if (deadline.hasExpired() || xvfb->state() == QProcess::NotRunning)
            return fail(QStringLiteral("Xvfb gave no display number"));
        xvfb->waitForReadyRead(200);
        number += xvfb->readAllStandardOutput();
    }
    displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    const QProcessEnvironment env = helperEnvironment();

    openbox = std::make_unique<QProcess>();
    openbox->setProcessEnvironment(env);
    openbox->setStandardOutputFile(QProcess::nullDevice());
    openbox->setStandardErrorFile(QProcess::nullDevice());
    openbox->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!openbox->waitForStarted(30000))
        return fail(QStringLiteral("openbox did not start"));
    // A window manager that follows the desktop conventions announces itself
    // on the root window once it manages the screen.
    const bool managing = waitUntil(
        [&] {
            return runOn(env, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        },
        30000);
    if (!managing)
        return fail(QStringLiteral("openbox did not take the screen"));

    if (withTray && !startTray())
        return false;
    return true;
}

bool WindowManager::startTray(const QStringList& where)
{
    const QProcessEnvironment env = helperEnvironment();
    trayer = std::make_unique<QProcess>();
    trayer->setProcessEnvironment(env);
    trayer->setStandardOutputFile(QProcess::nullDevice());
    trayer->setStandardErrorFile(QProcess::nullDevice());
    trayer->start(QStringLiteral("trayer"),
                  QStringList{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                              QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                              QStringLiteral("22"), QStringLiteral("--transparent"), QStringLiteral("false"),
                              QStringLiteral("--tint"), QStringLiteral("0x303030")}
                      + where);
    if (!trayer->waitForStarted(30000))
        return fail(QStringLiteral("trayer did not start"));
    const bool tray = waitUntil(
        [&] {
            return runOn(env, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                       .contains(QLatin1String("\"panel\""))
                && traySelectionOwned(displayName);
        },
        30000);
    if (!tray)
        return fail(QStringLiteral("trayer made no panel"));
    return true;
}

void WindowManager::stop()
{
    end(trayer);
    end(openbox);
    end(xvfb);
}

void WindowManager::useInThisProcess() const
{
    qputenv("DISPLAY", displayName.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

QProcessEnvironment WindowManager::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), displayName);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An X11 session, whatever the machine running the tests has.
    base.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return base;
}

QString WindowManager::activeWindow() const
{
    QProcessEnvironment env = environment();
    return runOn(env, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

QString WindowManager::run(const QString& program, const QStringList& args) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return out.isNull() ? QStringLiteral("") : out;
}

namespace {
// "NAME(TYPE) = value" or "NAME(TYPE): value": the value, trimmed.
QString valueOf(const QString& line)
{
    static const QRegularExpression separator(QStringLiteral("^[^=:]*[=:]\\s*"));
    const QRegularExpressionMatch m = separator.match(line);
    return m.hasMatch() ? line.mid(m.capturedLength()).trimmed() : QString();
}
}  // namespace

QString WindowManager::rootProperty(const QString& property) const
{
    return valueOf(run(QStringLiteral("xprop"), {QStringLiteral("-root"), property}));
}

QString WindowManager::windowProperty(const QString& windowId, const QString& property) const
{
    return valueOf(run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, property}));
}

}  // namespace testsupport
