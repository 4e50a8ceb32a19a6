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

// Watches the print dialog's properties windows: each shows the page setup's
// layout when it first opens, and tells whether the user changed it there.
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
            if (opened.page && stateOf(opened.page) != opened.state)
                return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || watched == &dialog)
            return false;
        auto* window = qobject_cast<QDialog*>(watched);
        if (!window || !ownedByDialog(window))
            return false;
        for (const Opened& opened : properties) {
            if (opened.window == window)
                return false;
        }
        if (auto* page = window->findChild<QWidget*>(QStringLiteral("pageSetup"))) {
            showLayout(page, layout);
            properties.append({window, page, stateOf(page)});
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
        QString state;
    };
    QDialog& dialog;
    QPageLayout layout;
    QList<Opened> properties;
};

}  // namespace

bool RunPageSetupDialog(QPrinter& printer)
{
    QPageSetupDialog setup(&printer);
    return setup.exec() == QDialog::Accepted;
}

bool RunPrintDialog(QPrinter& printer, int lastPage)
{
    const QPageLayout chosen = printer.pageLayout();
    QPrintDialog dialog(&printer);
    dialog.setMinMax(1, lastPage);
    PropertiesWatch watch(dialog, chosen);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (!watch.layoutChanged())
        printer.setPageLayout(chosen);
    return true;
}

bool ServerPrintsRange(const QPrinter& printer)
{
    // Qt's print engine keeps the options it passes to the CUPS library under
    // this private key, as name and value in turn.
    const auto cupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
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
