// Printing: the page layout on a recording surface and on a real PDF, and the
// print dialog's choices.
#include "app/App.h"
#include "app/Globals.h"
#include "platform/Graphics.h"
#include "tests/support/AppProcess.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempHome.h"
#include "windows/MainWindow.h"
#include "windows/PrintLayout.h"
#include "windows/PrintWindow.h"

#include <QDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <memory>

using testsupport::ModalAnswerer;

namespace {

PrintLayout::Rows makeRows(int count, QSet<int> selected = {})
{
    PrintLayout::Rows rows;
    rows.count = count;
    rows.headings = {QStringLiteral("Description"), QStringLiteral("Shortcut"), QStringLiteral("Category")};
    rows.cell = [](int row, int column) { return QStringLiteral("r%1c%2").arg(row).arg(column); };
    rows.selected = [selected](int row) { return selected.contains(row); };
    return rows;
}

struct Pages {
    // Per page: the baselines of the printed rows (by their first cell), the
    // heading baselines and the footers.
    QList<QList<int>> rowBaselines;
    QList<QStringList> rowTexts;
    QList<int> headingBaselines;
    QStringList footers;
    QList<int> footerX;
    int titleBars = 0;
    int secondColumnX = -1;
};

Pages read(const platform::RecordingGraphics& g)
{
    Pages p;
    p.rowBaselines.append(QList<int>());
    p.rowTexts.append(QStringList());
    for (const auto& call : g.calls) {
        if (call.op == QLatin1String("page")) {
            p.rowBaselines.append(QList<int>());
            p.rowTexts.append(QStringList());
        } else if (call.op == QLatin1String("rect") && call.colour == Qt::black && call.args[3].toInt() == 30) {
            ++p.titleBars;
        } else if (call.op == QLatin1String("string")) {
            const QString text = call.args[0].toString();
            const int y = call.args[2].toInt();
            if (text.startsWith(QLatin1String("- Page"))) {
                p.footers << text;
                p.footerX << call.args[1].toInt();
            } else if (text == QLatin1String("Description")) {
                p.headingBaselines << y;
            } else if (text.endsWith(QLatin1String("c0"))) {
                p.rowBaselines.last() << y;
                p.rowTexts.last() << text;
            } else if (text == QLatin1String("r0c1") || text == QLatin1String("Shortcut")) {
                p.secondColumnX = call.args[1].toInt();
            }
        }
    }
    return p;
}

Pages layout(const PrintLayout::PageSetup& setup, const PrintLayout::Rows& rows, bool selectedOnly)
{
    platform::RecordingGraphics g(setup.PageWidth, setup.Height);
    PrintLayout::PrintPages(g, setup, rows, selectedOnly, QStringLiteral("www.example.org"));
    return read(g);
}

const PrintLayout::PageSetup letter{18, 18, 540, 720, 612};

// A store of two shortcuts behind a main window, in a temporary home.
struct MainList {
    testsupport::TempHome home;
    testsupport::AppFolder folder;
    App app;
    MainWindow* window = nullptr;

    MainList()
    {
        testsupport::writeFile(folder.resources() + QStringLiteral("/Default"), "[Dock\n>A\n:B\n?\n>C\n:D\n?\n");
        app.OpenDatabase();
        window = MainWindow::instance();
    }
    ~MainList()
    {
        MainWindow::release();
        Globals::DB.reset();
    }
};

}  // namespace

class PrintTest : public QObject {
    Q_OBJECT

private slots:
    void baselinesAndColumns()
    {
        const Pages p = layout(letter, makeRows(120), false);
        QCOMPARE(p.titleBars, 1);
        QCOMPARE(p.rowBaselines.size(), 3);
        QCOMPARE(p.rowBaselines[0].first(), 18 + 61);
        QCOMPARE(p.rowBaselines[1].first(), 18 + 31);
        QCOMPARE(p.secondColumnX, 18 + 221);
        QCOMPARE(p.headingBaselines, (QList<int>{18 + 44, 18 + 14, 18 + 14}));
        QCOMPARE(p.footers, (QStringList{"- Page 1 -", "- Page 2 -", "- Page 3 -"}));
        // Rows one line apart, never below the break limit plus a line.
        for (const QList<int>& page : p.rowBaselines) {
            for (int i = 1; i < page.size(); ++i)
                QCOMPARE(page[i] - page[i - 1], 14);
            QVERIFY(page.last() <= 720 - 20);
        }
        // Every row once, in order.
        QStringList all;
        for (const QStringList& texts : p.rowTexts)
            all += texts;
        QCOMPARE(all.size(), 120);
        QCOMPARE(all.last(), QStringLiteral("r119c0"));
    }

    // A baseline exactly at Height - 34 keeps the next row on its page; one
    // point less room moves that row to the next page.
    void breakIsStrictlyGreater()
    {
        PrintLayout::PageSetup exact = letter;
        exact.Height = 18 + 61 + 14 * 40 + 34;  // row 40 lands on Height - 34
        QCOMPARE(layout(exact, makeRows(60), false).rowBaselines[0].size(), 42);
        PrintLayout::PageSetup tighter = exact;
        tighter.Height -= 1;
        QCOMPARE(layout(tighter, makeRows(60), false).rowBaselines[0].size(), 41);
    }

    void selectedRowsArePackedAndMayLeaveAHeadingsOnlyPage()
    {
        const Pages packed = layout(letter, makeRows(50, {3, 17, 40}), true);
        QCOMPARE(packed.rowTexts[0], (QStringList{"r3c0", "r17c0", "r40c0"}));
        QCOMPARE(packed.rowBaselines[0], (QList<int>{79, 93, 107}));
        QCOMPARE(packed.titleBars, 1);
        QCOMPARE(packed.footers.size(), 1);

        // The last selected row fills the first page; the rows after it
        // still open a page of their own with headings and a footer.
        PrintLayout::PageSetup small = letter;
        small.Height = 18 + 61 + 14 * 2 + 34 - 1;  // three rows fit
        const Pages trailing = layout(small, makeRows(10, {0, 1, 2}), true);
        QCOMPARE(trailing.rowTexts.size(), 2);
        QCOMPARE(trailing.rowTexts[0].size(), 3);
        QVERIFY(trailing.rowTexts[1].isEmpty());
        QCOMPARE(trailing.headingBaselines.size(), 2);
        QCOMPARE(trailing.footers, (QStringList{"- Page 1 -", "- Page 2 -"}));
    }

    void allRowsNeverEndWithAnEmptyPage()
    {
        // Rows that exactly fill two pages give two pages, not three.
        const Pages full = layout(letter, makeRows(120), false);
        QVERIFY(!full.rowTexts.last().isEmpty());
    }

    void emptyListGivesOnePage()
    {
        const Pages p = layout(letter, makeRows(0), false);
        QCOMPARE(p.titleBars, 1);
        QVERIFY(p.headingBaselines.isEmpty());
        QCOMPARE(p.footers, QStringList{"- Page 1 -"});
        QCOMPARE(p.rowBaselines.size(), 1);
    }

    void footerIsCentredOnHalfThePageWidth()
    {
        platform::RecordingGraphics g(612, 720);
        PrintLayout::PrintPages(g, letter, makeRows(1), false, QStringLiteral("www.example.org"));
        const Pages p = read(g);
        g.TextFont = QStringLiteral("Geneva");
        g.TextSize = 7;
        QCOMPARE(p.footerX[0], static_cast<int>(612 / 2.0 - g.StringWidth(QStringLiteral("- Page 1 -")) / 2));
    }

    // 120 rows through a real PDF printer, read back with pdftotext.
    void realPdf()
    {
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/list.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        QVERIFY(PrintLayout::PrintOn(printer, makeRows(120), false, QStringLiteral("www.example.org")));

        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished());
        const QString details = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(details.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(details));

        for (int page = 1; page <= 3; ++page) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                     QString::number(page), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            const QString content = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(content.contains(QStringLiteral("Description")) && content.contains(QStringLiteral("Shortcut"))
                         && content.contains(QStringLiteral("Category")),
                     qPrintable(content.left(200)));
            QVERIFY(content.contains(QStringLiteral("- Page %1 -").arg(page)));
            QCOMPARE(content.contains(QStringLiteral("Skeldrake")), page == 1);
        }
    }

    // ---- the dialog

    void choiceFromThePreference_data()
    {
        QTest::addColumn<QByteArray>("pref");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("selectedEnabled");
        QTest::newRow("missing") << QByteArray() << false << true << false << false;
        QTest::newRow("1 with a selection") << QByteArray("Print=1\n") << true << false << true << true;
        QTest::newRow("1 without") << QByteArray("Print=1\n") << false << true << false << false;
        QTest::newRow("2") << QByteArray("Print=2\n") << true << false << false << true;
        QTest::newRow("negative") << QByteArray("Print=-1\n") << true << false << false << true;
        QTest::newRow("3") << QByteArray("Print=3\n") << true << true << false << true;
        QTest::newRow("letters") << QByteArray("Print=x\n") << false << true << false << false;
    }
    void choiceFromThePreference()
    {
        QFETCH(QByteArray, pref);
        QFETCH(bool, selection);
        QFETCH(bool, all);
        QFETCH(bool, selected);
        QFETCH(bool, selectedEnabled);
        MainList list;
        MainWindow* w = list.window;
        w->UpdateList(selection ? 1 : -1);
        QVERIFY(testsupport::writeFile(list.home.prefsFile(), "ShowOnStart=False\n" + pref));

        bool seen = false;
        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* window) {
            auto* d = qobject_cast<PrintWindow*>(window);
            QVERIFY(d);
            seen = true;
            QCOMPARE(d->rbAll()->isChecked(), all);
            QCOMPARE(d->rbSelected()->isChecked(), selected);
            QCOMPARE(d->rbSelected()->isEnabled(), selectedEnabled);
            QTest::keyClick(d, Qt::Key_Return);
            QVERIFY(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w->btnPrint_Action();
        QVERIFY(seen);
    }

    void cancelledSetupKeepsTheDialogOpen()
    {
        MainList list;
        MainWindow* w = list.window;
        w->UpdateList(-1);

        int setups = 0;
        ModalAnswerer answerer;
        answerer.setAnswer([&](QWidget* window) {
            if (auto* d = qobject_cast<PrintWindow*>(window)) {
                if (setups == 0) {
                    d->btnPrint()->click();  // the page setup comes up, and is cancelled
                    QVERIFY(d->isVisible());
                    d->btnCancel()->click();
                }
            } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
                ++setups;
                dialog->reject();
            }
        });
        w->btnPrint_Action();
        QCOMPARE(setups, 1);
    }

    void emptyListShowsTheMessage()
    {
        MainList list;
        MainWindow* w = list.window;
        w->KxSearchField1()->setText(QStringLiteral("nothing matches"));
        w->UpdateList(-1);
        ModalAnswerer answerer;
        w->btnPrint_Action();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].className, QStringLiteral("NotifyWindow"));
        QVERIFY(answerer.seen[0].texts.contains(
            QStringLiteral("There are no shortcuts to print, you must have some available in the list.")));
    }
};

QTEST_MAIN(PrintTest)
#include "tst_print.moc"
