// The running program read over the accessibility bus, as a screen reader
// reads it: the search field is an editable text named "Search" whose text
// and caret follow the keys typed, and the list and the notes pane have names.
#include "tests/support/AppProcess.h"
#include "tests/support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using testsupport::AppProcess;
using testsupport::waitFor;
namespace Screen = testsupport::Display;

class AtspiTest : public QObject {
    Q_OBJECT

    // What the screen reader's side reads now; an empty object while the
    // program is not on the bus yet.
    static QJsonObject describe(bool focus = false)
    {
        QProcess reader;
        QStringList args{QStringLiteral(SKELDRAKE_SOURCE_DIR "/tests/atspi_describe.py"), QStringLiteral("Skeldrake")};
        if (focus)
            args << QStringLiteral("--focus");
        // The distribution's Python, which has the accessibility bindings.
        reader.start(QStringLiteral("/usr/bin/python3"), args);
        // The program answers the reader from its own event loop.
        if (!waitFor([&] { return reader.state() == QProcess::NotRunning; }, 30000))
            return {};
        const QJsonObject report = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        if (report.contains(QStringLiteral("error")))
            qInfo() << report.value(QStringLiteral("error")).toString() << reader.readAllStandardError();
        return report.contains(QStringLiteral("field")) ? report : QJsonObject();
    }

private slots:
    void searchFieldListAndNotes()
    {
        testsupport::TempHome home;
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY(waitFor([] { return !Screen::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }, 20000));
        const QString window = Screen::windowsTitled(QStringLiteral("Skeldrake")).first();

        QJsonObject report;
        QVERIFY(waitFor([&] { return !(report = describe(true)).isEmpty(); }, 30000));
        QJsonObject field = report.value(QStringLiteral("field")).toObject();
        QCOMPARE(field.value(QStringLiteral("name")).toString(), QStringLiteral("Search"));
        QCOMPARE(field.value(QStringLiteral("role")).toString(), QStringLiteral("text"));
        QVERIFY(field.value(QStringLiteral("focusable")).toBool());
        QVERIFY(field.value(QStringLiteral("editable")).toBool());
        QCOMPARE(field.value(QStringLiteral("text")).toString(), QString());
        QCOMPARE(report.value(QStringLiteral("list")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Shortcuts"));
        QCOMPARE(report.value(QStringLiteral("notes")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Notes"));

        // Typed with real keys into the field the reader gave the focus.
        for (const char* key : {"c", "a", "f", "eacute", "Left", "shift+Left"})
            QVERIFY(Screen::typeInto(window, QLatin1String(key)));
        QVERIFY(waitFor([&] {
            report = describe();
            field = report.value(QStringLiteral("field")).toObject();
            return field.value(QStringLiteral("text")).toString() == QStringLiteral("café");
        }, 20000));
        QVERIFY(field.value(QStringLiteral("focused")).toBool());
        QCOMPARE(field.value(QStringLiteral("characterCount")).toInt(), 4);
        QCOMPARE(field.value(QStringLiteral("caret")).toInt(), 2);
        QCOMPARE(field.value(QStringLiteral("selections")).toArray().size(), 1);
        QCOMPARE(field.value(QStringLiteral("selections")).toArray().at(0).toArray().at(0).toInt(), 2);
        QCOMPARE(field.value(QStringLiteral("selections")).toArray().at(0).toArray().at(1).toInt(), 3);

        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(AtspiTest)
#include "tst_atspi.moc"
