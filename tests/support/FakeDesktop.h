#pragma once

#include "tests/support/AppProcess.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

namespace testsupport {

// A desktop of the test's own, for as long as this lives: its opener
// (xdg-open) notes what it was given and exits with `openerStatus` after
// `openerDelay` seconds; its MIME lookup (xdg-mime) names `viewer` as the
// default application; a program "viewer" notes what it was given. No
// application of the machine is visible (XDG_DATA_DIRS, XDG_CONFIG_DIRS).
class FakeDesktop {
public:
    explicit FakeDesktop(int openerStatus, const QByteArray& viewer = {}, const QByteArray& openerDelay = "0")
    {
        const QByteArray note = "printf '%s %s\\n' \"$(basename \"$0\")\" \"$1\" >> \"$(dirname \"$0\")/../opened\"\n";
        script(QStringLiteral("xdg-open"), note + "sleep " + openerDelay + "\nexit " + QByteArray::number(openerStatus));
        script(QStringLiteral("xdg-mime"), "printf '%s\\n' '" + viewer + "'\n");
        script(QStringLiteral("viewer"), note);
        swap("PATH", bin().toLocal8Bit() + ':' + qgetenv("PATH"), 0);
        swap("XDG_DATA_DIRS", dataDir().toLocal8Bit(), 1);
        swap("XDG_CONFIG_DIRS", dir.path().toLocal8Bit() + "/etc", 2);
    }
    ~FakeDesktop()
    {
        for (int i = 0; i < 3; ++i) {
            if (had[i])
                qputenv(names[i], saved[i]);
            else
                qunsetenv(names[i]);
        }
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    QString bin() const { return dir.path() + QStringLiteral("/bin"); }
    // The system's data folder; applications/ in it holds a test's .desktop files.
    QString dataDir() const { return dir.path() + QStringLiteral("/share"); }

    // "xdg-open TARGET" or "viewer TARGET", one for each call, in order.
    QStringList opened() const
    {
        return QString::fromUtf8(readFile(dir.path() + QStringLiteral("/opened"))).split(u'\n', Qt::SkipEmptyParts);
    }

    // No process of the program's is running or about to report.
    static bool idle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty();
    }

private:
    void script(const QString& name, const QByteArray& body)
    {
        const QString path = bin() + QLatin1Char('/') + name;
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void swap(const char* name, const QByteArray& value, int i)
    {
        names[i] = name;
        had[i] = qEnvironmentVariableIsSet(name);
        saved[i] = qgetenv(name);
        qputenv(name, value);
    }

    QTemporaryDir dir;
    const char* names[3] = {};
    QByteArray saved[3];
    bool had[3] = {};
};

// Whether, once the opener had answered, the program told `message` once in
// a message window, or nothing at all when `message` is empty. Waits for the
// message, then a little longer for any that should not come.
inline bool toldAfterOpening(const ModalAnswerer& answerer, const QString& message)
{
    if (!message.isEmpty())
        waitFor([&] { return !answerer.seen.isEmpty(); });
    QTest::qWait(100);
    if (message.isEmpty())
        return answerer.seen.isEmpty();
    return answerer.seen.size() == 1 && answerer.seen[0].className == QLatin1String("NotifyWindow")
           && answerer.seen[0].texts.contains(message);
}

}  // namespace testsupport
