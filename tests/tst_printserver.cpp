// Printing through a real print server: a private cupsd with a cups-pdf
// queue (A4) and a PostScript queue (US Letter, 12 pt unprintable edge),
// driven through the real page-setup and print dialogs; what the queues
// printed is read back.
#include "app/App.h"
#include "app/Globals.h"
#include "platform/widgets/PrintDialog.h"
#include "tests/support/MainList.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/PrintServer.h"
#include "tests/support/Tools.h"
#include "windows/MainWindow.h"
#include "windows/PrintWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using testsupport::MainList;
using testsupport::ModalAnswerer;
using testsupport::pdfPages;
using testsupport::pdfText;
using testsupport::runTool;

namespace {

testsupport::PrintServer* server = nullptr;

// The first page's size in whole points, as "612x792".
QString paperOf(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                                          .match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    if (!m.hasMatch())
        return {};
    return QStringLiteral("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
}

// The black title bar as a page (the first) shows it, in points from the
// paper's top-left corner; the headings below it are left out. Empty when
// the page has none.
QRect titleBar(const QString& pdf, int sheet = 1)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(sheet),
                                         QStringLiteral("-l"), QString::number(sheet), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    QRect bar;
    for (int y = 0; y < qMin(page.height(), 70); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 64)
                bar |= QRect(x, y, 1, 1);
        }
    }
    return bar;
}

// Empty when the first page's title bar keeps half-inch margins on a paper
// `width` points wide; else where it stands.
QString offMargins(const QString& pdf, int width)
{
    const QRect bar = titleBar(pdf);
    if (qAbs(bar.left() - 36) <= 1 && qAbs(bar.right() + 1 - (width - 36)) <= 1 && qAbs(bar.top() - 36) <= 1)
        return {};
    return QStringLiteral("title bar at %1,%2 to %3").arg(bar.left()).arg(bar.top()).arg(bar.right());
}

// Picks the entry of a paper-size box that a user looking for `paper`
// picks: the one of its name ("US Letter", not "ANSI A").
bool choosePaper(QComboBox* sizes, QPageSize::PageSizeId paper)
{
    for (int i = 0; i < sizes->count(); ++i) {
        const QVariant size = sizes->itemData(i);
        if (size.canConvert<QPageSize>() && size.value<QPageSize>().key() == QPageSize(paper).key()) {
            sizes->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

const QString toFile = QStringLiteral("Print to File (PDF)");

// What the user does in the print dialog's properties.
enum class InProperties {
    Nothing,           // does not open them
    TurnPage,          // turns the page, OK
    ChangeThenCancel,  // picks US Legal and turns the page, Cancel; opens them again, Cancel
    ChangeThenEscape,  // the same, leaving with Escape
    TwoPerSheet,       // two pages per sheet, OK
};

// What the user does on the way through the dialogs.
struct PrintChoice {
    QString queue{};                             // chosen in the print dialog
    QPageSize::PageSizeId paper = QPageSize::A4;  // chosen in page setup
    QSizeF customPaper{};                        // typed into page setup instead, in mm
    bool landscapeInPageSetup = false;
    InProperties properties = InProperties::Nothing;
    bool reverse = false;                        // "Reverse" ticked in the print dialog
    double topMarginMm = 0;                      // chosen in page setup, when above 0
    bool selected = false;                       // "The selected shortcuts shown in the list"
    int from = 0;                                // a page range, when from > 0
    int to = 0;
    QString file{};                              // for "Print to File (PDF)"
};

// What the user saw.
struct Seen {
    int lastPage = 0;                 // the highest page the range boxes accept
    QList<QPageSize> propertiesPapers;  // what the properties' page tab showed at each opening
    QStringList messages;             // the program's messages, in order
    QMarginsF pageSetupMargins;       // in mm, as page setup showed them when accepted
    bool pagesPerSheetOffered = false;  // in page setup
    bool reverseOffered = false;      // in the print dialog, once the queue was chosen
    QStringList missingControls;      // the dialogs' controls the program could not find
};

// Picks the page tab's "Custom" paper and types its size in millimetres, as
// a user does, digit by digit.
void typeCustomPaper(QWidget* page, QSizeF mm)
{
    auto* units = page->findChild<QComboBox*>(QStringLiteral("unitCombo"));
    units->setCurrentIndex(units->findData(QVariant::fromValue(QPageLayout::Millimeter)));
    auto* sizes = page->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    for (int i = 0; i < sizes->count(); ++i) {
        if (!sizes->itemData(i).canConvert<QPageSize>())
            sizes->setCurrentIndex(i);
    }
    const std::pair<const char*, qreal> sides[] = {{"pageWidth", mm.width()}, {"pageHeight", mm.height()}};
    for (const auto& [name, value] : sides) {
        auto* box = page->findChild<QDoubleSpinBox*>(QLatin1String(name));
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::number(value));
    }
}

// Presses the main window's "Print" and goes through the page setup, the
// print dialog (and its properties, when asked) as a user would.
Seen printThroughTheDialogs(MainWindow* w, const PrintChoice& choice)
{
    Seen seen;
    int prints = 0;
    ModalAnswerer answerer;
    answerer.setAnswer([&](QWidget* window) {
        if (auto* d = qobject_cast<PrintWindow*>(window)) {
            if (prints++ > 0)
                return;
            (choice.selected ? d->rbSelected() : d->rbAll())->click();
            d->btnPrint()->click();
            d->btnCancel()->click();
        } else if (window->objectName() == QLatin1String("NotifyWindow")) {
            seen.messages << window->findChild<QWidget*>(QStringLiteral("stMsg"))->property("text").toString();
            ModalAnswerer::press(window, QStringLiteral("btnOk"));
        } else if (auto* setup = qobject_cast<QPageSetupDialog*>(window)) {
            seen.missingControls += platform::MissingControls(setup, platform::PageTabControls());
            auto* sizes = setup->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            if (choice.customPaper.isValid())
                typeCustomPaper(setup, choice.customPaper);
            else
                QVERIFY(sizes && choosePaper(sizes, choice.paper));
            if (choice.landscapeInPageSetup)
                setup->findChild<QRadioButton*>(QStringLiteral("landscape"))->click();
            auto* perSheet = setup->findChild<QWidget*>(QStringLiteral("pagesPerSheetButtonGroup"));
            seen.pagesPerSheetOffered = perSheet && perSheet->isVisibleTo(setup);
            auto* units = setup->findChild<QComboBox*>(QStringLiteral("unitCombo"));
            units->setCurrentIndex(units->findData(QVariant::fromValue(QPageLayout::Millimeter)));
            if (choice.topMarginMm > 0)
                setup->findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"))->setValue(choice.topMarginMm);
            auto margin = [setup](const char* name) {
                return setup->findChild<QDoubleSpinBox*>(QLatin1String(name))->value();
            };
            seen.pageSetupMargins = {margin("leftMargin"), margin("topMargin"), margin("rightMargin"), margin("bottomMargin")};
            setup->accept();
        } else if (auto* print = qobject_cast<QPrintDialog*>(window)) {
            auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers"));
            QVERIFY(printers);
            const int queue = printers->findText(choice.queue);
            QVERIFY2(queue >= 0, qPrintable(choice.queue));
            printers->setCurrentIndex(queue);
            if (choice.queue == toFile)
                print->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(choice.file);
            seen.missingControls += platform::MissingControls(print, platform::PrintDialogControls());
            auto* reverse = print->findChild<QCheckBox*>(QStringLiteral("reverse"));
            seen.reverseOffered = reverse->isEnabled();
            if (choice.reverse && !reverse->isChecked())
                reverse->click();  // as a user does: a greyed-out box does not tick
            auto* properties = print->findChild<QPushButton*>(QStringLiteral("properties"));
            if (choice.properties == InProperties::TurnPage || choice.properties == InProperties::TwoPerSheet)
                properties->click();
            if (choice.properties == InProperties::ChangeThenCancel || choice.properties == InProperties::ChangeThenEscape) {
                properties->click();
                answerer.answerAgain();
                properties->click();
            }
            auto* to = print->findChild<QSpinBox*>(QStringLiteral("to"));
            seen.lastPage = to->maximum();
            if (choice.from > 0) {
                print->findChild<QRadioButton*>(QStringLiteral("printRange"))->setChecked(true);
                print->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(choice.from);
                to->setValue(choice.to);
            }
            print->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        } else if (auto* page = window->findChild<QWidget*>(QStringLiteral("pageSetup"))) {
            // The print dialog's properties.
            seen.missingControls += platform::MissingControls(window, platform::PropertiesControls());
            auto* sizes = page->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            seen.propertiesPapers << sizes->currentData().value<QPageSize>();
            auto* buttons = window->findChild<QDialogButtonBox*>();
            if (choice.properties == InProperties::TurnPage) {
                page->findChild<QRadioButton*>(QStringLiteral("landscape"))->click();
                buttons->button(QDialogButtonBox::Ok)->click();
                return;
            }
            if (choice.properties == InProperties::TwoPerSheet) {
                auto* perSheet = page->findChild<QComboBox*>(QStringLiteral("pagesPerSheetCombo"));
                QVERIFY(perSheet);
                perSheet->setCurrentIndex(perSheet->findText(QStringLiteral("2"), Qt::MatchStartsWith));
                buttons->button(QDialogButtonBox::Ok)->click();
                return;
            }
            if (seen.propertiesPapers.size() == 1) {
                QVERIFY(choosePaper(sizes, QPageSize::Legal));
                page->findChild<QRadioButton*>(QStringLiteral("landscape"))->click();
            }
            if (choice.properties == InProperties::ChangeThenEscape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                buttons->button(QDialogButtonBox::Cancel)->click();
        }
    });
    w->btnPrint_Action();
    return seen;
}

}  // namespace

class PrintServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        bool installed = false;
        const QString problem = server->start(&installed);
        if (!installed)
            QSKIP(qPrintable(QStringLiteral("no print server to print on: ") + problem));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The paper chosen in page setup is what the queue prints on, and the
    // page keeps the page setup's margins, on the default queue and on
    // another one chosen in the print dialog, whatever their own default
    // paper and unprintable edge.
    void pageSetupPaperPrints_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("size");
        QTest::newRow("Letter on the A4 cups-pdf queue") << "PDF" << int(QPageSize::Letter) << false << "612x792";
        QTest::newRow("A4 on the A4 cups-pdf queue") << "PDF" << int(QPageSize::A4) << false << "595x842";
        QTest::newRow("Letter turned on the A4 cups-pdf queue") << "PDF" << int(QPageSize::Letter) << true << "612x792";
        QTest::newRow("A4 on the Letter PostScript queue") << "PostScript" << int(QPageSize::A4) << false << "595x842";
        QTest::newRow("Letter on the Letter PostScript queue") << "PostScript" << int(QPageSize::Letter) << false << "612x792";
        QTest::newRow("Letter to a file") << toFile << int(QPageSize::Letter) << false << "612x792";
    }
    void pageSetupPaperPrints()
    {
        QFETCH(QString, queue);
        QFETCH(int, paper);
        QFETCH(bool, landscape);
        QFETCH(QString, size);
        MainList list(60);
        list.window->UpdateList(-1);
        server->clearOutput(queue);
        const QString file = list.home.home() + QStringLiteral("/out.pdf");
        const Seen seen = printThroughTheDialogs(list.window, {.queue = queue,
                                                               .paper = QPageSize::PageSizeId(paper),
                                                               .landscapeInPageSetup = landscape,
                                                               .file = file});
        QCOMPARE(seen.messages, QStringList());
        QString pdf = file;
        QString sent = file;
        if (queue != toFile) {
            QVERIFY(server->waitUntilIdle());
            pdf = server->outputAsPdf(queue);
            QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
            sent = server->lastJobFile();
        }
        // The sheet is the page setup's paper; a turned page is sent turned
        // and printed across the sheet.
        QCOMPARE(paperOf(pdf), size);
        const QStringList sides = size.split(QLatin1Char('x'));
        QCOMPARE(paperOf(sent), landscape ? sides[1] + QLatin1Char('x') + sides[0] : size);
        QCOMPARE(pdfPages(pdf), 2);
        QVERIFY(pdfText(sent, 2).contains(QStringLiteral("- Page 2 -")));
        if (landscape)
            return;
        // Half-inch margins on both sides, whatever the queue's own edge.
        const QString margins = offMargins(pdf, sides[0].toInt());
        QVERIFY2(margins.isEmpty(), qPrintable(margins));
    }

    // Through the page setup and the queue, every page reaches down to the
    // printable area's bottom: its last row within 34 points of it, the
    // footer's baseline 7 above it, with the default margins and with a
    // 60 mm top margin alike.
    void pagesReachThePrintableBottom_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("topMm");
        QTest::newRow("Letter") << int(QPageSize::Letter) << 0.0;
        QTest::newRow("Letter, 60 mm top margin") << int(QPageSize::Letter) << 60.0;
        QTest::newRow("A4") << int(QPageSize::A4) << 0.0;
        QTest::newRow("A4, 60 mm top margin") << int(QPageSize::A4) << 60.0;
    }
    void pagesReachThePrintableBottom()
    {
        QFETCH(int, paper);
        QFETCH(double, topMm);
        MainList list(200);
        list.window->UpdateList(-1);
        server->clearOutput(QStringLiteral("PDF"));
        const Seen seen = printThroughTheDialogs(list.window, {.queue = QStringLiteral("PDF"),
                                                               .paper = QPageSize::PageSizeId(paper),
                                                               .topMarginMm = topMm});
        QCOMPARE(seen.messages, QStringList());
        QVERIFY(server->waitUntilIdle());
        const QString pdf = server->outputAsPdf(QStringLiteral("PDF"));
        QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        QCOMPARE(paperOf(pdf), paperOf(server->lastJobFile()));
        // Where the words stand, read from the job as the queue took it.
        const QString job = server->lastJobFile();
        const double bottom = QPageSize(QPageSize::PageSizeId(paper)).sizePoints().height() - 36;
        const int pages = pdfPages(pdf);
        QCOMPARE(pdfPages(job), pages);
        QVERIFY(pages >= 4);
        int entries = 0;
        for (int page = 1; page <= pages; ++page) {
            const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                                       QStringLiteral("-l"), QString::number(page), job, QStringLiteral("-")});
            static const QRegularExpression word(QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
            double footer = -1, lowest = -1;
            for (const auto& m : word.globalMatch(boxes)) {
                if (m.captured(3) == QLatin1String("Skeldrake")) {
                    // The title bar stands at the top margin chosen.
                    const double top = topMm > 0 ? topMm * 72 / 25.4 : 36;
                    QVERIFY2(m.captured(1).toDouble() > top && m.captured(1).toDouble() < top + 10, qPrintable(m.captured(0)));
                }
                if (m.captured(3) == QLatin1String("Page"))
                    footer = m.captured(2).toDouble();
                else if (m.captured(3) == QLatin1String("Entry")) {
                    lowest = qMax(lowest, m.captured(2).toDouble());
                    ++entries;
                }
            }
            const QString where = QStringLiteral("page %1: footer to %2, last row to %3, bottom %4")
                                      .arg(page).arg(footer).arg(lowest).arg(bottom);
            QVERIFY2(footer > bottom - 7 && footer < bottom, qPrintable(where));
            if (page < pages)
                QVERIFY2(lowest > bottom - 34 && lowest < bottom - 17, qPrintable(where));
        }
        QCOMPARE(entries, 200);
    }

    // Selected rows that exactly fill the first page, with rows after them
    // that are not selected, print on one sheet.
    void selectedRowsFillingAPagePrintOnOneSheet()
    {
        MainList list(120);
        list.window->UpdateList(-1);
        // Letter with half-inch margins: the first page holds 46 rows.
        for (int row = 0; row < 46; ++row)
            list.window->Listbox1()->setSelected(row, true);
        server->clearOutput(QStringLiteral("PDF"));
        const Seen seen = printThroughTheDialogs(
            list.window, {.queue = QStringLiteral("PDF"), .paper = QPageSize::Letter, .selected = true});
        QCOMPARE(seen.messages, QStringList());
        QVERIFY(server->waitUntilIdle());
        const QString pdf = server->outputAsPdf(QStringLiteral("PDF"));
        QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        QCOMPARE(pdfPages(pdf), 1);
        const QString text = pdfText(server->lastJobFile(), 1);
        QCOMPARE(text.count(QStringLiteral("Entry")), 46);
        QVERIFY(text.contains(QStringLiteral("Entry 045")));
    }

    // Turning the page in the print dialog's properties (which open on the
    // page setup's paper) prints the turned layout: the range boxes take
    // its pages, and the job has them all.
    void orientationChangedInTheDialogPrints()
    {
        MainList list(400);  // 8 pages upright on A4, 12 turned
        list.window->UpdateList(-1);
        server->clearOutput(QStringLiteral("PDF"));
        const Seen seen = printThroughTheDialogs(
            list.window, {.queue = QStringLiteral("PDF"), .paper = QPageSize::Letter, .properties = InProperties::TurnPage,
                          .from = 10, .to = 12});
        QCOMPARE(seen.propertiesPapers.value(0).key(), QPageSize(QPageSize::Letter).key());
        QVERIFY(seen.lastPage >= 12);
        QCOMPARE(seen.messages, QStringList());
        QVERIFY(server->waitUntilIdle());
        const QString pdf = server->outputAsPdf(QStringLiteral("PDF"));
        QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        QCOMPARE(pdfPages(pdf), 3);
        QVERIFY(pdfText(server->lastJobFile(), 3).contains(QStringLiteral("- Page 12 -")));
        QCOMPARE(paperOf(server->lastJobFile()), QStringLiteral("792x612"));
    }

    // Every control of Qt's dialogs that the program reaches by its name is
    // there: a Qt release that renames one fails here, naming it, instead
    // of silently printing something else than what the user chose.
    void dialogControlsAreFound()
    {
        MainList list(10);
        list.window->UpdateList(-1);
        server->clearOutput(QStringLiteral("PDF"));
        const Seen seen = printThroughTheDialogs(
            list.window, {.queue = QStringLiteral("PDF"), .paper = QPageSize::Letter, .properties = InProperties::TurnPage});
        QCOMPARE(seen.propertiesPapers.size(), 1);
        QVERIFY2(seen.missingControls.isEmpty(), qPrintable(QStringLiteral("not found: ") + seen.missingControls.join(QStringLiteral(", "))));
    }

    // Leaving the print dialog's properties by Cancel or Escape, after
    // picking another paper and turning the page there, changes nothing:
    // the page setup's paper, orientation and margins print, and the
    // properties opened again show the page setup's paper.
    void propertiesCancelledKeepsPageSetup_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("size");
        QTest::newRow("Letter on the A4 queue, Cancel")
            << "PDF" << int(QPageSize::Letter) << int(InProperties::ChangeThenCancel) << "612x792";
        QTest::newRow("Letter on the A4 queue, Escape")
            << "PDF" << int(QPageSize::Letter) << int(InProperties::ChangeThenEscape) << "612x792";
        QTest::newRow("A4 on the Letter PostScript queue, Cancel")
            << "PostScript" << int(QPageSize::A4) << int(InProperties::ChangeThenCancel) << "595x842";
    }
    void propertiesCancelledKeepsPageSetup()
    {
        QFETCH(QString, queue);
        QFETCH(int, paper);
        QFETCH(int, how);
        QFETCH(QString, size);
        MainList list(60);
        list.window->UpdateList(-1);
        server->clearOutput(queue);
        const Seen seen = printThroughTheDialogs(
            list.window, {.queue = queue, .paper = QPageSize::PageSizeId(paper), .properties = InProperties(how)});
        QCOMPARE(seen.messages, QStringList());
        QCOMPARE(seen.propertiesPapers.size(), 2);
        for (const QPageSize& shown : seen.propertiesPapers)
            QCOMPARE(shown.key(), QPageSize(QPageSize::PageSizeId(paper)).key());
        QVERIFY(server->waitUntilIdle());
        const QString pdf = server->outputAsPdf(queue);
        QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        QCOMPARE(paperOf(server->lastJobFile()), size);
        QCOMPARE(paperOf(pdf), size);
        const QString margins = offMargins(pdf, size.split(QLatin1Char('x'))[0].toInt());
        QVERIFY2(margins.isEmpty(), qPrintable(margins));
    }

    // A custom paper typed into page setup keeps the margins the user had.
    // A queue that takes custom sizes prints on it; one that cannot prints
    // on its own paper, and says which before it prints.
    void customPaper_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cups-pdf queue") << "PDF" << "255x397" << QStringList();
        QTest::newRow("PostScript queue") << "PostScript" << "612x792"
                                          << QStringList{"This printer has no 90 × 140 mm paper: the list prints on US Letter."};
        QTest::newRow("to a file") << toFile << "255x397" << QStringList();
    }
    void customPaper()
    {
        QFETCH(QString, queue);
        QFETCH(QString, size);
        QFETCH(QStringList, messages);
        MainList list(60);
        list.window->UpdateList(-1);
        server->clearOutput(queue);
        const QString file = list.home.home() + QStringLiteral("/out.pdf");
        const Seen seen = printThroughTheDialogs(list.window, {.queue = queue, .customPaper = QSizeF(90, 140), .file = file});
        // 12.7 mm shown to the hundredth.
        const QMarginsF margins = seen.pageSetupMargins;
        for (qreal margin : {margins.left(), margins.top(), margins.right(), margins.bottom()})
            QVERIFY2(qAbs(margin - 12.7) < 0.005, qPrintable(QStringLiteral("margins %1 %2 %3 %4")
                                                                 .arg(margins.left())
                                                                 .arg(margins.top())
                                                                 .arg(margins.right())
                                                                 .arg(margins.bottom())));
        QCOMPARE(seen.messages, messages);
        QString pdf = file;
        if (queue != toFile) {
            QVERIFY(server->waitUntilIdle());
            pdf = server->outputAsPdf(queue);
            QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        }
        // The print server gives a custom paper in whole points.
        const QStringList printed = paperOf(pdf).split(QLatin1Char('x'));
        const QStringList sides = size.split(QLatin1Char('x'));
        QVERIFY2(printed.size() == 2 && qAbs(printed[0].toInt() - sides[0].toInt()) <= 1
                     && qAbs(printed[1].toInt() - sides[1].toInt()) <= 1,
                 qPrintable(paperOf(pdf)));
        const QString off = offMargins(pdf, size.split(QLatin1Char('x'))[0].toInt());
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // What the dialogs offer prints: "Reverse" prints the last page first
    // on a print-server queue, and is not offered for a file; page setup
    // does not offer several pages per sheet (the queue is not chosen yet),
    // the print dialog's properties do where a queue prints them.
    void offeredOptionsPrint_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<bool>("offered");
        QTest::newRow("cups-pdf queue") << "PDF" << true;
        QTest::newRow("PostScript queue") << "PostScript" << true;
        QTest::newRow("to a file") << toFile << false;
    }
    void offeredOptionsPrint()
    {
        QFETCH(QString, queue);
        QFETCH(bool, offered);
        MainList list(130);  // 3 pages on A4
        list.window->UpdateList(-1);
        server->clearOutput(queue);
        const QString file = list.home.home() + QStringLiteral("/out.pdf");
        const Seen seen = printThroughTheDialogs(list.window, {.queue = queue, .reverse = true, .file = file});
        QVERIFY(!seen.pagesPerSheetOffered);
        QCOMPARE(seen.reverseOffered, offered);
        QString pdf = file;
        if (queue != toFile) {
            QVERIFY(server->waitUntilIdle());
            pdf = server->outputAsPdf(queue);
            QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        }
        // The first page is the one with the title bar (a queue's fonts
        // come back from it without their texts).
        QCOMPARE(pdfPages(pdf), 3);
        const int first = offered ? 3 : 1;
        for (int sheet = 1; sheet <= 3; ++sheet)
            QVERIFY2((titleBar(pdf, sheet).height() >= 25) == (sheet == first), qPrintable(QStringLiteral("sheet %1").arg(sheet)));
    }

    // Two pages per sheet chosen in the print dialog's properties print so,
    // on the page setup's paper.
    void pagesPerSheetFromProperties()
    {
        MainList list(60);  // 2 pages on Letter
        list.window->UpdateList(-1);
        server->clearOutput(QStringLiteral("PDF"));
        const Seen seen = printThroughTheDialogs(
            list.window, {.queue = QStringLiteral("PDF"), .paper = QPageSize::Letter, .properties = InProperties::TwoPerSheet});
        QCOMPARE(seen.messages, QStringList());
        QVERIFY(server->waitUntilIdle());
        const QString pdf = server->outputAsPdf(QStringLiteral("PDF"));
        QVERIFY2(!pdf.isEmpty(), qPrintable(server->log()));
        QCOMPARE(pdfPages(server->lastJobFile()), 2);
        QCOMPARE(pdfPages(pdf), 1);
        QCOMPARE(paperOf(pdf), QStringLiteral("612x792"));
    }

    // A range that names no page of the job prints nothing and says so; one
    // that reaches past the job prints the pages it names.
    void rangeAgainstTheJob_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("footers");
        QTest::newRow("past the last page") << 10 << 12 << QStringList();
        QTest::newRow("over the last page") << 8 << 10 << QStringList{"- Page 8 -"};
    }
    void rangeAgainstTheJob()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, footers);
        MainList list(370);  // 8 pages upright on A4
        list.window->UpdateList(-1);
        server->clearOutput(QStringLiteral("PDF"));
        const int jobs = server->jobCount();
        const Seen seen = printThroughTheDialogs(
            list.window, {.queue = QStringLiteral("PDF"), .paper = QPageSize::A4, .from = from, .to = to});
        QVERIFY(server->waitUntilIdle());
        if (footers.isEmpty()) {
            QCOMPARE(seen.messages, QStringList{"There are no pages in that range to print."});
            QCOMPARE(server->jobCount(), jobs);
            return;
        }
        QCOMPARE(seen.messages, QStringList());
        const QString pdf = server->outputAsPdf(QStringLiteral("PDF"));
        QCOMPARE(pdfPages(pdf), footers.size());
        for (int page = 1; page <= footers.size(); ++page)
            QVERIFY(pdfText(server->lastJobFile(), page).contains(footers[page - 1]));
    }

    // A queue that refuses jobs, or is stopped, gets no job and the user is
    // told.
    void unavailableQueueIsTold_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("restart");
        QTest::addColumn<QString>("message");
        QTest::newRow("refusing jobs") << "cupsreject" << "cupsaccept" << "Unable to print: the printer did not take the job.";
        QTest::newRow("stopped") << "cupsdisable" << "cupsenable" << "Unable to print: the printer is stopped.";
    }
    void unavailableQueueIsTold()
    {
        QFETCH(QString, stop);
        QFETCH(QString, restart);
        QFETCH(QString, message);
        MainList list(10);
        list.window->UpdateList(-1);
        QVERIFY(!server->run(stop, {QStringLiteral("PostScript")}).isNull());
        const int jobs = server->jobCount();
        const Seen seen = printThroughTheDialogs(list.window, {.queue = QStringLiteral("PostScript")});
        QVERIFY(!server->run(restart, {QStringLiteral("PostScript")}).isNull());
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(server->jobCount(), jobs);
    }
};

int main(int argc, char** argv)
{
    // Before the first printer is looked up: only this server's queues.
    testsupport::PrintServer printServer;
    server = &printServer;
    QApplication app(argc, argv);
    PrintServerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printserver.moc"
