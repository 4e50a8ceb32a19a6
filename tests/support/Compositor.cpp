#include "tests/support/Compositor.h"

#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>

namespace testsupport {

namespace {

const QString socketName = QStringLiteral("wayland-skeldrake");

}  // namespace

WaylandCompositor::~WaylandCompositor()
{
    if (weston.state() != QProcess::NotRunning) {
        weston.terminate();
        if (!weston.waitForFinished(5000)) {
            weston.kill();
            weston.waitForFinished(5000);
        }
    }
}

bool WaylandCompositor::start()
{
    if (!runtime.isValid() || !QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        failure = QStringLiteral("no runtime folder");
        return false;
    }
    const QString config = runtime.filePath(QStringLiteral("weston.ini"));
    if (!writeFile(config, "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff204060\n"
                           "background-image=\nlocking=false\n")) {
        failure = QStringLiteral("no configuration");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    weston.setProcessEnvironment(env);
    weston.setStandardOutputFile(QProcess::nullDevice());
    weston.setStandardErrorFile(runtime.filePath(QStringLiteral("weston.log")));
    // --debug lets the screenshooter in.
    weston.start(QStringLiteral("weston"),
                 {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                  QStringLiteral("--socket=") + socketName, QStringLiteral("--width=1280"), QStringLiteral("--height=800"),
                  QStringLiteral("--config=") + config, QStringLiteral("--debug")});
    if (!weston.waitForStarted(30000)) {
        failure = QStringLiteral("weston did not start");
        return false;
    }
    // Up once its shell has drawn the background.
    if (!waitFor([&] { return weston.state() == QProcess::NotRunning || blank(); }, 30000) || !blank()) {
        failure = QStringLiteral("weston did not come up: ") + QString::fromUtf8(readFile(runtime.filePath(QStringLiteral("weston.log"))));
        return false;
    }
    return true;
}

QProcessEnvironment WaylandCompositor::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    base.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    base.remove(QStringLiteral("DISPLAY"));
    return base;
}

QImage WaylandCompositor::screenshot() const
{
    QTemporaryDir into;
    QProcess shooter;
    shooter.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    shooter.setWorkingDirectory(into.path());
    shooter.setStandardOutputFile(QProcess::nullDevice());
    shooter.setStandardErrorFile(QProcess::nullDevice());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(into.path()).entryList({QStringLiteral("*.png")});
    return shots.isEmpty() ? QImage() : QImage(QDir(into.path()).filePath(shots.first()));
}

bool WaylandCompositor::blank() const
{
    const QImage shot = screenshot().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull())
        return false;
    const QRgb background = shot.pixel(0, 0);
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (line[x] != background)
                return false;
        }
    }
    return true;
}

}  // namespace testsupport
