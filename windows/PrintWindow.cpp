#include "windows/PrintWindow.h"

#include "app/Globals.h"
#include "app/Numbers.h"
#include "app/Pictures.h"
#include "app/Settings.h"
#include "app/SupPrefs.h"
#include "platform/widgets/PrintDialog.h"
#include "windows/MainWindow.h"

#include <QPrinter>

PrintWindow* PrintWindow::instance()
{
    return Instance<PrintWindow>();
}

PrintWindow::PrintWindow()
    : platform::Window(
          platform::DialogSettings(QStringLiteral("Print"), {409, 185}, platform::FrameKind::Sheet, true, true).closingOnEscape())
{
    Layout();
    CreateControls();
}

void PrintWindow::Layout()
{
    setObjectName(QStringLiteral("PrintWindow"));
}

void PrintWindow::CreateControls()
{
    auto* print = create<platform::PushButton>({.name = QStringLiteral("btnPrint"), .rect = {217, 145, 80, 20},
                                                .tabIndex = 0, .text = QStringLiteral("Print")});
    print->Action = [this] { btnPrint_Action(); };
    auto* cancel = create<platform::PushButton>({.name = QStringLiteral("btnCancel"), .rect = {309, 145, 80, 20},
                                                 .tabIndex = 1, .text = QStringLiteral("Cancel")});
    cancel->Action = [this] { btnCancel_Action(); };
    auto* question = create<platform::Label>({.name = QStringLiteral("Label1"), .rect = {26, 21, 194, 20}, .tabIndex = 2,
                                              .text = QStringLiteral("What would you like to print?")});
    question->setTextRole(QPalette::WindowText);
    question->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    question->setFocusPolicy(Qt::NoFocus);
    auto* group = create<QGroupBox>({.name = QStringLiteral("GroupBox1"), .rect = {26, 53, 297, 71}, .tabIndex = 3});
    // The buttons' places are the window's; inside the box they are offset
    // by its corner.
    auto* all = create<QRadioButton>({.name = QStringLiteral("rbAll"), .rect = {37 - 26, 65 - 53, 266, 20},
                                      .tabIndex = 3, .text = QStringLiteral("All shortcuts shown in the list")},
                                     group);
    auto* selected = create<QRadioButton>({.name = QStringLiteral("rbSelected"), .rect = {37 - 26, 89 - 53, 280, 20},
                                           .tabIndex = 3, .text = QStringLiteral("The selected shortcuts shown in the list")},
                                          group);
    QWidget::setTabOrder(all, selected);
    create<platform::Canvas>({.name = QStringLiteral("Canvas1"), .rect = {341, 21, 48, 48}, .tabIndex = 4});
    finishTabOrder();
}

void PrintWindow::Event_Open()
{
    Canvas1()->setBackdrop(print48());
    rbSelected()->setEnabled(MainWindow::instance()->Listbox1()->SelCount() > 0);
    int n = NumberHeldBy(SupPrefs::GetPref(SupPrefs::Print));
    if (n > 2)
        n = 0;
    if (!rbSelected()->isEnabled() && n == 1)
        n = 0;
    if (n == 0)
        rbAll()->setChecked(true);
    else if (n == 1)
        rbSelected()->setChecked(true);
}

PrintLayout::Rows PrintWindow::ListRows()
{
    platform::Listbox* list = MainWindow::instance()->Listbox1();
    PrintLayout::Rows rows;
    rows.count = list->ListCount();
    rows.headings = {list->Heading(0), list->Heading(1), list->Heading(2)};
    rows.cell = [list](int row, int column) { return list->Cell(row, column); };
    rows.selected = [list](int row) { return list->Selected(row); };
    return rows;
}

void PrintWindow::btnPrint_Action()
{
    const PrintLayout::Rows rows = ListRows();
    QPrinter printer(QPrinter::HighResolution);
    // The job's name on a printer queue, and the file the dialog proposes.
    printer.setDocName(QStringLiteral("Skeldrake"));
    // Half-inch margins unless the user picks others: the PDF printer would
    // otherwise print to the paper's very edge.
    printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    if (!platform::RunPageSetupDialog(printer))
        return;
    const bool selectedOnly = rbSelected()->isChecked();
    // The paper and orientation may still change in the print dialog, so
    // its range takes as many pages as any layout can give (a row index
    // starts at most one page), and the range is checked against the pages
    // of the layout that prints.
    QPageSize notTaken;
    if (!platform::RunPrintDialog(printer, rows.count + 1, &notTaken))
        return;
    if (notTaken.isValid())
        Globals::InfoMsg(QStringLiteral("This printer has no %1 paper: the list prints on %2.")
                             .arg(platform::PaperName(notTaken), platform::PaperName(printer.pageLayout().pageSize())));
    const QString problem = PrintLayout::PrintJob(printer, rows, selectedOnly, QLatin1String(Settings::WebsiteHost));
    if (!problem.isEmpty())
        Globals::ErrorMsg(problem);
}

void PrintWindow::btnCancel_Action()
{
    close();
}
