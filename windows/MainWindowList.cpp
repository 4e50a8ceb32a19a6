// The main window's list, filter, search and notes pane.
#include "app/App.h"
#include "app/Categories.h"
#include "app/Globals.h"
#include "platform/storage/Database.h"
#include "platform/widgets/ContextualMenu.h"
#include "platform/widgets/Graphics.h"
#include "windows/MainWindow.h"

namespace {

// The row's key, as the list keeps it in its hidden column.
qint64 rowID(platform::Listbox* list, int row)
{
    return list->Cell(row, MainWindow::KeyColumn).toLongLong();
}

std::unique_ptr<platform::RecordSet> selectRow(qint64 id)
{
    return Globals::DB->SQLSelect(QStringLiteral("SELECT * FROM Jottle WHERE ID = ?"), {id});
}

// Rebuilds the status-bar menu; a store it cannot read is reported.
void rebuildStatusMenu()
{
    if (auto* app = App::instance(); app && !app->CreateMenu())
        Globals::DisplayDatabaseError(true);
}

// The stored flag behind a check-box column: "M" is 3, "F" is 4.
QString flagField(int column)
{
    return column == 3 ? QStringLiteral("MenuBar") : QStringLiteral("Favourite");
}

// A toggle that did not reach the store: reported and rolled back. The box
// then shows the stored flag (MainWindow::showStoredFlag), so the list must
// not flip it.
bool toggleFailed()
{
    Globals::DisplayDatabaseError(true);
    return true;
}

// The list row that holds `id`, looked for at `likely` first; -1 when the
// list no longer holds it.
int listRowOf(platform::Listbox* list, qint64 id, int likely)
{
    if (likely >= 0 && likely < list->ListCount() && rowID(list, likely) == id)
        return likely;
    for (int row = 0; row < list->ListCount(); ++row) {
        if (rowID(list, row) == id)
            return row;
    }
    return -1;
}

}  // namespace

void MainWindow::UpdateList(int index)
{
    platform::Listbox* list = Listbox1();
    list->DeleteAllRows();
    edNotes()->setText(QString());

    QStringList conditions;
    QVariantList values;
    const int filter = pmFilter()->ListIndex();
    if (filter == 1) {
        conditions << platform::FlagIsSet(QStringLiteral("Favourite"));
    } else if (filter >= FirstCategoryRow) {
        conditions << QStringLiteral("Category = ?");
        values << pmFilter()->Text();
    }
    const QString search = KxSearchField1()->Text();
    listedFor = std::pair(filter, search);
    if (!search.isEmpty()) {
        // Bound, so a quote is an ordinary character; "%" and "_" stay
        // wildcards, and letters match in any case and normalisation form.
        conditions << platform::MatchesPattern(QStringLiteral("Description"));
        values << QStringLiteral("%") + search + QStringLiteral("%");
    }
    QString sql = QStringLiteral("SELECT * FROM Jottle");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));

    if (!Globals::DB)
        return;
    auto rs = Globals::DB->SQLSelect(sql, values);
    if (!rs) {
        // An empty list would read as "no matches": say why instead.
        Globals::DisplayDatabaseError(true);
        return;
    }

    const int description = rs->ColumnIndex(QStringLiteral("Description"));
    const int shortcut = rs->ColumnIndex(QStringLiteral("Shortcut"));
    const int category = rs->ColumnIndex(QStringLiteral("Category"));
    const int menuBar = rs->ColumnIndex(QStringLiteral("MenuBar"));
    const int favourite = rs->ColumnIndex(QStringLiteral("Favourite"));
    const int id = rs->ColumnIndex(QStringLiteral("ID"));
    if (description >= 0 && shortcut >= 0 && category >= 0 && menuBar >= 0 && favourite >= 0 && id >= 0) {
        // Rows of one category come together: they share one category text.
        QString categoryText;
        QByteArray categoryBytes;
        for (; !rs->AtEnd(); rs->MoveNext()) {
            list->AddRow(rs->ColumnText(description));
            const int last = list->LastIndex();
            list->setCell(last, 1, rs->ColumnText(shortcut));
            if (categoryText.isNull() || !rs->ColumnTextEquals(category, categoryBytes)) {
                categoryText = rs->ColumnText(category);
                categoryBytes = categoryText.toUtf8();
            }
            list->setCell(last, 2, categoryText);
            list->setCheckCell(last, 3, true);
            list->setCellCheck(last, 3, rs->ColumnBoolean(menuBar));
            list->setCheckCell(last, 4, true);
            list->setCellCheck(last, 4, rs->ColumnBoolean(favourite));
            list->setCell(last, MainWindow::KeyColumn, rs->ColumnInteger(id));
        }
    }
    if (Globals::DB->Error()) {
        // The read broke off: part of the rows would pass for all of them.
        rs->Close();
        list->DeleteAllRows();
        Globals::DisplayDatabaseError(true);
        return;
    }

    list->SortedColumn = 2;
    list->Sort();

    if (list->ListCount() > 0) {
        list->setScrollPosition(0);
        if (index != -1) {
            if (index < 0 || index > list->ListCount() - 1)
                index = 0;
            list->clearSelection();
            list->setSelected(index, true);
            list->setScrollPosition(index);
        }
    }

    rs->Close();
    rebuildStatusMenu();
}

void MainWindow::DisplayNotes()
{
    edNotes()->setText(QString());
    const int first = Listbox1()->ListIndex();
    if (first < 0 || !Globals::DB)
        return;
    auto rs = selectRow(rowID(Listbox1(), first));
    if (Globals::DB->Error()) {
        Globals::DisplayDatabaseError(true);
        return;
    }
    if (!rs || rs->AtEnd())
        return;
    QString text = rs->Field(QStringLiteral("Description")).StringValue() + QStringLiteral(" : ")
        + rs->Field(QStringLiteral("Shortcut")).StringValue();
    const QString notes = rs->Field(QStringLiteral("Notes")).StringValue();
    if (!notes.isEmpty())
        text += QStringLiteral("\n\n") + notes;
    edNotes()->setText(text);
    rs->Close();
}

void MainWindow::pmFilter_Change()
{
    KxSearchField1()->setText(QString());
    FollowSearchText();
}

void MainWindow::FollowSearchText()
{
    if (listedFor != std::pair(pmFilter()->ListIndex(), KxSearchField1()->Text()))
        UpdateList(Listbox1()->ListIndex());
}

bool MainWindow::KxSearchField1_BeginSearch(const QString& text)
{
    Q_UNUSED(text);
    UpdateList(Listbox1()->ListIndex());
    return false;
}

void MainWindow::KxSearchField1_SearchAborted()
{
    KxSearchField1()->setText(QString());
    FollowSearchText();
}

bool MainWindow::KxSearchField1_SearchMenuOpened()
{
    return false;
}

void MainWindow::KxSearchField1_Action(const QString& item)
{
    const QStringList words = item.split(QLatin1Char(' '));
    KxSearchField1()->setPlaceHolder(words.size() >= 3 ? words[2] : QString());
}

bool MainWindow::Listbox1_CellBackgroundPaint(platform::Graphics& g, int row, int column)
{
    Q_UNUSED(column);
    g.ForeColor = Globals::GetThemeColor(row % 2 == 0 ? 56 : 57);
    g.FillRect(0, 0, g.Width(), g.Height());
    return false;
}

bool MainWindow::Listbox1_MouseDown(int x, int y)
{
    platform::Listbox* list = Listbox1();
    if (!list->IsContextualClick() || !Globals::DB)
        return false;
    // The menu acts on the row under the pointer, which need not be the first
    // of several selected rows: a delete cannot be undone.
    const int clicked = list->RowFromXY(x, y);
    if (clicked < 0)
        return false;
    const qint64 id = rowID(list, clicked);
    auto rs = selectRow(id);
    if (!rs || Globals::DB->Error() || rs->AtEnd())
        return false;
    const bool personal = rs->Field(QStringLiteral("Category")).StringValue().toLower() == QLatin1String("personal");
    rs->Close();

    platform::ContextualMenu menu;
    menu.menu()->setObjectName(QStringLiteral("ListContextMenu"));
    QAction* remove = menu.AddRow(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("Delete"));
    remove->setEnabled(personal);
    bool deleting = false;
    menu.Action = [&deleting](const QString& item) { deleting = item == QLatin1String("Delete"); };
    // Where the click was, or at the row the keyboard asked about.
    menu.Open(list->viewport()->mapToGlobal(QPoint(x, y)));
    if (!deleting)
        return false;

    const int row = listRowOf(list, id, clicked);
    if (row < 0)
        return false;
    Globals::DB->SQLExecute(QStringLiteral("DELETE FROM Jottle WHERE ID = ?"), {id});
    if (Globals::DB->Error()) {
        Globals::DisplayDatabaseError(true);
        return false;
    }
    if (const qint64 sharing = Globals::DB->RowsChanged(); sharing > 1) {
        // A store repaired without its key can hold rows that share one. The
        // list knows a row only by its key, so the row clicked cannot be told
        // from the others: none is deleted.
        if (!Globals::DB->Rollback()) {
            Globals::DisplayDatabaseError(true);
            return false;
        }
        Globals::ErrorBox(QStringLiteral("This shortcut was not deleted: %1 rows of the store share its ID (%2), "
                                         "and the list cannot tell which of them it is.")
                              .arg(sharing)
                              .arg(id));
        return false;
    }
    if (!Globals::DB->Commit()) {
        Globals::DisplayDatabaseError(true);
        return false;
    }
    list->RemoveRow(row);
    rebuildStatusMenu();
    return false;
}

void MainWindow::Listbox1_Change()
{
    DisplayNotes();
}

bool MainWindow::Listbox1_CellClick(int row, int column, int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (Listbox1()->ListIndex() < 0 || (column != 3 && column != 4) || !Globals::DB)
        return false;
    const qint64 id = rowID(Listbox1(), row);
    auto rs = selectRow(id);
    if (Globals::DB->Error() || !rs)
        return toggleFailed();
    if (rs->AtEnd())
        return false;  // the row is gone from the table: nothing to change
    if (!rs->Edit())
        return toggleFailed();
    const QString field = flagField(column);
    rs->Field(field).setBooleanValue(!rs->Field(field).BooleanValue());
    if (!rs->Update())
        return toggleFailed();
    rs->Close();
    if (!Globals::DB->Commit())
        return toggleFailed();
    if (column == 3)
        rebuildStatusMenu();
    return false;
}

bool MainWindow::showStoredFlag(int row, int column, qint64 id)
{
    if (column != 3 && column != 4)
        return false;
    platform::Listbox* list = Listbox1();
    // A refill while the toggle waited on a message has already shown the
    // store; a failed read leaves the box as it was, for the toggle failed too.
    if (row >= list->ListCount() || rowID(list, row) != id || !Globals::DB)
        return true;
    auto rs = selectRow(id);
    if (!rs || Globals::DB->Error() || rs->AtEnd())
        return true;
    list->setCellCheck(row, column, rs->Field(flagField(column)).BooleanValue());
    rs->Close();
    return true;
}

bool MainWindow::toggleFlagFromKey(const QString& key)
{
    platform::Listbox* list = Listbox1();
    const Qt::KeyboardModifiers mods = list->KeyModifiers() & ~Qt::KeypadModifier;
    if (key != QLatin1String(" ") || (mods != Qt::NoModifier && mods != Qt::ShiftModifier) || list->TypingAhead())
        return false;
    // A refill selects a row without giving it the focus frame.
    const int row = list->CurrentRow() >= 0 ? list->CurrentRow() : list->ListIndex();
    return list->ClickCell(row, mods == Qt::ShiftModifier ? 4 : 3);
}

bool MainWindow::Listbox1_KeyDown(const QString& key)
{
    if ((Listbox1()->KeyModifiers() & Qt::ControlModifier) && key.toUpper() == QLatin1String("A"))
        Listbox1()->SelectAll();
    return false;
}
