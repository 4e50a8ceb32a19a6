#include "platform/widgets/PrintDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <array>
#include <dlfcn.h>

namespace platform {

namespace {

bool onPrintServer(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty();
}

// Everything the page tab of the dialog's properties shows, as one text.
QString stateOf(const QWidget* page)
{
    QString state;
    for (const QWidget* w : page->findChildren<QWidget*>()) {
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            state += QString::number(combo->currentIndex());
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            state += button->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
        else if (auto* spin = qobject_cast<const QDoubleSpinBox*>(w))
            state += QString::number(spin->value());
        state += QLatin1Char(';');
    }
    return state;
}

// Puts `layout` into the page tab as if the user had chosen it there, so the
// tab shows what will print.
void showLayout(QWidget* page, const QPageLayout& layout)
{
    if (auto* sizes = page->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
        // The entry of that name, else one of that size: "US Letter" and
        // "ANSI A" are one paper.
        int pick = -1;
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            if (!data.canConvert<QPageSize>())
                continue;
            const QPageSize size = data.value<QPageSize>();
            if (size.key() == layout.pageSize().key()) {
                pick = i;
                break;
            }
            if (pick < 0 && size.isEquivalentTo(layout.pageSize()))
                pick = i;
        }
        if (pick >= 0)
            sizes->setCurrentIndex(pick);
    }
    const bool landscape = layout.orientation() == QPageLayout::Landscape;
    if (auto* orientation = page->findChild<QRadioButton*>(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")))
        orientation->click();
    const auto* units = page->findChild<QComboBox*>(QStringLiteral("unitCombo"));
    if (!units || !units->currentData().canConvert<QPageLayout::Unit>())
        return;
    const QMarginsF margins = layout.margins(units->currentData().value<QPageLayout::Unit>());
    const std::pair<const char*, qreal> edges[] = {{"leftMargin", margins.left()}, {"topMargin", margins.top()},
                                                   {"rightMargin", margins.right()}, {"bottomMargin", margins.bottom()}};
    for (const auto& [name, value] : edges) {
        if (auto* box = page->findChild<QDoubleSpinBox*>(QLatin1String(name)))
            box->setValue(value);
    }
}

// The private key under which Qt's print engine keeps the options it passes
// to the CUPS library, as name and value in turn.
const auto cupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

void addServerOption(QPrinter& printer, const QString& name, const QString& value)
{
    QStringList options = printer.printEngine()->property(cupsOptionsKey).toStringList();
    for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
        if (options[i] == name) {
            options[i + 1] = value;
            printer.printEngine()->setProperty(cupsOptionsKey, options);
            return;
        }
    }
    options << name << value;
    printer.printEngine()->setProperty(cupsOptionsKey, options);
}

// Watches the print dialog's properties windows: each shows the page setup's
// layout when it opens, unless the user accepted one of their own there;
// and tells whether the user accepted a changed layout. Qt offers no public
// way to this: the window starts from the queue's default paper whatever
// the printer holds, and Cancel goes back to that.
class PropertiesWatch : public QObject {
public:
    PropertiesWatch(QDialog& dialog, const QPageLayout& layout) : dialog(dialog), layout(layout)
    {
        qApp->installEventFilter(this);
    }
    ~PropertiesWatch() override { qApp->removeEventFilter(this); }

    bool layoutChanged() const
    {
        for (const Opened& opened : properties) {
            if (opened.page && !opened.accepted.isNull() && opened.accepted != opened.shown)
                return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || watched == &dialog)
            return false;
        auto* window = qobject_cast<QDialog*>(watched);
        if (!window || !ownedByDialog(window))
            return false;
        Opened* known = nullptr;
        for (Opened& opened : properties) {
            if (opened.window == window)
                known = &opened;
        }
        if (event->type() == QEvent::Hide) {
            // Closed by OK: what it shows now prints. Closed by Cancel: Qt
            // has put back its own first values (the queue's paper).
            if (known && known->page && window->result() == QDialog::Accepted)
                known->accepted = stateOf(known->page);
            return false;
        }
        if (known) {
            if (known->page && known->accepted.isNull()) {
                showLayout(known->page, layout);
                known->shown = stateOf(known->page);
            }
            return false;
        }
        if (auto* page = window->findChild<QWidget*>(QStringLiteral("pageSetup"))) {
            showLayout(page, layout);
            properties.append({window, page, stateOf(page), QString()});
        }
        return false;
    }

private:
    bool ownedByDialog(const QObject* window) const
    {
        for (const QObject* o = window->parent(); o; o = o->parent()) {
            if (o == &dialog)
                return true;
        }
        return false;
    }

    struct Opened {
        QPointer<QDialog> window;
        QPointer<QWidget> page;
        QString shown;     // when it last opened on the page setup's layout
        QString accepted;  // when the user last pressed its OK; null before
    };
    QDialog& dialog;
    QPageLayout layout;
    QList<Opened> properties;
};

// Keeps the margins the user set while the paper changes in a page tab:
// left to itself the tab narrows them to what fitted each size it passed
// through (a width typed digit by digit starts at a few millimetres).
class MarginKeeper : public QObject {
public:
    MarginKeeper(QWidget* page, const QPageLayout& layout) : QObject(page), page(page)
    {
        const QMarginsF m = layout.margins(QPageLayout::Point);
        kept = {m.left(), m.top(), m.right(), m.bottom()};
        for (const char* name : {"pageSizeCombo", "pageWidth", "pageHeight"}) {
            QWidget* size = page->findChild<QWidget*>(QLatin1String(name));
            // After the tab's own handlers, which have then set its margins.
            if (auto* combo = qobject_cast<QComboBox*>(size))
                connect(combo, &QComboBox::currentIndexChanged, this, &MarginKeeper::restore);
            else if (auto* spin = qobject_cast<QDoubleSpinBox*>(size))
                connect(spin, &QDoubleSpinBox::valueChanged, this, &MarginKeeper::restore);
        }
        for (QDoubleSpinBox* box : margins()) {
            if (box)
                connect(box, &QDoubleSpinBox::valueChanged, this, &MarginKeeper::remember);
        }
    }

private:
    std::array<QDoubleSpinBox*, 4> margins() const
    {
        return {page->findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin")),
                page->findChild<QDoubleSpinBox*>(QStringLiteral("topMargin")),
                page->findChild<QDoubleSpinBox*>(QStringLiteral("rightMargin")),
                page->findChild<QDoubleSpinBox*>(QStringLiteral("bottomMargin"))};
    }
    qreal pointsPerUnit() const
    {
        const auto* units = page->findChild<QComboBox*>(QStringLiteral("unitCombo"));
        if (!units || !units->currentData().canConvert<QPageLayout::Unit>())
            return 0;
        // Qt's own factors: its conversions to points give whole points.
        switch (units->currentData().value<QPageLayout::Unit>()) {
        case QPageLayout::Millimeter: return 72 / 25.4;
        case QPageLayout::Point: return 1;
        case QPageLayout::Inch: return 72;
        case QPageLayout::Pica: return 12;
        case QPageLayout::Didot: return 1.065826771;
        case QPageLayout::Cicero: return 12.789921260;
        }
        return 0;
    }
    // A margin the user typed or stepped: the one box with the focus.
    void remember()
    {
        const qreal scale = pointsPerUnit();
        const auto boxes = margins();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i] && boxes[i]->hasFocus() && !restoring && scale > 0)
                edge(i) = boxes[i]->value() * scale;
        }
    }
    void restore()
    {
        const qreal scale = pointsPerUnit();
        if (scale <= 0)
            return;
        restoring = true;
        const auto boxes = margins();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i])
                boxes[i]->setValue(edge(i) / scale);  // the box keeps it within the paper
        }
        restoring = false;
    }
    qreal& edge(std::size_t i) { return kept[i]; }

    QWidget* page;
    std::array<qreal, 4> kept;  // in points: left, top, right, bottom
    bool restoring = false;
};

}  // namespace

const QStringList& PageTabControls()
{
    static const QStringList names{QStringLiteral("pageSizeCombo"), QStringLiteral("pageWidth"),
                                   QStringLiteral("pageHeight"),    QStringLiteral("unitCombo"),
                                   QStringLiteral("portrait"),      QStringLiteral("landscape"),
                                   QStringLiteral("leftMargin"),    QStringLiteral("topMargin"),
                                   QStringLiteral("rightMargin"),   QStringLiteral("bottomMargin"),
                                   QStringLiteral("pagesPerSheetButtonGroup")};
    return names;
}

const QStringList& PropertiesControls()
{
    static const QStringList names = QStringList{QStringLiteral("pageSetup")} + PageTabControls();
    return names;
}

QStringList MissingControls(const QWidget* window, const QStringList& names)
{
    QStringList missing;
    for (const QString& name : names) {
        if (!window->findChild<QWidget*>(name))
            missing << name;
    }
    return missing;
}

const QStringList& PrintDialogControls()
{
    static const QStringList names{QStringLiteral("printers"), QStringLiteral("reverse")};
    return names;
}

bool RunPageSetupDialog(QPrinter& printer)
{
    QPageSetupDialog setup(&printer);
    // Several pages on a sheet is a print-server queue's doing, and the queue
    // is chosen after this dialog: the print dialog's properties offer it
    // where it prints.
    if (auto* perSheet = setup.findChild<QWidget*>(QStringLiteral("pagesPerSheetButtonGroup")))
        perSheet->hide();
    new MarginKeeper(&setup, printer.pageLayout());
    return setup.exec() == QDialog::Accepted;
}

bool RunPrintDialog(QPrinter& printer, int lastPage, QPageSize* notTaken)
{
    const QPageLayout chosen = printer.pageLayout();
    QPrintDialog dialog(&printer);
    dialog.setMinMax(1, lastPage);
    PropertiesWatch watch(dialog, chosen);
    // Last page first is the print server's doing; a file is written first
    // page first, so it is not offered there.
    QPointer<QAbstractButton> reverse = dialog.findChild<QAbstractButton*>(QStringLiteral("reverse"));
    auto offerReverse = [&printer, reverse] {
        if (!reverse)
            return;
        const bool server = printer.outputFormat() == QPrinter::NativeFormat;
        if (!server)
            reverse->setChecked(false);
        reverse->setEnabled(server);
    };
    if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers")))
        QObject::connect(printers, &QComboBox::currentIndexChanged, &dialog, offerReverse);
    offerReverse();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QPageLayout wanted = watch.layoutChanged() ? printer.pageLayout() : chosen;
    printer.setPageLayout(wanted);
    const QPageSize instead = printer.pageLayout().pageSize();
    const bool taken = instead.isEquivalentTo(wanted.pageSize());
    if (!taken) {
        // The queue's own paper, with the user's orientation and margins.
        printer.setPageLayout(QPageLayout(instead, wanted.orientation(), wanted.margins(), wanted.units()));
    }
    if (notTaken)
        *notTaken = taken ? QPageSize() : wanted.pageSize();
    if (onPrintServer(printer) && printer.pageOrder() == QPrinter::LastPageFirst)
        addServerOption(printer, QStringLiteral("outputorder"), QStringLiteral("reverse"));
    return true;
}

QString PaperName(const QPageSize& paper)
{
    if (paper.id() != QPageSize::Custom)
        return paper.name();
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    return QStringLiteral("%1 × %2 mm").arg(qRound(mm.width())).arg(qRound(mm.height()));
}

bool ServerPrintsRange(const QPrinter& printer)
{
    const QStringList cupsOptions = printer.printEngine()->property(cupsOptionsKey).toStringList();
    for (qsizetype i = 0; i + 1 < cupsOptions.size(); i += 2) {
        if (cupsOptions[i] == QLatin1String("page-ranges"))
            return true;
    }
    return false;
}

bool PrinterStopped(const QPrinter& printer)
{
    if (!onPrintServer(printer))
        return false;
    const QPrinterInfo queue(printer);
    return !queue.isNull() && queue.state() == QPrinter::Error;
}

bool JobRefused(const QPrinter& printer)
{
    if (!onPrintServer(printer))
        return false;
    // Qt hands the job to the CUPS library and drops its answer; the library
    // keeps it for the thread that asked. Loaded only when Qt loaded it.
    void* cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return false;
    auto lastError = reinterpret_cast<int (*)()>(dlsym(cups, "cupsLastError"));
    // IPP status codes up to 0x00ff are successes.
    const bool refused = lastError && lastError() > 0x00ff;
    dlclose(cups);
    return refused;
}

}  // namespace platform
