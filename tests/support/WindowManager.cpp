#include "tests/support/WindowManager.h"

#include "tests/support/AppProcess.h"

#include <QRegularExpression>

namespace testsupport {

WindowManagerDisplay::WindowManagerDisplay()
{
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    if (!xvfb.waitForStarted() || !waitFor([this] { return xvfb.canReadLine(); }, 20000))
        return;
    display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();

    for (QProcess* p : {&trayer, &openbox}) {
        p->setProcessEnvironment(environment());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
    }
    // The window manager first: a tray host that comes later is put on every
    // workspace, as a desktop's panel is.
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!openbox.waitForStarted() || !waitFor([this] {
            return rootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).contains(QStringLiteral("0x"));
        }, 20000))
        return;
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                            QStringLiteral("right"), QStringLiteral("--widthtype"),
                                            QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("22")});
    ready = trayer.waitForStarted() && waitFor([this] {
                return run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                    .contains(QStringLiteral("\"panel\""));
            }, 20000);
}

WindowManagerDisplay::~WindowManagerDisplay()
{
    for (QProcess* p : {&openbox, &trayer, &xvfb}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}

QProcessEnvironment WindowManagerDisplay::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), display);
    return base;
}

QString WindowManagerDisplay::run(const QString& program, const QStringList& args) const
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

QString WindowManagerDisplay::rootProperty(const QString& property) const
{
    return valueOf(run(QStringLiteral("xprop"), {QStringLiteral("-root"), property}));
}

QString WindowManagerDisplay::windowProperty(const QString& windowId, const QString& property) const
{
    return valueOf(run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, property}));
}

}  // namespace testsupport
