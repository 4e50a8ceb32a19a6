#include "app/Globals.h"

#include "app/NotifyWindow.h"
#include "app/Numbers.h"
#include "app/Pictures.h"
#include "app/Settings.h"
#include "app/SupFileFolder.h"
#include "platform/storage/Database.h"
#include "platform/storage/FolderItem.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ThemeColors.h"

#include <QPointer>

namespace Globals {

namespace {

bool quitting()
{
    auto* app = platform::Application::instance();
    return app && app->isQuitting();
}

// A message that comes while another of the same window is up waits until
// that one is answered, so neither text replaces the other.
template <typename W>
void showMessage(W* (*instance)(), const QImage& picture, const QString& message)
{
    static QPointer<W> showing;
    while (showing && showing->isVisible() && !showing->IsClosed() && !quitting())
        showing->ShowModal();
    W* window = instance();
    showing = window;
    window->Canvas1()->setBackdrop(picture);
    window->stMsg()->setText(message);
    window->ShowModal();
}

ThemeColorSource desktopColors()
{
    return {[] { return true; }, [](int brush) { return platform::ThemeBrushComponents(brush); }};
}

ThemeColorSource& colorSource()
{
    static ThemeColorSource source = desktopColors();
    return source;
}

int lastBrush = 0;
QColor lastColor = QColor(0, 0, 0);

}  // namespace

void InfoBox(const QString& message)
{
    showMessage(&NotifyBoxWindow::instance, Exclaim48(), message);
}

void InfoMsg(const QString& message)
{
    showMessage(&NotifyWindow::instance, Exclaim48(), message);
}

void ErrorMsg(const QString& message)
{
    showMessage(&NotifyWindow::instance, Error48(), message);
}

void ErrorBox(const QString& message)
{
    showMessage(&NotifyBoxWindow::instance, Error48(), message);
}

QString VersionText(int major, int minor)
{
    return QString::number(major) + QLatin1Char('.') + QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
}

QString GetVersionStr()
{
    return VersionText(Settings::VersionMajor, Settings::VersionMinor);
}

void DoHelp()
{
    const platform::FolderItem resources =
        platform::ExecutableFile().Parent().Parent().Child(QStringLiteral("Resources"));
    const platform::FolderItem manual = resources.Child(QStringLiteral("help.pdf"));
    if (resources.IsNull() || manual.IsNull()) {
        ErrorMsg(QStringLiteral("Unable to open the user manual."));
        return;
    }
    if (!manual.Exists()) {
        ErrorMsg(QStringLiteral("User manual was not found, it is missing."));
        return;
    }
    // The window stays live while the desktop looks for a viewer.
    SupFileFolder::OpenWithPreview(manual, [](bool opened) {
        if (!opened)
            ErrorMsg(QStringLiteral("Unable to open the user manual."));
    });
}

QColor GetThemeColor(int brush)
{
    const ThemeColorSource& source = colorSource();
    if (!source.available || !source.available())
        return QColor(0, 0, 0);
    if (brush == lastBrush)
        return lastColor;

    QList<int> list;
    const QList<qreal> components = source.components ? source.components(brush) : QList<qreal>();
    for (qreal c : components)
        list << WholeNumber(c * 255);
    if (components.size() == 2) {
        list.insert(1, list[0]);
        list.insert(2, list[0]);
    }
    while (list.size() < 3)
        list << 255;

    lastBrush = brush;
    lastColor = QColor(qBound(0, list[0], 255), qBound(0, list[1], 255), qBound(0, list[2], 255));
    return lastColor;
}

void SetThemeColorSource(ThemeColorSource source)
{
    colorSource() = source.available ? std::move(source) : desktopColors();
    lastBrush = 0;
    lastColor = QColor(0, 0, 0);
}

void DoQuit()
{
    if (auto* app = platform::Application::instance())
        app->Quit(0);
}

void DisplayDatabaseError(bool rollback)
{
    if (!DB)
        return;
    const QString report = QStringLiteral("Database error: ") + QString::number(DB->ErrorCode()) + QLatin1Char('\n')
                           + DB->ErrorMessage();
    // Rolled back before the report: a failed commit keeps its lock, which
    // would shut other programs out of the store while the report is up, and
    // a change made meanwhile would join the failed transaction.
    if (rollback)
        DB->Rollback();
    ErrorBox(report);
}

}  // namespace Globals
