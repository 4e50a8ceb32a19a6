#include "app/App.h"

#include "app/Globals.h"
#include "app/MainWindowLink.h"
#include "app/NotifyWindow.h"
#include "app/Numbers.h"
#include "app/ProgramFolders.h"
#include "app/SupPrefs.h"
#include "platform/desktop/LoginItems.h"
#include "platform/desktop/StatusItem.h"
#include "platform/storage/Database.h"
#include "platform/storage/FolderItem.h"
#include "platform/widgets/ModalShow.h"

#include <QSignalBlocker>
#include <QString>
#include <utility>

App::App() = default;

App::~App() = default;

App* App::instance()
{
    return static_cast<App*>(platform::Application::instance());
}

void App::Event_Open()
{
    // A preference write that was killed midway left its temporary file.
    SupPrefs::RemoveUnfinishedWrites();
    // Files an earlier version left readable by every local user.
    ProgramFolders::MakePrivateAtStart();
    // A login entry left by a copy that has since gone (a removed build
    // folder, a moved install) starts this one instead, on or off as it was.
    platform::LoginItems::FollowMove(platform::FolderHoldingApplication().Child(QStringLiteral("Skeldrake.app")));

    // 1. The first start leaves a complete preferences file behind. An existing
    // file is left alone even when keys are missing: each reader has its own
    // fallback.
    if (SupPrefs::PrefFileName().isEmpty()) {
        for (const SupPrefs::Pref& pref : SupPrefs::AllPrefs)
            SupPrefs::PutPref(pref, QLatin1String(pref.firstRun));
    }

    // The main window's first opening restores its frame. It runs now, once
    // the first-run preferences exist and before anything can quit, so that
    // a quit during start-up saves the frame the user had.
    MainWindowLink::instance()->Open();

    // 2. The shortcut store.
    OpenDatabase();

    // 3. The status item and its menu.
    statusitem = std::make_unique<platform::StatusItem>();
    bool placed = statusitem->CreateMenu();
    if (!placed) {
        // A panel slower than the wait (at login) may still come while the
        // user reads this: it takes the item and the message goes by itself.
        statusitem->WatchForHost([] { NotifyBoxWindow::instance()->close(); });
        Globals::InfoBox(QStringLiteral("Skeldrake needs a system tray, and this desktop has none."));
        placed = statusitem->CreateMenu(0);
        if (!placed)
            Quit(0);
    }
    if (placed) {
        Globals::ColouriseIcon = SupPrefs::GetFlag(SupPrefs::ColourIcon);
        CreateMenu();
    }

    // 4. The main window, filled for the stored filter and row.
    MainWindowLink* window = MainWindowLink::instance();
    window->hide();
    window->DoTitle();
    int filter = NumberHeldBy(SupPrefs::GetPref(SupPrefs::Filter));
    if (filter < 0 || filter >= window->pmFilter()->count())
        filter = 0;  // a stored row the popup does not have
    {
        // The popup's own handler would fill the list too, and the fill below
        // is the one that restores the row.
        const QSignalBlocker quiet(window->pmFilter());
        window->pmFilter()->setListIndex(filter);
    }
    window->UpdateList(NumberHeldBy(SupPrefs::GetPref(SupPrefs::Idx)));
    if (!isQuitting())
        window->settingsRestored = true;

    // 5. Shown, and waited for, or left to the status item (unless another
    // launch asked for the window meanwhile).
    startedUp = true;
    if (SupPrefs::GetFlag(SupPrefs::ShowOnStart))
        window->ShowModal();
    else if (shownAtRequest && !isQuitting())
        MyNSMenuItem::ShowSkeldrake();
    else
        window->hide();
}

void App::ShowAtRequest()
{
    if (startedUp)
        MyNSMenuItem::ShowSkeldrake();
    else
        shownAtRequest = true;
}

void App::Event_Close()
{
    if (Globals::DB)
        Globals::DB->Close();
}
