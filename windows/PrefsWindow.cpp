/*
 * Shows three stored preferences in a sheet, previews the colour-icon choice as it is ticked, and
 * stores all three on OK. Event_Open fills the boxes, cbColourIcon_Action applies a preview to
 * Globals::ColouriseIcon and the app icon, btnOK_Action stores the flags and rewrites the login
 * item, and Event_Close puts the icon back to the stored flag. The header's accessors find
 * controls by the names given in CreateControls, so a renamed control must be renamed in both
 * places.
 */
#include "windows/PrefsWindow.h"

#include "app/App.h"
#include "app/Globals.h"
#include "app/Pictures.h"
#include "app/SupPrefs.h"
#include "platform/desktop/LoginItems.h"

#include <QSignalBlocker>

PrefsWindow* PrefsWindow::instance()
{
    return Instance<PrefsWindow>();
}

PrefsWindow::PrefsWindow()
    : platform::Window(
          platform::DialogSettings(QStringLiteral("Preferences"), {433, 143}, platform::FrameKind::Sheet, true).closingOnEscape())
{
    Layout();
    CreateControls();
}

void PrefsWindow::Layout()
{
    setObjectName(QStringLiteral("PrefsWindow"));
}

void PrefsWindow::CreateControls()
{
    auto* cancel = create<platform::PushButton>({.name = QStringLiteral("btnCancel"), .rect = {333, 103, 80, 20},
                                                 .locks = 0, .tabIndex = 16, .text = QStringLiteral("Cancel")});
    cancel->Action = [this] { btnCancel_Action(); };
    auto* ok = create<platform::PushButton>({.name = QStringLiteral("btnOK"), .rect = {241, 103, 80, 20}, .locks = 0,
                                             .tabIndex = 34, .text = QStringLiteral("OK")});
    ok->Action = [this] { btnOK_Action(); };
    create<platform::CheckBox>({.name = QStringLiteral("cbShowOnStart"), .rect = {20, 14, 288, 20}, .locks = 0,
                                .tabIndex = 38, .text = QStringLiteral("Show app window when app starts")});
    create<platform::Canvas>({.name = QStringLiteral("Canvas1"), .rect = {381, 14, 32, 32}, .locks = 0, .tabIndex = 39});
    create<platform::CheckBox>({.name = QStringLiteral("cbAutoStart"), .rect = {20, 39, 288, 20}, .locks = 0,
                                .tabIndex = 40, .text = QStringLiteral("Start app when you log in")});
    auto* colour = create<platform::CheckBox>({.name = QStringLiteral("cbColourIcon"), .rect = {20, 64, 234, 20},
                                               .locks = 0, .tabIndex = 41,
                                               .text = QStringLiteral("Show colour icon in menu bar")});
    colour->Action = [this] { cbColourIcon_Action(); };
    finishTabOrder();
}

void PrefsWindow::Event_Open()
{
    Canvas1()->setBackdrop(prefs32());
    // Showing the stored values is no change of the user's: no preview.
    const QSignalBlocker quiet(cbColourIcon());
    cbShowOnStart()->setValue(SupPrefs::GetFlag(SupPrefs::ShowOnStart));
    // What the desktop will do at the next login, whatever was stored.
    cbAutoStart()->setValue(platform::LoginItems::IsLoginItem());
    cbColourIcon()->setValue(SupPrefs::GetFlag(SupPrefs::ColourIcon));
}

void PrefsWindow::cbColourIcon_Action()
{
    Globals::ColouriseIcon = cbColourIcon()->Value();
    // The global is set even when there is no App yet; only the redraw waits for one.
    if (auto* app = App::instance())
        app->SetIcon();
}

void PrefsWindow::btnOK_Action()
{
    // Each PutFlag runs before `&& stored`, so a failed write does not stop the later flags from
    // being written; one error message covers any failure.
    bool stored = SupPrefs::PutFlag(SupPrefs::ShowOnStart, cbShowOnStart()->Value());
    stored = SupPrefs::PutFlag(SupPrefs::AutoStart, cbAutoStart()->Value()) && stored;
    stored = SupPrefs::PutFlag(SupPrefs::ColourIcon, cbColourIcon()->Value()) && stored;
    if (!stored)
        Globals::ErrorMsg(QStringLiteral("Unable to save the preferences."));
    Globals::ColouriseIcon = cbColourIcon()->Value();

    // The login item is changed only when the bundle exists beside the application; otherwise OK
    // stores the flags and leaves login items alone.
    const platform::FolderItem bundle = platform::FolderHoldingApplication().Child(QStringLiteral("Skeldrake.app"));
    if (bundle.Exists()) {
        // Removing first never lists the application twice; when the box is
        // ticked, the new entry replaces whatever could not be removed.
        bool changed = platform::LoginItems::RemoveFile(bundle);
        if (cbAutoStart()->Value())
            changed = platform::LoginItems::AddFile(bundle, false);
        // When the box is ticked, only AddFile's result counts: if RemoveFile fails because no
        // entry existed but AddFile succeeds, no error is shown. When it is unticked, RemoveFile's
        // result decides.
        if (!changed)
            Globals::ErrorMsg(QStringLiteral("Unable to change the login items."));
    }
    close();
}

void PrefsWindow::Event_Close()
{
    // However the dialog ends, the icon shows the stored choice: OK has just
    // stored the box, Cancel and Escape drop an unconfirmed preview.
    Globals::ColouriseIcon = SupPrefs::GetFlag(SupPrefs::ColourIcon);
    if (auto* app = App::instance())
        app->SetIcon();
}

void PrefsWindow::btnCancel_Action()
{
    // Nothing is stored here; the preview is undone when the sheet closes.
    close();
}
