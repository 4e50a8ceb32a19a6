// The main window: its layout, its frame, and the commands of its buttons
// and menus. The list, filter, search and notes are in MainWindowList.cpp.
#include "windows/MainWindow.h"

#include "app/Categories.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/Numbers.h"
#include "app/Pictures.h"
#include "app/SearchFieldHooks.h"
#include "app/Settings.h"
#include "app/SupPrefs.h"
#include "platform/desktop/Launcher.h"
#include "platform/widgets/MenuDispatch.h"
#include "platform/widgets/TextScale.h"
#include "windows/AboutWindow.h"
#include "windows/AddWindow.h"
#include "windows/PrefsWindow.h"
#include "windows/PrintWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace {

// Tracks the one main window; QPointer turns null when the window is deleted, so instance() after
// release() builds a new one.
QPointer<MainWindow> theMainWindow;

// What a stored frame falls back to when its size is missing or off screen.
constexpr QSize smallestFrame{500, 300};

// A Document frame opening at 680 by 472 and never smaller than smallestFrame. The title is a
// placeholder that DoTitle replaces on each activation.
platform::WindowSettings mainWindowSettings()
{
    platform::WindowSettings s;
    s.title = QStringLiteral("Untitled");
    s.size = {680, 472};
    s.minimumSize = smallestFrame;
    s.maximumSize = {32000, 32000};
    s.frame = platform::FrameKind::Document;
    return s;
}

using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

}  // namespace

MainWindow* MainWindow::instance()
{
    if (!theMainWindow)
        theMainWindow = new MainWindow;
    return theMainWindow;
}

// Deleting a null pointer does nothing, so a second call, or a call before instance(), deletes
// nothing.
void MainWindow::release()
{
    delete theMainWindow;
}

// Registers itself as the main window before building anything. The order is the menu bar, then
// the search-field hooks, then the controls, and last the menu handlers, which capture this
// window.
MainWindow::MainWindow() : MainWindowLink(mainWindowSettings())
{
    setObjectName(QStringLiteral("MainWindow"));
    platform::Window::setMainWindow(this);
    Layout();
    InstallSearchFieldHooks();
    CreateControls();
    AddMenuHandlers();
}

void MainWindow::Layout()
{
    setMenuBar(MenuBar1::instance());
}

void MainWindow::CreateControls()
{
    // Locked right and bottom, so on resize the About and Help buttons keep their distance from
    // the lower-right corner.
    auto* about = create<platform::PushButton>({.name = QStringLiteral("btnAbout"), .rect = {488, 432, 80, 20},
                                                .locks = LockRight | LockBottom, .tabIndex = 1, .text = QStringLiteral("About")});
    about->Action = [this] { btnAbout_Action(); };

    auto* help = create<platform::PushButton>({.name = QStringLiteral("btnHelp"), .rect = {580, 432, 80, 20},
                                               .locks = LockRight | LockBottom, .tabIndex = 2, .text = QStringLiteral("Help")});
    help->Action = [this] { btnHelp_Action(); };

    auto* category = create<platform::Label>({.name = QStringLiteral("Label1"), .rect = {64, 13, 62, 20},
                                              .locks = LockLeft | LockTop, .tabIndex = 4, .text = QStringLiteral("Category")});
    category->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* filter = create<platform::PopupMenu>({.name = QStringLiteral("pmFilter"), .rect = {128, 13, 248, 20},
                                                .locks = LockLeft | LockTop, .tabIndex = 5});
    // The popup is as tall as its row count, so every filter shows without scrolling. Row 0 is
    // chosen before Change is wired, so no handler runs for it. UpdateList treats row 0 as neither
    // favourites (row 1) nor a category, so it lists everything.
    filter->AddRows(FilterRows());
    filter->setMaxVisibleItems(FilterRows().size());
    filter->setListIndex(0);
    filter->Change = [this] { pmFilter_Change(); };
    // Screen readers name the popup after its label.
    category->setBuddy(filter);

    auto* search = create<KxSearchField>({.name = QStringLiteral("KxSearchField1"), .rect = {388, 9, 272, 26},
                                          .locks = LockLeft | LockRight, .tabIndex = 10});
    search->HasCancelButton = true;
    search->HasMenu = true;
    search->DrawFocusRing = false;
    // Live search stays off until Event_Open turns it on at the first showing.
    search->LiveSearch = false;
    // The Edit menu commands are registered against the field itself, and each lambda passes on
    // the field's own result.
    platform::AddMenuHandler(search, QStringLiteral("EditCopy"), [search] { return search->EditCopy_Action(); });
    platform::AddMenuHandler(search, QStringLiteral("EditCut"), [search] { return search->EditCut_Action(); });
    platform::AddMenuHandler(search, QStringLiteral("EditClear"), [search] { return search->EditClear_Action(); });
    platform::AddMenuHandler(search, QStringLiteral("EditPaste"), [search] { return search->EditPaste_Action(); });
    platform::AddMenuHandler(search, QStringLiteral("EditSelectAll"), [search] { return search->EditSelectAll_Action(); });
    search->Action = [this](const QString& item) { KxSearchField1_Action(item); };
    search->SearchAborted = [this] { KxSearchField1_SearchAborted(); };
    search->SearchMenuOpened = [this] { return KxSearchField1_SearchMenuOpened(); };
    search->BeginSearch = [this](const QString& text) { return KxSearchField1_BeginSearch(text); };
    // Paste, a drop, forward Delete or a recent search change the text
    // without a search: the list follows them too.
    search->TextSettled = [this] { FollowSearchText(); };

    auto* list = create<platform::Listbox>({.name = QStringLiteral("Listbox1"), .rect = {20, 47, 640, 269},
                                            .locks = LockLeft | LockTop | LockRight | LockBottom, .tabIndex = 17,
                                            .fontName = QStringLiteral("Arial")});
    // Six headings for six columns; the last, Rec, is KeyColumn 5, and its width of 0 keeps the
    // record key out of sight.
    list->setHeadings({QStringLiteral("Description"), QStringLiteral("Shortcut"), QStringLiteral("Category"),
                       QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("Rec")});
    list->setColumnWidths({QString(), QStringLiteral("35%"), QStringLiteral("15%"), QStringLiteral("30"),
                           QStringLiteral("30"), QStringLiteral("0")});
    list->setRowHeight(20);
    list->setAccessibleName(QStringLiteral("Shortcuts"));
    // Each cell is filled with one of two theme colours chosen by whether the row is even or odd,
    // giving alternating stripes.
    list->CellBackgroundPaint = [this](platform::Graphics& g, int row, int column) {
        return Listbox1_CellBackgroundPaint(g, row, column);
    };
    list->MouseDown = [this](int x, int y) { return Listbox1_MouseDown(x, y); };
    list->Change = [this] { Listbox1_Change(); };
    // The key is read before the toggle runs, because the toggle can wait on a message while a
    // refill replaces the rows; showStoredFlag then checks that the row still holds that key. Both
    // calls always run, and the result is true when either is true. For the flag columns 3 and 4,
    // that stops the list from flipping the box itself.
    list->CellClick = [this, list](int row, int column, int x, int y) {
        const qint64 id = list->Cell(row, KeyColumn).toLongLong();
        const bool dealt = Listbox1_CellClick(row, column, x, y);
        return showStoredFlag(row, column, id) || dealt;
    };
    // Space and Shift+Space try the flag toggle first. When it acts, the short-circuit skips
    // Listbox1_KeyDown; otherwise Ctrl+A there can still select every row.
    list->KeyDown = [this](const QString& key) { return toggleFlagFromKey(key) || Listbox1_KeyDown(key); };

    auto* add = create<platform::PushButton>({.name = QStringLiteral("btnAdd"), .rect = {20, 432, 80, 20},
                                              .locks = LockLeft | LockBottom, .tabIndex = 18, .text = QStringLiteral("Add"),
                                              .helpTag = QStringLiteral("Add a personal shortcut")});
    add->Action = [this] { btnAdd_Action(); };

    auto* print = create<platform::PushButton>({.name = QStringLiteral("btnPrint"), .rect = {112, 432, 80, 20},
                                                .locks = LockLeft | LockBottom, .tabIndex = 19, .text = QStringLiteral("Print"),
                                                .helpTag = QStringLiteral("Print all or selected shortcuts")});
    print->Action = [this] { btnPrint_Action(); };

    auto* prefs = create<platform::PushButton>({.name = QStringLiteral("btnPrefs"), .rect = {204, 432, 99, 20},
                                                .locks = LockLeft | LockBottom, .tabIndex = 20,
                                                .text = QStringLiteral("Preferences")});
    prefs->Action = [this] { btnPrefs_Action(); };

    auto* notes = create<platform::TextArea>({.name = QStringLiteral("edNotes"), .rect = {20, 328, 514, 92},
                                              .locks = LockLeft | LockRight | LockBottom, .tabIndex = 21,
                                              .fontName = QStringLiteral("Arial")});
    // Read-only: the pane only shows the selected row's text, which DisplayNotes fills.
    notes->setReadOnly(true);
    notes->setAccessibleName(QStringLiteral("Notes"));
    // Notes of a megabyte on one line would hold the window for minutes.
    notes->setShownLimit(64 * 1024);

    // Label2 holds five modifier symbols and Label3 their five names, one per line; both get the
    // same line pitch of 16, so each symbol sits beside its name.
    auto* symbols = create<platform::Label>({.name = QStringLiteral("Label2"), .rect = {546, 338, 22, 82},
                                             .locks = LockRight | LockBottom, .tabIndex = 22,
                                             .fontName = QStringLiteral("Arial")});
    symbols->setMultiline(true);
    symbols->setText(QStringList{QStringLiteral("⌘"), QStringLiteral("⌥ "), QStringLiteral("⇧"), QStringLiteral("^"),
                                 QStringLiteral("Fn")}
                         .join(QLatin1Char('\n')));
    auto* names = create<platform::Label>({.name = QStringLiteral("Label3"), .rect = {569, 338, 105, 82},
                                           .locks = LockRight | LockBottom, .tabIndex = 23,
                                           .fontName = QStringLiteral("Arial")});
    names->setMultiline(true);
    names->setText(QStringList{QStringLiteral("Command/Cmd"), QStringLiteral("Option/Alt"), QStringLiteral("Shift"),
                               QStringLiteral("Ctrl/Control"), QStringLiteral("Function")}
                       .join(QLatin1Char('\n')));
    for (platform::Label* label : {category, symbols, names})
        label->setTextRole(QPalette::WindowText);
    symbols->setLinePitch(16);
    names->setLinePitch(16);

    auto* icon = create<platform::Canvas>({.name = QStringLiteral("Canvas1"), .rect = {20, 9, 32, 32},
                                           .locks = LockLeft | LockTop, .tabIndex = 24});
    icon->setBackdrop(App32());
    icon->setFocusPolicy(Qt::NoFocus);

    // The three labels never take focus, so Tab moves only among the inputs and buttons.
    for (QWidget* never : {static_cast<QWidget*>(category), static_cast<QWidget*>(symbols),
                           static_cast<QWidget*>(names)})
        never->setFocusPolicy(Qt::NoFocus);
    finishTabOrder();
}

void MainWindow::AddMenuHandlers()
{
    // Each handler returns its command's result, and every one of these commands returns true.
    platform::AddMenuHandler(this, QStringLiteral("HelpPreferences"), [this] { return HelpPreferences_Action(); });
    platform::AddMenuHandler(this, QStringLiteral("HelpHelp"), [this] { return HelpHelp_Action(); });
    platform::AddMenuHandler(this, QStringLiteral("HelpAbout"), [this] { return HelpAbout_Action(); });
    platform::AddMenuHandler(this, QStringLiteral("HelpWebsite"), [this] { return HelpWebsite_Action(); });
    platform::AddMenuHandler(this, QStringLiteral("EditUndo"), [this] { return EditUndo_Action(); });
    platform::AddMenuHandler(this, QStringLiteral("FileQuit"), [this] { return FileQuit_Action(); });
}

// ---- the window's events ------------------------------------------------------

void MainWindow::Event_Open()
{
    // The work is done on the first showing only: the search field turns on live search, and the
    // frame is placed from the stored settings.
    if (!FirstTimeShow)
        return;
    KxSearchField* search = KxSearchField1();
    search->setEnabled(true);
    search->HasMenu = true;
    search->HasCancelButton = true;
    search->LiveSearch = true;
    search->repaint();
    SetWindowPos();
    FirstTimeShow = false;
}

void MainWindow::Event_Activate()
{
    // Each activation resets the title, replacing the placeholder given at creation.
    DoTitle();
}

bool MainWindow::Event_KeyDown(const QString& key, QKeyEvent* event)
{
    Q_UNUSED(key);
    // The letter itself: with Control held the event's text is a control
    // character.
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_W || event->key() == Qt::Key_M))
        hide();
    return false;
}

bool MainWindow::Event_CancelClose(bool appQuitting)
{
    // When the application quits, the close goes ahead. Any other close saves the settings and
    // hides the window, and returning true cancels the close, so the window survives for the whole
    // run.
    if (appQuitting)
        return false;
    SaveSettings();
    hide();
    return true;
}

void MainWindow::Event_Close()
{
    // Settings are saved on a real close as well as on the hiding close above.
    SaveSettings();
}

// ---- frame and title ----------------------------------------------------------

void MainWindow::SetWindowPos()
{
    const QRect area = platform::AvailableScreenArea();
    const QRect frame = Bounds();
    // Sizes are stored in the layout's units (SaveSettings), so a raised
    // desktop font grows a stored size as it grows the layout.
    const double scale = Scale();
    // Worked example: on a 1440 by 900 area with the frame at 680 by 472 and nothing stored, left
    // is 720 - 340 = 380 and top is 450 - 236 = 214.
    auto centred = [](int available, int size) { return WholeNumber(available / 2.0 - size / 2.0); };
    auto stored = [](const SupPrefs::Pref& pref, int fallback) {
        const QString text = SupPrefs::GetPref(pref);
        // An empty stored text takes the fallback.
        return text.isEmpty() ? fallback : NumberHeldBy(text);
    };

    // Each value is checked on its own before the frame is built from them:
    // a stored number may be anything an int holds, and a rectangle moved or
    // sized by one near the limit would overflow its far edge.
    int left = stored(SupPrefs::X, centred(area.width(), frame.width()));
    // Left and top are checked against the area's width and height: a stored left of 2000 on a
    // 1440-wide area is replaced by the centred value.
    if (left < 0 || left > area.width())
        left = centred(area.width(), frame.width());
    int top = stored(SupPrefs::Y, centred(area.height(), frame.height()));
    if (top < 0 || top > area.height())
        top = centred(area.height(), frame.height());
    int width = stored(SupPrefs::W, smallestFrame.width());
    // width * scale is computed in double, so the check cannot overflow. At scale 1.25, a stored
    // width of 1200 gives 1500, which is wider than a 1440-wide area, so it falls back to 500.
    if (width < 0 || width * scale > area.width())
        width = smallestFrame.width();
    int height = stored(SupPrefs::H, smallestFrame.height());
    if (height < 0 || height * scale > area.height())
        height = smallestFrame.height();

    // Width and height are scaled by the same factor that SaveSettings removes with Unscaled.
    setBounds(QRect(left, top, platform::Scaled(width, scale), platform::Scaled(height, scale)));
    // A frame stored on a larger screen, or before the display's scale grew,
    // comes back whole, title bar included.
    KeepFrameWithin(area);
}

void MainWindow::DoTitle()
{
    // The title is fixed, whatever row or filter is shown.
    setWindowTitle(QStringLiteral("Skeldrake"));
}

void MainWindow::SaveSettings()
{
    // Until start-up has restored them, the frame, filter and row are not the
    // user's, and a quit during start-up must leave the file as it was.
    if (!settingsRestored)
        return;
    // Left and top are stored as they are; width and height are divided by the scale first, so
    // SetWindowPos can multiply them back. The list's selected row and the filter's row are stored
    // too.
    const QRect frame = Bounds();
    SupPrefs::PutPref(SupPrefs::X, QString::number(frame.left()));
    SupPrefs::PutPref(SupPrefs::Y, QString::number(frame.top()));
    SupPrefs::PutPref(SupPrefs::W, QString::number(platform::Unscaled(frame.width(), Scale())));
    SupPrefs::PutPref(SupPrefs::H, QString::number(platform::Unscaled(frame.height(), Scale())));
    SupPrefs::PutPref(SupPrefs::Idx, QString::number(Listbox1()->ListIndex()));
    SupPrefs::PutPref(SupPrefs::Filter, QString::number(pmFilter()->ListIndex()));
}

// ---- buttons and menu commands ------------------------------------------------

void MainWindow::btnAbout_Action()
{
    AboutWindow::instance()->ShowModal();
}

void MainWindow::btnHelp_Action()
{
    Globals::DoHelp();
}

void MainWindow::btnAdd_Action()
{
    AddWindow::instance()->ShowModal();
}

void MainWindow::btnPrint_Action()
{
    // An empty list, whether caused by the filter, the search or an empty store, opens no print
    // dialog.
    if (Listbox1()->ListCount() < 1) {
        Globals::ErrorMsg(QStringLiteral("There are no shortcuts to print, you must have some available in the list."));
        return;
    }
    PrintWindow::instance()->ShowModal();
}

void MainWindow::btnPrefs_Action()
{
    PrefsWindow::instance()->ShowModal();
}

bool MainWindow::HelpPreferences_Action()
{
    btnPrefs_Action();
    return true;
}

bool MainWindow::HelpHelp_Action()
{
    btnHelp_Action();
    return true;
}

bool MainWindow::HelpAbout_Action()
{
    btnAbout_Action();
    return true;
}

bool MainWindow::HelpWebsite_Action()
{
    // A failure to open the site is reported from the callback; the command returns true whatever
    // the outcome.
    platform::ShowURL(QLatin1String(Settings::WebsiteHost), [](bool opened) {
        if (!opened)
            Globals::ErrorMsg(QStringLiteral("Unable to open the web site."));
    });
    return true;
}

bool MainWindow::EditUndo_Action()
{
    return true;
}

bool MainWindow::FileQuit_Action()
{
    // Quitting is left to Globals::DoQuit; this handler only claims the command.
    Globals::DoQuit();
    return true;
}
