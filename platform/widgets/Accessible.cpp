/*
 * Gives assistive technologies a table view of the Listbox and a combo-box view of the PopupMenu,
 * through a factory that InstallAccessibleControls registers with QAccessible once.
 * ListboxAccessible numbers its children row by row, the heading row first when the header shows.
 * It makes a ListboxCell for each number the first time that number is asked for, registers it and
 * keeps its id until places in the table come or go. Each cell holds only its list, row and shown
 * column, and reads all else from the list's model on every question, mapping shown columns to the
 * list's own through ListColumn. AnnounceCheckChanged maps the other way, through ShownColumn, to
 * find the cell whose box changed.
 */
#include "platform/widgets/Accessible.h"

#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"

#include <QAbstractItemView>
#include <QAccessibleEvent>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>

namespace platform {

namespace {

// One cell of the list, or of its heading row (row -1), by the model's shown
// columns. It holds no data of its own: the cell at its place is read anew on
// every question, as the list refills and sorts under it.
class ListboxCell : public QAccessibleInterface,
                    public QAccessibleTableCellInterface,
                    public QAccessibleActionInterface {
public:
    ListboxCell(Listbox* list, int row, int column) : list(list), row(row), column(column) {}

    // A cell is valid while its list lives (the QPointer clears when the list is destroyed) and
    // its place still lies inside the model, so a refill that shrinks the list leaves old cells
    // invalid rather than pointing at nothing.
    bool isValid() const override
    {
        return list && column < list->Model()->columnCount() && row < list->Model()->rowCount() && row >= -1;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list ? list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return list ? QAccessible::queryAccessibleInterface(list) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        // Only the name is given; every other kind of text is empty, as is any text of a cell
        // whose place has gone.
        if (t != QAccessible::Name || !isValid())
            return {};
        // A box says what its column is about; whether it is ticked is its
        // state.
        if (row < 0 || isCheckBox())
            return list->Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        return list->Model()->index(row, column).data(Qt::DisplayRole).toString();
    }

    // Screen coordinates: a heading cell is its header section mapped from the header's viewport,
    // a row cell the view's rectangle for its index mapped from the list's viewport.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (row < 0) {
            QHeaderView* header = list->header();
            const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
            return {header->viewport()->mapToGlobal(section.topLeft()), section.size()};
        }
        const QRect cell = list->visualRect(list->Model()->index(row, column));
        return {list->viewport()->mapToGlobal(cell.topLeft()), cell.size()};
    }

    QAccessible::Role role() const override
    {
        if (row < 0)
            return QAccessible::ColumnHeader;
        return isCheckBox() ? QAccessible::CheckBox : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (row < 0)
            return s;
        // A cell scrolled out of the viewport is marked invisible, not invalid, as its place still
        // exists.
        const QRect shown(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
        s.invisible = !shown.intersects(rect());
        s.selectable = true;
        s.focusable = true;
        s.extSelectable = list->selectionMode() == QAbstractItemView::ExtendedSelection;
        s.multiSelectable = list->selectionMode() == QAbstractItemView::MultiSelection;
        // Selection is by whole rows, so every cell of a selected row reports itself selected.
        s.selected = list->Selected(row);
        // Only the current cell is focused, and only while the list itself has keyboard focus.
        s.focused = list->hasFocus() && list->currentIndex() == list->Model()->index(row, column);
        if (isCheckBox()) {
            s.checkable = true;
            // CellCheck takes the list's own column, as the cell's column counts shown columns
            // only.
            s.checked = list->CellCheck(row, listColumn());
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return isValid() && row >= 0 && list->Selected(row); }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QAccessibleInterface* table = parent();
        // With the heading row shown, a column's heading is the table child whose number is that
        // column: for column 2, (-1 + 1) × columns + 2 = 2.
        QAccessibleInterface* heading = table && !list->header()->isHidden() ? table->child(column) : nullptr;
        return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column; }
    int rowIndex() const override { return row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // A box is ticked as a click on it ticks it: through the list's handler.
    QStringList actionNames() const override
    {
        return isValid() && isCheckBox() ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // Validity is checked again here, so an action asked of a cell whose row has gone does
        // nothing.
        if (name == toggleAction() && isValid() && isCheckBox())
            list->ClickCell(row, listColumn());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Row() const { return row; }
    int Column() const { return column; }

private:
    // The model maps a shown column to the list's own numbering, which CellCheck, ClickCell and
    // isCheckCell take.
    int listColumn() const { return list->Model()->ListColumn(column); }
    bool isCheckBox() const { return row >= 0 && list->Model()->isCheckCell(row, listColumn()); }

    QPointer<Listbox> list;
    int row;
    int column;
};

// The list as a table. Its children are numbered as the view numbers them in
// the events it raises: row after row, the heading row first, every shown
// column.
class ListboxAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListboxAccessible(Listbox* list) : QAccessibleWidget(list, QAccessible::Table) {}
    // The cells it registered are deleted with it.
    ~ListboxAccessible() override { forgetCells(); }

    Listbox* list() const { return static_cast<Listbox*>(widget()); }
    ListboxModel* model() const { return list()->Model(); }
    int headingRows() const { return list()->header()->isHidden() ? 0 : 1; }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // With the header shown, 3 rows of 4 columns make (3 + 1) × 4 = 16 children; with it hidden,
    // 12.
    int childCount() const override { return (model()->rowCount() + headingRows()) * model()->columnCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A kept id is used only while the registry still holds its interface; otherwise a new
        // cell is made for the same number.
        if (const auto known = cells.constFind(index); known != cells.constEnd()) {
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*known))
                return cell;
        }
        const int columns = model()->columnCount();
        // Child 5 with 4 columns and the header shown is row 5 / 4 - 1 = 0, column 5 % 4 = 1.
        auto* cell = new ListboxCell(list(), index / columns - headingRows(), index % columns);
        // The registered id is what forgetCells later deletes.
        cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* cell = dynamic_cast<const ListboxCell*>(child);
        // A cell of another list, or any other interface, is not a child here.
        if (!cell || cell->parent() != this)
            return -1;
        // The inverse of child(): row 0, column 1 with 4 columns and the header shown gives (0 +
        // 1) × 4 + 1 = 5.
        return (cell->Row() + headingRows()) * model()->columnCount() + cell->Column();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Rows are tried first; the heading is looked at only when the point falls on no row and
        // the header shows.
        const QPoint inRows = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(inRows);
        if (index.isValid())
            return cellAt(index.row(), index.column());
        QHeaderView* header = list()->header();
        const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
        if (headingRows() && header->viewport()->rect().contains(inHeader)) {
            const int section = header->logicalIndexAt(inHeader);
            // A heading cell's child number equals its column, as the heading row comes first.
            return section >= 0 ? child(section) : nullptr;
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
    }

    // ---- the table
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        // The table's rows leave out the heading row, so it is added back before the child number
        // is formed.
        return child((row + headingRows()) * columnCount() + column);
    }
    int columnCount() const override { return model()->columnCount(); }
    int rowCount() const override { return model()->rowCount(); }
    QString columnDescription(int column) const override
    {
        return model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString rowDescription(int) const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (const QModelIndex& index : list()->selectionModel()->selectedRows())
            rows << index.row();
        // Returned in ascending row order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    int selectedRowCount() const override { return list()->SelCount(); }
    // Whole rows are selected, so 2 selected rows of 4 shown columns are 8 selected cells.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> selected;
        for (int row : selectedRows()) {
            for (int column = 0; column < columnCount(); ++column)
                selected << cellAt(row, column);
        }
        return selected;
    }
    // Rows are selected, never columns alone.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return list()->Selected(row); }
    bool selectRow(int row) override
    {
        // A row outside the list returns false and leaves the selection as it was.
        if (row < 0 || row >= rowCount())
            return false;
        list()->setSelected(row, true);
        return true;
    }
    bool unselectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        list()->setSelected(row, false);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Cells stand for places, not rows: only where places come or go are
        // the known ones let go.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            forgetCells();
    }

private:
    void forgetCells()
    {
        // The map is emptied before the interfaces are deleted, so child() finds no id that is
        // being deleted and makes fresh cells afterwards.
        const QHash<int, QAccessible::Id> known = std::exchange(cells, {});
        for (QAccessible::Id id : known)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Child number to registered interface id; mutable because child(), a const query, fills it.
    mutable QHash<int, QAccessible::Id> cells;
};

// A pop-up menu: named after its label (the toolkit names it by its chosen
// row on this desktop), its chosen row its value, its rows below it.
class PopupMenuAccessible : public QAccessibleWidget {
public:
    explicit PopupMenuAccessible(PopupMenu* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}

    PopupMenu* menu() const { return static_cast<PopupMenu*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // The value is the chosen row's text; the name and other texts come from the widget as
        // usual.
        if (t == QAccessible::Value)
            return menu()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded exactly while the view holding the rows is on screen.
        s.expanded = menu()->view()->isVisible();
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // The only child is the view holding the menu's rows.
        return index == 0 ? QAccessible::queryAccessibleInterface(menu()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == menu()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // Showing the menu comes first, before the widget's own actions.
    QStringList actionNames() const override { return QStringList{showMenuAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction())
            menu()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Both the class name and a qobject_cast must match; null lets the toolkit try its other
    // factories.
    if (className == QLatin1String("platform::Listbox")) {
        if (auto* list = qobject_cast<Listbox*>(object))
            return new ListboxAccessible(list);
    }
    if (className == QLatin1String("platform::PopupMenu")) {
        if (auto* menu = qobject_cast<PopupMenu*>(object))
            return new PopupMenuAccessible(menu);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleControls()
{
    // A function-local static runs its initialiser once, so later calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void AnnounceCheckChanged(Listbox* list, int row, int column)
{
    // Nothing is built or sent while no assistive technology listens.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    // The list's column becomes a shown column; when cellAt finds no cell there, nothing is
    // announced.
    QAccessibleInterface* cell = cells ? cells->cellAt(row, list->Model()->ShownColumn(column)) : nullptr;
    if (!cell)
        return;
    QAccessible::State changed;
    // Only the checked flag is set: the event names which state changed, and the cell's state()
    // gives its new value.
    changed.checked = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace platform
