// The running program read over the accessibility bus, as a screen reader
// reads it: the search field is an editable text named "Search" that has the
// focus at start and whose text and caret follow the keys typed; the list is a
// table of its shown columns whose "M" and "F" cells are check boxes that say
// when they change; the pop-up menu and the fields are named after their
// labels.
#include "tests/support/AppProcess.h"
#include "tests/support/OtherConnection.h"
#include "tests/support/TempHome.h"

#include <QHash>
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

    // A reader that listens for boxes being ticked or cleared; it has said
    // "ready" once it listens.
    struct Watcher {
        QProcess process;
        bool start()
        {
            process.start(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(SKELDRAKE_SOURCE_DIR "/tests/atspi_describe.py"), QStringLiteral("Skeldrake"),
                           QStringLiteral("--watch"), QStringLiteral("30")});
            return waitFor([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 30000)
                   && process.readLine().trimmed() == "ready";
        }
        QJsonArray events()
        {
            if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, 40000))
                return {};
            return QJsonDocument::fromJson(process.readAllStandardOutput()).object().value(QStringLiteral("events")).toArray();
        }
    };

    static QString name(const QJsonValue& object) { return object.toObject().value(QStringLiteral("name")).toString(); }
    static QString role(const QJsonValue& object) { return object.toObject().value(QStringLiteral("role")).toString(); }
    static bool state(const QJsonValue& object, const char* which)
    {
        return object.toObject().value(QLatin1String(which)).toBool();
    }
    // The cells of a list row as the report has them.
    static QJsonArray cells(const QJsonObject& report, int row)
    {
        return report.value(QStringLiteral("list")).toObject().value(QStringLiteral("firstRows")).toArray().at(row).toArray();
    }
    static QJsonArray focusedCell(const QJsonObject& report)
    {
        return report.value(QStringLiteral("list")).toObject().value(QStringLiteral("focusedCell")).toArray();
    }

private slots:
    void searchFieldListAndNotes()
    {
        testsupport::TempHome home;
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY(waitFor([] { return !Screen::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }, 20000));
        const QString window = Screen::windowsTitled(QStringLiteral("Skeldrake")).first();

        // The window opens with the focus in the field.
        QJsonObject report;
        QVERIFY(waitFor([&] { return !(report = describe()).isEmpty(); }, 30000));
        QVERIFY(report.value(QStringLiteral("field")).toObject().value(QStringLiteral("focused")).toBool());
        QCOMPARE(name(report.value(QStringLiteral("focused"))), QStringLiteral("Search"));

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
        QVERIFY2(waitFor([&] {
            report = describe();
            field = report.value(QStringLiteral("field")).toObject();
            return field.value(QStringLiteral("text")).toString() == QStringLiteral("café");
        }, 20000), qPrintable(QJsonDocument(report).toJson()));
        QVERIFY(field.value(QStringLiteral("focused")).toBool());
        QCOMPARE(field.value(QStringLiteral("characterCount")).toInt(), 4);
        QCOMPARE(field.value(QStringLiteral("caret")).toInt(), 2);
        QCOMPARE(field.value(QStringLiteral("selections")).toArray().size(), 1);
        QCOMPARE(field.value(QStringLiteral("selections")).toArray().at(0).toArray().at(0).toInt(), 2);
        QCOMPARE(field.value(QStringLiteral("selections")).toArray().at(0).toArray().at(1).toInt(), 3);

        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
    }

    // The list shows five columns and so does the table a reader sees: the
    // hidden key column is not in it. Its "M" and "F" cells are check boxes
    // named after their column, ticked as the store says; Space ticks one and
    // the reader hears of it, while the focus stays on the row's description,
    // where Down goes on. The pop-up menu is named "Category", the add
    // dialog's fields after their labels.
    void listBoxesAndNames()
    {
        testsupport::TempHome home;
        AppProcess app(home);
        QVERIFY(app.start());
        QVERIFY(waitFor([] { return !Screen::windowsTitled(QStringLiteral("Skeldrake")).isEmpty(); }, 20000));
        const QString window = Screen::windowsTitled(QStringLiteral("Skeldrake")).first();
        QJsonObject report;
        QVERIFY(waitFor([&] { return !(report = describe()).isEmpty(); }, 30000));

        const QJsonObject list = report.value(QStringLiteral("list")).toObject();
        QCOMPARE(role(list), QStringLiteral("table"));
        QCOMPARE(name(list), QStringLiteral("Shortcuts"));
        QCOMPARE(list.value(QStringLiteral("columns")).toInt(), 5);
        QCOMPARE(list.value(QStringLiteral("headings")).toArray(),
                 QJsonArray({"Description", "Shortcut", "Category", "M", "F"}));
        const int rows = list.value(QStringLiteral("rows")).toInt();
        QVERIFY(rows > 300);
        QCOMPARE(list.value(QStringLiteral("children")).toInt(), (rows + 1) * 5);

        // Each box as the store holds its flag.
        QHash<QString, QStringList> flags;
        QHash<QString, int> seen;
        testsupport::OtherConnection store(home.databaseFile());
        for (const QStringList& row : store.rows(QStringLiteral("SELECT Description, MenuBar, Favourite FROM Jottle"))) {
            flags.insert(row.value(0), {row.value(1), row.value(2)});
            ++seen[row.value(0)];
        }
        int compared = 0;
        bool someTicked = false;
        bool someClear = false;
        for (int row = 0; row < 3; ++row) {
            const QJsonArray cell = cells(report, row);
            QCOMPARE(cell.size(), 5);
            QCOMPARE(role(cell[0]), QStringLiteral("table cell"));
            for (int column : {3, 4}) {
                QCOMPARE(role(cell[column]), QStringLiteral("check box"));
                QCOMPARE(name(cell[column]), column == 3 ? QStringLiteral("M") : QStringLiteral("F"));
                const bool ticked = state(cell[column], "checked");
                (ticked ? someTicked : someClear) = true;
                if (seen.value(name(cell[0])) == 1) {
                    QCOMPARE(ticked, flags.value(name(cell[0])).value(column - 3) == QLatin1String("1"));
                    ++compared;
                }
            }
        }
        QVERIFY(compared >= 4);
        QVERIFY(someTicked && someClear);

        bool category = false;
        for (const QJsonValue& control : report.value(QStringLiteral("controls")).toArray())
            category = category || (role(control) == QLatin1String("combo box") && name(control) == QLatin1String("Category"));
        QVERIFY(category);

        // Space on the list's row, from the keyboard.
        QVERIFY(Screen::typeInto(window, QStringLiteral("Tab")));
        QVERIFY(Screen::typeInto(window, QStringLiteral("Down")));
        QVERIFY(waitFor([&] {
            report = describe();
            return focusedCell(report).size() == 2 && focusedCell(report).at(0).toInt() < 3;
        }, 20000));
        const int row = focusedCell(report).at(0).toInt();
        QCOMPARE(focusedCell(report).at(1).toInt(), 0);
        const QString description = name(cells(report, row).at(0));
        const bool before = state(cells(report, row).at(3), "checked");
        Watcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(Screen::typeInto(window, QStringLiteral("space")));
        const QJsonArray events = watcher.events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(role(events[0]), QStringLiteral("check box"));
        QCOMPARE(name(events[0]), QStringLiteral("M"));
        QCOMPARE(events[0].toObject().value(QStringLiteral("detail1")).toInt(), before ? 0 : 1);
        QVERIFY(waitFor([&] {
            report = describe();
            return !report.isEmpty() && state(cells(report, row).at(3), "checked") != before;
        }, 20000));
        QCOMPARE(focusedCell(report), QJsonArray({row, 0}));
        QCOMPARE(name(cells(report, row).at(0)), description);
        QCOMPARE(store.value(QStringLiteral("SELECT MenuBar FROM Jottle WHERE rowid IN (SELECT rowid FROM Jottle "
                                            "WHERE Description = '%1' LIMIT 1)")
                                 .arg(QString(description).replace(QLatin1Char('\''), QStringLiteral("''")))),
                 before ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY(Screen::typeInto(window, QStringLiteral("Down")));
        QVERIFY(waitFor([&] { return focusedCell(report = describe()) == QJsonArray({row + 1, 0}); }, 20000));

        // The add dialog, by Tab to its button and Space.
        QVERIFY(Screen::typeInto(window, QStringLiteral("Tab")));
        QVERIFY(Screen::typeInto(window, QStringLiteral("space")));
        QStringList fields;
        QVERIFY(waitFor([&] {
            fields.clear();
            for (const QJsonValue& control : describe().value(QStringLiteral("controls")).toArray()) {
                if (role(control) == QLatin1String("text") && state(control, "editable"))
                    fields << name(control);
            }
            return !fields.isEmpty();
        }, 20000));
        QCOMPARE(fields, (QStringList{"Description", "Shortcut", "Notes"}));

        QVERIFY(app.terminate());
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(AtspiTest)
#include "tst_atspi.moc"
