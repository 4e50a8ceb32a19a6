// Printing: the page layout on a recording surface and on a real PDF, and the
// print dialog's choices.
#include "app/App.h"
#include "app/Globals.h"
#include "platform/widgets/Graphics.h"
#include "tests/support/AppProcess.h"
#include "tests/support/MainList.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Tools.h"
#include "windows/MainWindow.h"
#include "windows/PrintLayout.h"
#include "windows/PrintWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QMap>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <memory>
#include <stdexcept>

using testsupport::MainList;
using testsupport::ModalAnswerer;
using testsupport::pdfPages;
using testsupport::pdfText;
using testsupport::runTool;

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
    QList<int> footerY;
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
                p.footerY << y;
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

// Prints `rows` into a PDF at `pdf` on `paper` with `margins` (points).
bool printPdf(const QString& pdf, const QPageSize& paper, const QMarginsF& margins, const PrintLayout::Rows& rows)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(paper);
    printer.setPageMargins(margins, QPageLayout::Point);
    return PrintLayout::PrintOn(printer, rows, false, QStringLiteral("www.example.org"));
}

// A word of a PDF page as pdftotext places it, in points from the paper's
// top-left corner.
struct Word {
    QString text;
    QRectF box;
};

QList<Word> wordsOf(const QString& pdf, int page)
{
    const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                               QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    for (const auto& m : word.globalMatch(boxes)) {
        const QPointF from(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF to(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({m.captured(5), QRectF(from, to)});
    }
    return words;
}

// The page rendered at `scale` pixels a point.
QImage rendered(const QString& pdf, int page, int scale)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(72 * scale), QStringLiteral("-f"), QString::number(page),
                                         QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// The dark pixels of `image` inside `area` (points at `scale` pixels each).
QList<QPoint> inkIn(const QImage& image, const QRectF& area, int scale)
{
    QList<QPoint> ink;
    const QRect pixels = QRectF(area.topLeft() * scale, area.bottomRight() * scale).toAlignedRect() & image.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ink << QPoint(x, y);
        }
    }
    return ink;
}

// What the user chooses on the way through the three dialogs.
struct PrintChoice {
    bool selected = false;  // "The selected shortcuts shown in the list"
    int from = 0;           // a page range, when from > 0
    int to = 0;
};

// What the print dialog offered.
struct Offered {
    QString fileName;  // the file it proposed
    int lastPage = 0;  // the highest page its range accepts
};

// Presses the main window's "Print", then prints as a user does: the choice
// of rows, the page setup accepted, "Print to File (PDF)" into `pdf` with
// the page range, and the dialog closed.
Offered printThroughTheDialogs(MainWindow* w, const PrintChoice& choice, const QString& pdf)
{
    Offered offered;
    int prints = 0;
    ModalAnswerer answerer;
    answerer.setAnswer([&](QWidget* window) {
        if (auto* d = qobject_cast<PrintWindow*>(window)) {
            if (prints++ > 0)
                return;
            (choice.selected ? d->rbSelected() : d->rbAll())->click();
            d->btnPrint()->click();
            d->btnCancel()->click();
        } else if (auto* setup = qobject_cast<QPageSetupDialog*>(window)) {
            setup->accept();
        } else if (auto* print = qobject_cast<QPrintDialog*>(window)) {
            auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers"));
            QVERIFY(printers);
            printers->setCurrentIndex(printers->count() - 1);
            QCOMPARE(printers->currentText(), QStringLiteral("Print to File (PDF)"));
            auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(file);
            offered.fileName = file->text();
            file->setText(pdf);
            auto* to = print->findChild<QSpinBox*>(QStringLiteral("to"));
            QVERIFY(to);
            offered.lastPage = to->maximum();
            if (choice.from > 0) {
                auto* range = print->findChild<QRadioButton*>(QStringLiteral("printRange"));
                QVERIFY(range && range->isEnabled());
                range->setChecked(true);
                print->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(choice.from);
                to->setValue(choice.to);
            }
            print->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    w->btnPrint_Action();
    return offered;
}

}  // namespace

class PrintTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the program does before its first window.
        platform::PreferColourEmojiOnScreen();
    }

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
            QVERIFY(page.last() <= 18 + 720 - 20);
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
        exact.Height = 61 + 14 * 40 + 34;  // row 40 lands on Top + Height - 34
        QCOMPARE(layout(exact, makeRows(60), false).rowBaselines[0].size(), 42);
        PrintLayout::PageSetup tighter = exact;
        tighter.Height -= 1;
        QCOMPARE(layout(tighter, makeRows(60), false).rowBaselines[0].size(), 41);
    }

    void selectedRowsArePackedOnPagesThatHoldRows()
    {
        const Pages packed = layout(letter, makeRows(50, {3, 17, 40}), true);
        QCOMPARE(packed.rowTexts[0], (QStringList{"r3c0", "r17c0", "r40c0"}));
        QCOMPARE(packed.rowBaselines[0], (QList<int>{79, 93, 107}));
        QCOMPARE(packed.titleBars, 1);
        QCOMPARE(packed.footers.size(), 1);

        // The first page still carries its headings below the title bar
        // when the first selected row lies far down the list.
        const Pages late = layout(letter, makeRows(50, {45}), true);
        QCOMPARE(late.headingBaselines, QList<int>{18 + 44});
        QCOMPARE(late.rowBaselines[0], QList<int>{18 + 61});

        // Selected rows that spill over open the next page for themselves.
        PrintLayout::PageSetup small = letter;
        small.Height = 61 + 14 * 2 + 34 - 1;  // three rows fit
        const Pages spilled = layout(small, makeRows(10, {0, 1, 2, 7}), true);
        QCOMPARE(spilled.rowTexts, (QList<QStringList>{{"r0c0", "r1c0", "r2c0"}, {"r7c0"}}));
        QCOMPARE(spilled.footers, (QStringList{"- Page 1 -", "- Page 2 -"}));
    }

    // Selected rows that exactly fill a page, with unselected rows after
    // them, give that one page: no page of headings alone.
    void selectedRowsFillingAPageGiveOnePage_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("Letter") << 36 << 720;
        QTest::newRow("A4") << 36 << 770;
        QTest::newRow("small page") << 18 << 61 + 14 * 2 + 34 - 1;
    }
    void selectedRowsFillingAPageGiveOnePage()
    {
        QFETCH(int, top);
        QFETCH(int, height);
        const PrintLayout::PageSetup setup{36, top, 523, height, 595};
        const int full = layout(setup, makeRows(200), false).rowTexts[0].size();
        QSet<int> selected;
        for (int row = 0; row < full; ++row)
            selected << row;
        for (const int after : {1, 2, 120}) {
            const Pages p = layout(setup, makeRows(full + after, selected), true);
            QCOMPARE(p.rowTexts.size(), 1);
            QCOMPARE(p.rowTexts[0].size(), full);
            QCOMPARE(p.headingBaselines.size(), 1);
            QCOMPARE(p.footers, QStringList{"- Page 1 -"});
        }
    }

    // The break and the footer stand against the printable area's bottom
    // (its top plus its height): full pages reach down to 20 above it, and
    // the footer's baseline is 7 above it, whatever the top margin.
    void pagesReachThePrintableBottom_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("Letter, half-inch margins") << 36 << 720;
        QTest::newRow("Letter, 60 mm top margin") << 170 << 586;
        QTest::newRow("A4, half-inch margins") << 36 << 770;
    }
    void pagesReachThePrintableBottom()
    {
        QFETCH(int, top);
        QFETCH(int, height);
        const PrintLayout::PageSetup setup{36, top, 540, height, 612};
        const Pages p = layout(setup, makeRows(400), false);
        const int bottom = top + height;
        QVERIFY(p.rowTexts.size() > 2);
        for (int page = 0; page < p.rowTexts.size(); ++page) {
            QCOMPARE(p.footerY[page], bottom - 7);
            const int last = p.rowBaselines[page].last();
            QVERIFY2(last <= bottom - 20, qPrintable(QString::number(last)));
            if (page + 1 < p.rowTexts.size())
                QVERIFY2(last > bottom - 34, qPrintable(QString::number(last)));
        }
    }

    void allRowsNeverEndWithAnEmptyPage()
    {
        // Rows that exactly fill two pages (46 on the first, 48 on the
        // second) give two pages, not three.
        const Pages full = layout(letter, makeRows(94), false);
        QCOMPARE(full.rowTexts.size(), 2);
        QCOMPARE(full.rowTexts[0].size(), 46);
        QCOMPARE(full.rowTexts[1].size(), 48);
        QCOMPARE(full.footers, (QStringList{"- Page 1 -", "- Page 2 -"}));
        // One row more opens the third page for itself.
        QCOMPARE(layout(letter, makeRows(95), false).rowTexts.last(), QStringList{"r94c0"});
    }

    // A text too long for its column ends in "…" before the next column
    // begins; texts that fit are drawn whole.
    void cellsKeepToTheirColumns()
    {
        const QString longText = QStringLiteral("A very long personal entry that would run on far across the other "
                                                "columns of the page and off the paper ")
                                     .repeated(2);
        PrintLayout::Rows rows = makeRows(2);
        rows.cell = [&](int row, int column) {
            return row == 0 ? QStringLiteral("%1 %2").arg(column).arg(longText) : QStringLiteral("short%1").arg(column);
        };
        platform::RecordingGraphics g(letter.PageWidth, letter.Height);
        PrintLayout::PrintPages(g, letter, rows, false, QStringLiteral("www.example.org"));
        g.TextFont = QStringLiteral("Geneva");
        g.TextSize = 7;
        QList<QPair<QString, double>> first;  // text and x of row 0's cells
        QStringList second;
        for (const auto& call : g.calls) {
            if (call.op != QLatin1String("string") || call.size != 7)
                continue;
            const QString text = call.args[0].toString();
            if (text.startsWith(QLatin1String("short")))
                second << text;
            else if (!text.startsWith(QLatin1String("- Page")))
                first.append({text, call.args[1].toDouble()});
        }
        QCOMPARE(second, (QStringList{"short0", "short1", "short2"}));
        QCOMPARE(first.size(), 3);
        for (int column = 0; column < 3; ++column) {
            QVERIFY2(first[column].first.startsWith(QString::number(column)), qPrintable(first[column].first));
            QVERIFY2(first[column].first.endsWith(QChar(0x2026)), qPrintable(first[column].first));
            QVERIFY(first[column].first.size() > 10);
        }
        const auto right = [&](int column) { return first[column].second + g.StringWidth(first[column].first); };
        QVERIFY(right(0) < 18 + 221);           // before the second column
        QVERIFY(right(1) < first[2].second);     // before the third
        QVERIFY(right(2) <= 18 + 540 - 3 + 1);   // inside the printable area
        QVERIFY(first[2].second > 18 + 221);     // the third stays right of the second's start
    }

    // The title bar spans the printable width from its left edge; the web
    // address, the rule and the third column end at the same right edge, so
    // a wider left margin moves them all alike.
    void rightEdgesMatchTheTitleBar_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::newRow("narrow margins") << 18 << 540;
        QTest::newRow("wide left margin") << 90 << 468;
    }
    void rightEdgesMatchTheTitleBar()
    {
        QFETCH(int, left);
        QFETCH(int, width);
        const PrintLayout::PageSetup setup{left, 18, width, 720, 612};
        platform::RecordingGraphics g(setup.PageWidth, setup.Height);
        PrintLayout::PrintPages(g, setup, makeRows(120), false, QStringLiteral("www.example.org"));
        const int right = left + width;
        int bars = 0, rules = 0, thirdColumn = 0, addresses = 0;
        for (const auto& call : g.calls) {
            if (call.op == QLatin1String("rect")) {
                ++bars;
                QCOMPARE(call.args[0].toInt() + call.args[2].toInt(), right);
            } else if (call.op == QLatin1String("line")) {
                ++rules;
                QCOMPARE(call.args[0].toInt(), left);
                QCOMPARE(call.args[2].toInt(), right);
            } else if (call.op == QLatin1String("string")) {
                const QString text = call.args[0].toString();
                if (!text.endsWith(QLatin1String("c2")) && text != QLatin1String("Category")
                    && text != QLatin1String("www.example.org"))
                    continue;
                g.TextFont = call.font;
                g.TextSize = call.size;
                g.Bold = call.bold;
                const double end = call.args[1].toDouble() + g.StringWidth(text);
                const int inset = text == QLatin1String("www.example.org") ? 10 : 3;
                ++(inset == 10 ? addresses : thirdColumn);
                QVERIFY2(qAbs(end - (right - inset)) <= 1, qPrintable(QStringLiteral("%1 ends at %2").arg(text).arg(end)));
            }
        }
        QCOMPARE(bars, 1);
        QCOMPARE(rules, 3);
        QCOMPARE(addresses, 1);
        QCOMPARE(thirdColumn, 120 + 3);
    }

    // The web address keeps clear of the product name: whole where both
    // fit, cut short with "…" on narrow paper, left out where not even a
    // letter of it fits; it always ends 10 left of the printable right edge.
    void titleBarTextsNeverOverlap_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("kind");
        QTest::newRow("Letter") << 540 << "whole";
        QTest::newRow("90 mm paper") << 183 << "cut";
        QTest::newRow("narrower than the name") << 110 << "none";
    }
    void titleBarTextsNeverOverlap()
    {
        QFETCH(int, width);
        QFETCH(QString, kind);
        const PrintLayout::PageSetup setup{36, 36, width, 325, width + 72};
        platform::RecordingGraphics g(setup.PageWidth, setup.Height);
        PrintLayout::PrintPages(g, setup, makeRows(3), false, QStringLiteral("www.example.org"));
        double nameEnd = -1;
        QStringList addresses;
        for (const auto& call : g.calls) {
            if (call.op != QLatin1String("string") || call.colour != Qt::white)
                continue;
            g.TextFont = call.font;
            g.TextSize = call.size;
            g.Bold = call.bold;
            const QString text = call.args[0].toString();
            const double x = call.args[1].toDouble();
            if (text == QLatin1String("Skeldrake")) {
                QCOMPARE(x, 36.0 + 10);
                nameEnd = x + g.StringWidth(text);
                continue;
            }
            addresses << text;
            QVERIFY2(x >= nameEnd + 10, qPrintable(QStringLiteral("%1 at %2, the name ends at %3").arg(text).arg(x).arg(nameEnd)));
            QVERIFY(qAbs(x + g.StringWidth(text) - (36 + width - 10)) <= 1);
        }
        QVERIFY(nameEnd > 0);
        if (kind == QLatin1String("whole")) {
            QCOMPARE(addresses, QStringList{"www.example.org"});
        } else if (kind == QLatin1String("cut")) {
            QCOMPARE(addresses.size(), 1);
            QVERIFY2(addresses[0].size() > 1 && addresses[0].endsWith(QChar(0x2026))
                         && QStringLiteral("www.example.org").startsWith(addresses[0].chopped(1)),
                     qPrintable(addresses[0]));
        } else {
            QCOMPARE(addresses, QStringList());
        }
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

    // On real paper the last rows and the footer stand against the printable
    // area's bottom edge, whatever the top margin.
    void realPagesReachThePrintableBottom_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("top");
        QTest::newRow("Letter, half-inch margins") << int(QPageSize::Letter) << 36.0;
        QTest::newRow("Letter, 60 mm top margin") << int(QPageSize::Letter) << 60 * 72 / 25.4;
        QTest::newRow("A4, half-inch margins") << int(QPageSize::A4) << 36.0;
        QTest::newRow("A4, 60 mm top margin") << int(QPageSize::A4) << 60 * 72 / 25.4;
    }
    void realPagesReachThePrintableBottom()
    {
        QFETCH(int, paper);
        QFETCH(double, top);
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/bottom.pdf");
        const QPageSize size{QPageSize::PageSizeId(paper)};
        QVERIFY(printPdf(pdf, size, QMarginsF(36, top, 36, 36), makeRows(150)));
        const double bottom = size.sizePoints().height() - 36;
        const int pages = pdfPages(pdf);
        QVERIFY(pages >= 3);
        for (int page = 1; page <= pages; ++page) {
            double footer = -1, lowestRow = -1;
            for (const Word& w : wordsOf(pdf, page)) {
                if (w.text == QLatin1String("Page"))
                    footer = w.box.bottom();
                else if (w.text.endsWith(QLatin1String("c0")))
                    lowestRow = qMax(lowestRow, w.box.bottom());
            }
            const QString where = QStringLiteral("page %1: footer to %2, last row to %3, bottom %4")
                                      .arg(page).arg(footer).arg(lowestRow).arg(bottom);
            // The footer's baseline 7 above the bottom, its descent below it.
            QVERIFY2(footer > bottom - 7 && footer < bottom, qPrintable(where));
            QVERIFY2(lowestRow < bottom - 20 + 3, qPrintable(where));
            if (page < pages)
                QVERIFY2(lowestRow > bottom - 34, qPrintable(where));
        }
    }

    // On narrow paper the web address is cut short rather than drawn over
    // the product name; on Letter it prints whole, 10 left of the edge.
    void realTitleBarTexts_data()
    {
        QTest::addColumn<QPageSize>("paper");
        QTest::addColumn<bool>("whole");
        QTest::newRow("90 x 140 mm") << QPageSize(QSizeF(90, 140), QPageSize::Millimeter) << false;
        QTest::newRow("Letter") << QPageSize(QPageSize::Letter) << true;
    }
    void realTitleBarTexts()
    {
        QFETCH(QPageSize, paper);
        QFETCH(bool, whole);
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/title.pdf");
        const double margin = 12.7 * 72 / 25.4;
        QVERIFY(printPdf(pdf, paper, QMarginsF(margin, margin, margin, margin), makeRows(3)));
        const QList<Word> words = wordsOf(pdf, 1);
        QCOMPARE(words[0].text, QStringLiteral("Skeldrake"));
        QVERIFY(words.size() > 1 && words[1].box.top() < 36 + 30);
        const Word address = words[1];
        QVERIFY2(address.box.left() > words[0].box.right() + 5,
                 qPrintable(QStringLiteral("%1 from %2, the name to %3").arg(address.text).arg(address.box.left()).arg(words[0].box.right())));
        QVERIFY(qAbs(address.box.right() - (paper.sizePoints().width() - margin - 10)) < 1.5);
        if (whole) {
            QCOMPARE(address.text, QStringLiteral("www.example.org"));
        } else {
            QVERIFY2(address.text.startsWith(QLatin1String("www.")) && address.text.endsWith(QChar(0x2026)),
                     qPrintable(address.text));
        }
    }

    // Emoji print from an outline font: every one of them leaves ink on the
    // page, and a keycap's box, wider than its digit, stands clear of the
    // next word.
    void emojiPrintVisibly()
    {
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/emoji.pdf");
        PrintLayout::Rows rows = makeRows(3);
        rows.cell = [](int row, int column) {
            if (column > 0)
                return column == 1 ? QStringLiteral("Ctrl+\U0001F44D") : QStringLiteral("\U0001F1E9\U0001F1EA");
            if (row == 0)
                return QStringLiteral("Family \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 flag \U0001F1E9\U0001F1EA "
                                      "thumbs \U0001F44D\U0001F3FD keycap 1\uFE0F\u20E3 end");
            return row == 1 ? QStringLiteral("keycap 1\uFE0F\u20E3") : QStringLiteral("keycap");
        };
        QVERIFY(printPdf(pdf, QPageSize(QPageSize::A4), QMarginsF(36, 36, 36, 36), rows));
        const QString fonts = runTool(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QStringLiteral("Symbola")) && !fonts.contains(QStringLiteral("Emoji")), qPrintable(fonts));

        QMap<QString, QList<QRectF>> at;  // each word's boxes, row by row
        for (const Word& w : wordsOf(pdf, 1))
            at[w.text.normalized(QString::NormalizationForm_KC)].append(w.box);  // "ﬂ" is "fl"

        for (const char* word : {"Family", "flag", "thumbs", "end"})
            QVERIFY2(at.value(QLatin1String(word)).size() == 1, word);
        QCOMPARE(at.value(QStringLiteral("keycap")).size(), 3);
        const int scale = 4;
        const QImage page = rendered(pdf, 1, scale);
        QVERIFY(!page.isNull());
        // Between two words of the first row: its emoji, drawn.
        const auto between = [&](const char* left, const char* right) {
            const QRectF a = at.value(QLatin1String(left)).first(), b = at.value(QLatin1String(right)).first();
            return inkIn(page, QRectF(QPointF(a.right() + 1, a.top() - 1), QPointF(b.left() - 1, a.bottom() + 1)), scale).size();
        };
        QVERIFY(between("Family", "flag") > 100);
        QVERIFY(between("flag", "thumbs") > 30);
        QVERIFY(between("thumbs", "keycap") > 30);
        // Key and category columns: the thumb after "Ctrl+", the flag.
        const QRectF ctrl = at.value(QStringLiteral("Ctrl+")).first();
        QVERIFY(inkIn(page, QRectF(QPointF(ctrl.right() + 0.5, ctrl.top()), QSizeF(8, ctrl.height())), scale).size() > 10);
        // The second row ends with the keycap: from the word before it, its
        // ink ends short of where the first row's next word begins, by most
        // of the space between them.
        const QList<QRectF> keycapWords = at.value(QStringLiteral("keycap"));
        const QRectF second = keycapWords[1];
        const QList<QPoint> keycap = inkIn(page, QRectF(QPointF(second.right() + 0.5, second.top() - 2),
                                                         QPointF(second.right() + 30, second.bottom() + 2)), scale);
        QVERIFY(keycap.size() > 30);
        int rightmost = 0;
        for (const QPoint& p : keycap)
            rightmost = qMax(rightmost, p.x());
        const double inkEnd = rightmost / double(scale) - second.right();
        const double nextWord = at.value(QStringLiteral("end")).first().left() - keycapWords[0].right();
        QVERIFY2(inkEnd < nextWord - 1, qPrintable(QStringLiteral("keycap to %1, the next word from %2").arg(inkEnd).arg(nextWord)));
    }

    // The outline emoji font is for paper: on the screen emoji keep their
    // colours.
    void screenKeepsColourEmoji()
    {
        QImage image(120, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(QApplication::font());
        painter.drawText(QPointF(4, 30), QStringLiteral("\U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA"));
        painter.end();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                coloured += image.pixelColor(x, y).hsvSaturation() > 80 ? 1 : 0;
        }
        QVERIFY2(coloured > 50, qPrintable(QString::number(coloured)));
    }

    // The whole job runs under a busy cursor, which goes whichever way the
    // job ends: printed, refused with a message, or cut short by an
    // exception.
    void jobRunsUnderABusyCursor()
    {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.path() + QStringLiteral("/busy.pdf"));
        PrintLayout::Rows rows = makeRows(300);
        int reads = 0, busyReads = 0;
        int failAt = -1;
        rows.cell = [&](int row, int column) {
            ++reads;
            const QCursor* cursor = QApplication::overrideCursor();
            busyReads += cursor && cursor->shape() == Qt::WaitCursor ? 1 : 0;
            if (row == failAt)
                throw std::runtime_error("the list went away");
            return QStringLiteral("r%1c%2").arg(row).arg(column);
        };
        QCOMPARE(PrintLayout::PrintJob(printer, rows, false, QStringLiteral("www.example.org")), QString());
        QVERIFY(reads >= 900);
        QCOMPARE(busyReads, reads);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(pdfPages(printer.outputFileName()) > 1);

        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(40, 41);
        QCOMPARE(PrintLayout::PrintJob(printer, rows, false, QStringLiteral("www.example.org")),
                 QStringLiteral("There are no pages in that range to print."));
        QVERIFY(!QApplication::overrideCursor());

        printer.setPrintRange(QPrinter::AllPages);
        failAt = 120;
        bool thrown = false;
        try {
            PrintLayout::PrintJob(printer, rows, false, QStringLiteral("www.example.org"));
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A range that names no page of the job prints nothing at all, not a
    // blank sheet.
    void rangePastTheLastPagePrintsNothing()
    {
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/none.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(4, 5);
        QVERIFY(PrintLayout::PrintOn(printer, makeRows(10), false, QStringLiteral("www.example.org")));
        QVERIFY(!QFile::exists(pdf));
    }

    // On the real page, every word of a clipped description ends left of
    // the second column.
    void clippedCellOnARealPage()
    {
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/long.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        PrintLayout::Rows rows = makeRows(1);
        rows.cell = [](int, int column) {
            return column == 0 ? QStringLiteral("Open the long personal notebook and paste every clipping into it twice")
                                     .repeated(3)
                               : QStringLiteral("x%1").arg(column);
        };
        QVERIFY(PrintLayout::PrintOn(printer, rows, false, QStringLiteral("www.example.org")));
        const PrintLayout::PageSetup s = PrintLayout::SetupOf(printer);
        const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
        int seen = 0;
        bool ellipsis = false;
        for (const auto& m : word.globalMatch(boxes)) {
            const double xMin = m.captured(1).toDouble();
            if (xMin < s.Left || xMin >= s.Left + s.Width * 41 / 100 || m.captured(3).isEmpty() || !m.captured(3).front().isLower())
                continue;  // another column, the title or the heading
            ++seen;
            QVERIFY2(m.captured(2).toDouble() < s.Left + s.Width * 41 / 100, qPrintable(m.captured(0)));
            ellipsis = ellipsis || m.captured(3).endsWith(QChar(0x2026));
        }
        QVERIFY(seen > 5);
        QVERIFY(ellipsis);
    }

    // ---- the dialog

    // The sheet's title, and the job's name as the print dialog proposes
    // it for a file and as the PDF carries it.
    void printedThroughTheDialogsAsSkeldrake()
    {
        MainList list;
        list.window->UpdateList(-1);
        const QString pdf = list.home.home() + QStringLiteral("/out.pdf");
        QString title;
        {
            ModalAnswerer answerer(QStringLiteral("btnCancel"));
            list.window->btnPrint_Action();
            QCOMPARE(answerer.seen.size(), 1);
            title = answerer.seen[0].title;
        }
        QCOMPARE(title, QStringLiteral("Print"));
        const Offered offered = printThroughTheDialogs(list.window, {}, pdf);
        QCOMPARE(QFileInfo(offered.fileName).fileName(), QStringLiteral("Skeldrake.pdf"));
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Skeldrake\\n"))), qPrintable(info));
    }

    // "The selected shortcuts shown in the list" prints those rows only.
    void selectedRowsThroughTheDialogs()
    {
        MainList list(6);
        list.window->UpdateList(-1);
        platform::Listbox* box = list.window->Listbox1();
        box->setSelected(1, true);
        box->setSelected(4, true);
        const QString pdf = list.home.home() + QStringLiteral("/selected.pdf");
        printThroughTheDialogs(list.window, {.selected = true}, pdf);
        QCOMPARE(pdfPages(pdf), 1);
        const QString text = pdfText(pdf, 1);
        for (int i = 0; i < 6; ++i) {
            const QString entry = QStringLiteral("Entry 00%1").arg(i);
            QVERIFY2(text.contains(entry) == (i == 1 || i == 4), qPrintable(entry + QStringLiteral(" in\n") + text));
        }
    }

    // When the job starts the print dialog is gone and the print window is
    // drawn afresh under the busy cursor; the cursor is back when the job
    // has ended.
    void dialogGoneAndBusyDuringTheJob()
    {
        MainList list(400);
        list.window->UpdateList(-1);
        struct Watch : QObject {
            int busyPaints = 0;
            bool dialogShown = false;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                const QCursor* cursor = QApplication::overrideCursor();
                if (event->type() == QEvent::Paint && qobject_cast<PrintWindow*>(watched) && cursor
                    && cursor->shape() == Qt::WaitCursor) {
                    ++busyPaints;
                    for (QWidget* w : QApplication::topLevelWidgets())
                        dialogShown = dialogShown || (qobject_cast<QPrintDialog*>(w) && w->isVisible());
                }
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        const QString pdf = list.home.home() + QStringLiteral("/busy.pdf");
        printThroughTheDialogs(list.window, {}, pdf);
        qApp->removeEventFilter(&watch);
        QVERIFY(pdfPages(pdf) > 1);
        QVERIFY(watch.busyPaints > 0);
        QVERIFY(!watch.dialogShown);
        QVERIFY(!QApplication::overrideCursor());
    }

    // "Pages from 2 to 2" prints the second page only, as it stands in the
    // whole job, its footer included.
    void pageRangeThroughTheDialogs()
    {
        MainList list(300);
        list.window->UpdateList(-1);
        const QString whole = list.home.home() + QStringLiteral("/whole.pdf");
        const Offered offered = printThroughTheDialogs(list.window, {}, whole);
        QVERIFY(pdfPages(whole) >= 3);
        // The range can name every page of the job; pages past it are
        // told about after the dialog, when the layout is known.
        QVERIFY(offered.lastPage >= pdfPages(whole));

        const QString second = list.home.home() + QStringLiteral("/second.pdf");
        printThroughTheDialogs(list.window, {.from = 2, .to = 2}, second);
        QCOMPARE(pdfPages(second), 1);
        const QString text = pdfText(second, 1);
        QVERIFY(text.contains(QStringLiteral("- Page 2 -")));
        QVERIFY(!text.contains(QStringLiteral("Skeldrake")));
        QCOMPARE(text, pdfText(whole, 2));

        const QString middle = list.home.home() + QStringLiteral("/middle.pdf");
        printThroughTheDialogs(list.window, {.from = 2, .to = 3}, middle);
        QCOMPARE(pdfPages(middle), 2);
        QCOMPARE(pdfText(middle, 2), pdfText(whole, 3));
    }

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
