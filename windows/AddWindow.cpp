/*
 * Builds and runs the add-shortcut sheet. The constructor names the window and creates its
 * controls at fixed positions, and Event_Open sets the picture and title each time it opens. Save
 * checks the two required fields, inserts one Jottle row with the category Personal and commits,
 * then refills the main window's list and selects the new row before closing. Cancel only closes.
 */
#include "windows/AddWindow.h"

#include "app/Globals.h"
#include "app/Pictures.h"
#include "platform/storage/Database.h"
#include "windows/MainWindow.h"

AddWindow* AddWindow::instance()
{
    return Instance<AddWindow>();
}

// A sheet of 482 by 284 that Escape closes; its placeholder title is replaced in Event_Open.
AddWindow::AddWindow()
    : platform::Window(
          platform::DialogSettings(QStringLiteral("Untitled"), {482, 284}, platform::FrameKind::Sheet, false).closingOnEscape())
{
    Layout();
    CreateControls();
}

void AddWindow::Layout()
{
    setObjectName(QStringLiteral("AddWindow"));
}

void AddWindow::CreateControls()
{
    using platform::LockLeft;
    using platform::LockTop;
    // Tab indices give the focus order that finishTabOrder applies after the last control is
    // created.
    auto* save = create<platform::PushButton>({.name = QStringLiteral("btnSave"), .rect = {290, 244, 80, 20}, .locks = 0,
                                               .tabIndex = 0, .text = QStringLiteral("Save")});
    save->Action = [this] { btnSave_Action(); };
    auto* message = create<platform::Label>({.name = QStringLiteral("stMsg"), .rect = {14, 14, 287, 20}, .locks = 0,
                                             .tabIndex = 2, .text = QStringLiteral("Create your own personal shortcut:"),
                                             .bold = true});
    message->setFocusPolicy(Qt::NoFocus);
    auto* close = create<platform::PushButton>({.name = QStringLiteral("btnClose"), .rect = {382, 244, 80, 20},
                                                .locks = 0, .tabIndex = 5, .text = QStringLiteral("Cancel")});
    close->Action = [this] { btnClose_Action(); };
    create<platform::Label>({.name = QStringLiteral("Label1"), .rect = {14, 46, 77, 20}, .locks = LockLeft | LockTop,
                             .tabIndex = 6, .text = QStringLiteral("Description")});
    create<platform::TextField>({.name = QStringLiteral("edDescription"), .rect = {96, 45, 306, 22},
                                 .locks = LockLeft | LockTop, .tabIndex = 7});
    create<platform::TextField>({.name = QStringLiteral("edShortcut"), .rect = {96, 78, 306, 22},
                                 .locks = LockLeft | LockTop, .tabIndex = 8});
    create<platform::Label>({.name = QStringLiteral("Label2"), .rect = {14, 78, 77, 20}, .locks = LockLeft | LockTop,
                             .tabIndex = 9, .text = QStringLiteral("Shortcut")});
    create<platform::Label>({.name = QStringLiteral("Label3"), .rect = {14, 110, 77, 20}, .locks = LockLeft | LockTop,
                             .tabIndex = 10, .text = QStringLiteral("Notes")});
    create<platform::TextArea>({.name = QStringLiteral("edNotes"), .rect = {96, 109, 366, 100},
                                .locks = LockLeft | LockTop, .tabIndex = 11});
    create<platform::CheckBox>({.name = QStringLiteral("cbMenuBar"), .rect = {20, 221, 198, 20},
                                .locks = LockLeft | LockTop, .tabIndex = 12, .text = QStringLiteral("Add to menubar menu")});
    create<platform::CheckBox>({.name = QStringLiteral("cbFavourite"), .rect = {20, 244, 198, 20},
                                .locks = LockLeft | LockTop, .tabIndex = 13, .text = QStringLiteral("Add to favourites")});
    create<platform::Canvas>({.name = QStringLiteral("Canvas1"), .rect = {414, 14, 48, 48}, .locks = LockLeft | LockTop,
                              .tabIndex = 14});
    // The three field labels are looked up by the names just given to them and set flush left,
    // centred vertically beside their fields.
    for (const char* label : {"Label1", "Label2", "Label3"})
        control<platform::Label>(QLatin1String(label))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Screen readers name each field after its label.
    Label1()->setBuddy(edDescription());
    Label2()->setBuddy(edShortcut());
    Label3()->setBuddy(edNotes());
    finishTabOrder();
}

void AddWindow::Event_Open()
{
    Canvas1()->setBackdrop(user_add_48());
    setWindowTitle(QStringLiteral("Skeldrake"));
}

void AddWindow::btnSave_Action()
{
    // isEmpty checks only length, so a field holding nothing but spaces passes this check.
    const QString description = edDescription()->Text();
    const QString shortcut = edShortcut()->Text();
    if (description.isEmpty() || shortcut.isEmpty()) {
        Globals::ErrorMsg(QStringLiteral("Please fill in the 'Description' and 'Shortcut' fields (Notes is optional)."));
        return;
    }
    // With no open store the dialog stays open and nothing is reported.
    if (!Globals::DB)
        return;
    platform::DatabaseRecord record;
    record.Column(QStringLiteral("Description"), description);
    record.Column(QStringLiteral("Shortcut"), shortcut);
    // Every shortcut added here is Personal, the one category whose rows the main list's context
    // menu lets the user delete.
    record.Column(QStringLiteral("Category"), QStringLiteral("Personal"));
    record.BooleanColumn(QStringLiteral("MenuBar"), cbMenuBar()->Value());
    record.BooleanColumn(QStringLiteral("Favourite"), cbFavourite()->Value());
    record.Column(QStringLiteral("Notes"), edNotes()->Text());
    Globals::DB->InsertRecord(QStringLiteral("Jottle"), record);
    // Read right after the insert and before the commit, so it is the new row's id; the loop below
    // matches it against the list's hidden key column.
    const qint64 id = Globals::DB->LastRowID();
    // Not stored until committed: on failure the dialog keeps what was typed.
    if (Globals::DB->Error() || !Globals::DB->Commit()) {
        Globals::DisplayDatabaseError(true);
        return;
    }

    // The new shortcut is selected when the main list's filter and search
    // show it; the row id is not a list position, so it is looked for.
    MainWindow* main = MainWindow::instance();
    // -1 selects no row, so the only selection is the one the loop sets; when the filter or search
    // hides the new row, none is selected.
    main->UpdateList(-1);
    platform::Listbox* list = main->Listbox1();
    for (int row = 0; row < list->ListCount(); ++row) {
        if (list->Cell(row, MainWindow::KeyColumn).toLongLong() == id) {
            list->setSelected(row, true);
            list->scrollTo(list->Model()->index(row, 0));
            break;
        }
    }
    // Reached after a successful commit, whether or not the new row was found in the list.
    close();
}

void AddWindow::btnClose_Action()
{
    // Nothing typed is stored; Escape closes through the window settings instead.
    close();
}
