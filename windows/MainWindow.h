#pragma once

#include "app/MainWindowLink.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/Window.h"
#include "searchfield/KxSearchField.h"

#include <optional>
#include <utility>

class QAction;
class QMenu;

// The application's one document window: the category filter, the search
// field, the shortcut list, the notes pane, the legend and the buttons. It
// lives for the whole run; closing it only hides it.
class MainWindow : public MainWindowLink {
    Q_OBJECT
public:
    // The single instance, created on first use.
    static MainWindow* instance();
    // Ends the single instance (at exit).
    static void release();

    bool FirstTimeShow = true;

    // The list's hidden column, which holds each row's record key.
    static constexpr int KeyColumn = 5;

    // ---- controls
    platform::PushButton* btnAbout() const { return control<platform::PushButton>(QStringLiteral("btnAbout")); }
    platform::PushButton* btnHelp() const { return control<platform::PushButton>(QStringLiteral("btnHelp")); }
    platform::Label* Label1() const { return control<platform::Label>(QStringLiteral("Label1")); }
    platform::PopupMenu* pmFilter() const override { return control<platform::PopupMenu>(QStringLiteral("pmFilter")); }
    KxSearchField* KxSearchField1() const { return control<KxSearchField>(QStringLiteral("KxSearchField1")); }
    platform::Listbox* Listbox1() const { return control<platform::Listbox>(QStringLiteral("Listbox1")); }
    platform::PushButton* btnAdd() const { return control<platform::PushButton>(QStringLiteral("btnAdd")); }
    platform::PushButton* btnPrint() const { return control<platform::PushButton>(QStringLiteral("btnPrint")); }
    platform::PushButton* btnPrefs() const { return control<platform::PushButton>(QStringLiteral("btnPrefs")); }
    platform::TextArea* edNotes() const { return control<platform::TextArea>(QStringLiteral("edNotes")); }
    platform::Label* Label2() const { return control<platform::Label>(QStringLiteral("Label2")); }
    platform::Label* Label3() const { return control<platform::Label>(QStringLiteral("Label3")); }
    platform::Canvas* Canvas1() const { return control<platform::Canvas>(QStringLiteral("Canvas1")); }

    // ---- control events (the list's, the filter's and the search field's
    // are in MainWindowList.cpp)
    void btnAbout_Action();
    void btnHelp_Action();
    void pmFilter_Change();
    void KxSearchField1_Action(const QString& item);
    void KxSearchField1_SearchAborted();
    bool KxSearchField1_SearchMenuOpened();
    bool KxSearchField1_BeginSearch(const QString& text);
    bool Listbox1_CellBackgroundPaint(platform::Graphics& g, int row, int column);
    bool Listbox1_MouseDown(int x, int y);
    void Listbox1_Change();
    bool Listbox1_CellClick(int row, int column, int x, int y);
    bool Listbox1_KeyDown(const QString& key);
    void btnAdd_Action();
    void btnPrint_Action();
    void btnPrefs_Action();

    // ---- menu items of the window's menu bar
    void AddMenuHandlers();

    // ---- the window's own events
    void Event_Open() override;
    void Event_Activate() override;
    bool Event_KeyDown(const QString& key, QKeyEvent* event) override;
    void Event_Close() override;
    bool Event_CancelClose(bool appQuitting) override;

    // ---- menu commands; each returns true
    bool HelpPreferences_Action();
    bool HelpHelp_Action();
    bool HelpAbout_Action();
    bool HelpWebsite_Action();
    bool EditUndo_Action();
    bool FileQuit_Action();

    void SetWindowPos();
    void HandleMenuStatus() {}
    void DoTitle() override;
    void SaveSettings();
    // Refills the list for the current filter and search text, selects the
    // row at `index` (-1: none) and rebuilds the status-bar menu.
    void UpdateList(int index) override;
    // Refills the list unless it already shows the current filter and search
    // text: every change of the search field's text ends here, once.
    void FollowSearchText();
    void DisplayNotes();

private:
    MainWindow();
    // The filter row and the search text of the last refill.
    std::optional<std::pair<int, QString>> listedFor;
    // After a click on a flag's box, whatever the toggle did (acted, found no
    // selection, failed), shows the flag the store holds for the row whose
    // key was `id`. True for the flag columns: the list must not flip the box.
    bool showStoredFlag(int row, int column, qint64 id);
    // Space toggles the "M" box of the list's current row and Shift+Space its
    // "F" box, as a click on the box would. True when the key did that.
    bool toggleFlagFromKey(const QString& key);
    void Layout();
    void CreateControls();
};
