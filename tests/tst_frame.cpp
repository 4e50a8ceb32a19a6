// The real program's main window on real screens under a window manager:
// its frame, title bar included, comes back onto the screen whatever the
// stored place, screen size or display scale, and a raised desktop font
// (through the desktop's platform theme) grows it.
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowManager.h"

#include <QRect>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;

namespace {

// Four whole numbers from xprop's "a, b, c, d".
QList<int> numbers(const QString& text)
{
    QList<int> values;
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        values << it.next().captured().toInt();
    return values;
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

    // The main window's id, once it is shown.
    static QString mainWindow(const WindowManager& wm)
    {
        return wm.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Skeldrake$")})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }

    // The window's own area (below the title bar) in screen pixels.
    static QRect clientArea(const WindowManager& wm, const QString& id)
    {
        const QString info = wm.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        auto value = [&](const char* label) {
            const QRegularExpression line(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
            return line.match(info).captured(1).toInt();
        };
        return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")};
    }

    // The whole frame: the window's area with the window manager's borders
    // and title bar around it.
    static QRect frameOf(const WindowManager& wm, const QString& id)
    {
        const QList<int> e = numbers(wm.windowProperty(id, QStringLiteral("_NET_FRAME_EXTENTS")));
        if (e.size() != 4)
            return {};
        return clientArea(wm, id).adjusted(-e[0], -e[2], e[1], e[3]);
    }

    // The program's environment on the window manager's display, with Qt's
    // own font: no platform theme, whatever desktop the tests run from.
    static QProcessEnvironment plainEnvironment(const WindowManager& wm, const TempHome& home)
    {
        QProcessEnvironment env = wm.environment(home.environment());
        for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "QT_SCALE_FACTOR", "QT_FONT_DPI"})
            env.remove(QLatin1String(name));
        return env;
    }

    // A screenshot for a person to look at, when SKELDRAKE_SHOTS names a folder.
    static void shoot(const WindowManager& wm, QString name)
    {
        const QString shots = qEnvironmentVariable("SKELDRAKE_SHOTS");
        static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
        if (!shots.isEmpty())
            wm.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                              shots + QStringLiteral("/frame-") + name.replace(unsafe, QStringLiteral("-"))
                                                  + QStringLiteral(".png")});
    }

private slots:
    // Each start shows the main window with its whole frame on the screen's
    // area for windows (the window manager's work area). `left`, when not
    // -1, is where the frame's left edge must stay.
    void frameComesBackWhole_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("left");
        // Quit at 1200,600 on a 1920 x 1080 screen, started on 1280 x 800.
        QTest::newRow("from a larger screen") << QSize(1280, 800) << QByteArray() << QByteArray("X=1200\nY=600\nW=680\nH=450\n")
                                              << -1;
        QTest::newRow("on a smaller screen") << QSize(1024, 600) << QByteArray() << QByteArray("X=900\nY=500\nW=680\nH=450\n")
                                             << -1;
        QTest::newRow("Y at 0") << QSize(1280, 800) << QByteArray() << QByteArray("X=100\nY=0\nW=680\nH=450\n") << 100;
        QTest::newRow("Y not a number") << QSize(1280, 800) << QByteArray() << QByteArray("X=100\nY=nan\nW=680\nH=450\n")
                                        << 100;
        QTest::newRow("fits: stays") << QSize(1280, 800) << QByteArray() << QByteArray("X=100\nY=200\nW=680\nH=450\n")
                                     << 100;
        // The default place on 1920 x 1200, started at twice the scale.
        QTest::newRow("the display's scale grown") << QSize(1920, 1200) << QByteArray("2")
                                                   << QByteArray("X=620\nY=364\nW=680\nH=450\n") << -1;
    }
    void frameComesBackWhole()
    {
        QFETCH(QSize, screen);
        QFETCH(QByteArray, scale);
        QFETCH(QByteArray, frame);
        QFETCH(int, left);
        WindowManager wm;
        QVERIFY2(wm.start(true, screen), qPrintable(wm.error()));
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), frame + "ShowOnStart=True\nAutoStart=False\nColourIcon=True\nFilter=0\n"
                                                    "Idx=-1\nPrint=0\n"));
        AppProcess app(home);
        QProcessEnvironment env = plainEnvironment(wm, home);
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        app.process.setProcessEnvironment(env);
        QVERIFY(app.start());
        QString id;
        QVERIFY2(waitFor([&] { return !(id = mainWindow(wm)).isEmpty(); }), app.output().constData());

        const QList<int> work = numbers(wm.rootProperty(QStringLiteral("_NET_WORKAREA")));
        QVERIFY(work.size() >= 4);
        const QRect area(work[0], work[1], work[2], work[3]);
        QRect seen;
        const bool whole = waitFor([&] {
            seen = frameOf(wm, id);
            return seen.isValid() && seen.height() > clientArea(wm, id).height() && area.contains(seen)
                && (left < 0 || seen.left() == left);
        }, 10000);
        shoot(wm, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(whole, qPrintable(QStringLiteral("frame %1,%2 %3x%4 in the area %5,%6 %7x%8, left edge wanted at %9")
                                       .arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height())
                                       .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()).arg(left)));
        QVERIFY(app.terminate());
    }

    // The desktop's font, raised through its platform theme (the DPI left
    // alone), grows the window by the font's ratio; the stored size is the
    // layout's, 680 x 450.
    void desktopFontGrowsTheWindow_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("width");
        QTest::newRow("Qt's own font") << QString() << 680;
        QTest::newRow("Sans 15") << QStringLiteral("Sans 15") << 1133;
    }
    void desktopFontGrowsTheWindow()
    {
        QFETCH(QString, font);
        QFETCH(int, width);
        WindowManager wm;
        QVERIFY2(wm.start(true, {1920, 1200}), qPrintable(wm.error()));
        TempHome home;
        QVERIFY(writeFile(home.prefsFile(), "X=40\nY=60\nW=680\nH=450\nShowOnStart=True\nAutoStart=False\n"
                                            "ColourIcon=True\nFilter=0\nIdx=-1\nPrint=0\n"));
        AppProcess app(home);
        QProcessEnvironment env = plainEnvironment(wm, home);
        if (!font.isEmpty()) {
            QVERIFY(writeFile(home.configHome() + QStringLiteral("/gtk-3.0/settings.ini"),
                              "[Settings]\ngtk-font-name=" + font.toUtf8() + "\n"));
            env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        }
        app.process.setProcessEnvironment(env);
        QVERIFY(app.start());
        QString id;
        QVERIFY2(waitFor([&] { return !(id = mainWindow(wm)).isEmpty(); }), app.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(clientArea(wm, id).width() - width) <= 1, 10000);
        shoot(wm, font.isEmpty() ? QStringLiteral("default font") : font);
        QVERIFY(app.terminate());
    }
};

QTEST_GUILESS_MAIN(FrameTest)
#include "tst_frame.moc"
