#include "platform/widgets/Listbox.h"

#include "platform/widgets/Accessible.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/TextScale.h"

#include <QApplication>
#include <QCollator>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <QHash>

namespace platform {

// ---- ListboxModel -----------------------------------------------------------

ListboxModel::ListboxModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns(columns)
{
    for (int c = 0; c < columns; ++c)
        shownColumns.push_back(c);
}

void ListboxModel::setShown(const std::vector<bool>& shown)
{
    std::vector<int> now;
    for (int c = 0; c < columns; ++c) {
        if (c >= static_cast<int>(shown.size()) || shown[static_cast<size_t>(c)])
            now.push_back(c);
    }
    if (now == shownColumns)
        return;
    if (!batching)
        beginResetModel();
    shownColumns = now;
    if (!batching)
        endResetModel();
}

int ListboxModel::ShownColumn(int column) const
{
    const auto it = std::find(shownColumns.cbegin(), shownColumns.cend(), column);
    return it == shownColumns.cend() ? -1 : static_cast<int>(it - shownColumns.cbegin());
}

int ListboxModel::ListColumn(int shownColumn) const
{
    return shownColumn >= 0 && shownColumn < static_cast<int>(shownColumns.size())
               ? shownColumns[static_cast<size_t>(shownColumn)]
               : -1;
}

QModelIndex ListboxModel::shownIndex(int row, int column) const
{
    return index(row, ShownColumn(column));
}

int ListboxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count;
}

int ListboxModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shownColumns.size());
}

QVariant ListboxModel::data(const QModelIndex& index, int role) const
{
    const int column = index.isValid() ? ListColumn(index.column()) : -1;
    if (!valid(index.row(), column))
        return {};
    const size_t row = static_cast<size_t>(index.row());
    const unsigned bit = 1u << column;
    if (role == Qt::CheckStateRole) {
        if (checkCells[row] & bit)
            return (checks[row] & bit) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole && !(checkCells[row] & bit))
        return cell(index.row(), column);
    return {};
}

QVariant ListboxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const int column = ListColumn(section);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && column >= 0 && column < headings.size())
        return headings[column];
    return {};
}

Qt::ItemFlags ListboxModel::flags(const QModelIndex& index) const
{
    // Check boxes are flipped by the list itself, after its CellClick
    // handler has had its say; the delegate must not flip them too.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ListboxModel::setHeadings(const QStringList& h)
{
    headings = h;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void ListboxModel::Clear()
{
    if (!batching) {
        beginResetModel();
        batching = true;
    }
    // Freeing a large list's texts takes longer than filling it again: let
    // them go once the refill has been shown.
    if (cells.size() > 10000) {
        if (retired.empty())
            QTimer::singleShot(0, this, [this] { retired.clear(); });
        retired.push_back(std::move(cells));
    }
    cells = {};
    checkCells.clear();
    checks.clear();
    numberCells.clear();
    numbers.clear();
    sequence.clear();
    added = 0;
    // A refill is usually about as long as the list it replaces.
    cells.reserve(static_cast<size_t>(count) * columns);
    checkCells.reserve(static_cast<size_t>(count));
    checks.reserve(static_cast<size_t>(count));
    numberCells.reserve(static_cast<size_t>(count));
    numbers.reserve(static_cast<size_t>(count));
    sequence.reserve(static_cast<size_t>(count));
    count = 0;
}

int ListboxModel::AddRow(const QString& first)
{
    const int at = count;
    if (!batching)
        beginInsertRows({}, at, at);
    cells.resize(cells.size() + static_cast<size_t>(columns));
    cells[static_cast<size_t>(at) * columns] = first;
    checkCells.push_back(0);
    checks.push_back(0);
    numberCells.push_back(0);
    numbers.push_back(0);
    sequence.push_back(added++);
    ++count;
    if (!batching)
        endInsertRows();
    return at;
}

void ListboxModel::Flush()
{
    if (batching) {
        batching = false;
        endResetModel();
    }
}

void ListboxModel::RemoveRow(int row)
{
    Flush();
    if (row < 0 || row >= count)
        return;
    beginRemoveRows({}, row, row);
    const auto first = cells.begin() + static_cast<ptrdiff_t>(row) * columns;
    cells.erase(first, first + columns);
    checkCells.erase(checkCells.begin() + row);
    checks.erase(checks.begin() + row);
    numberCells.erase(numberCells.begin() + row);
    numbers.erase(numbers.begin() + row);
    sequence.erase(sequence.begin() + row);
    --count;
    endRemoveRows();
}

void ListboxModel::SortBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns || count == 0)
        return;
    const size_t n = static_cast<size_t>(count);

    // The rows in the order they were added, so that ties keep it whatever
    // the list's order is now.
    std::vector<int> byAddition;
    byAddition.reserve(n);
    {
        std::vector<int> slot(static_cast<size_t>(added), -1);
        for (int r = 0; r < count; ++r)
            slot[static_cast<size_t>(sequence[static_cast<size_t>(r)])] = r;
        for (int r : slot) {
            if (r >= 0)
                byAddition.push_back(r);
        }
    }

    // Each row's group: its distinct text (or its box's mark), the groups
    // ranked once; then the rows are placed by rank in one stable counting
    // pass. Lists hold few distinct categories and many rows.
    std::vector<int> group(n);
    std::vector<int> rankOfGroup;
    const unsigned bit = 1u << column;
    bool checkColumn = true;
    for (int r = 0; r < count && checkColumn; ++r)
        checkColumn = checkCells[static_cast<size_t>(r)] & bit;
    if (checkColumn) {
        // A ticked box first: a click on its heading brings the flagged rows up.
        for (int r = 0; r < count; ++r)
            group[static_cast<size_t>(r)] = (checks[static_cast<size_t>(r)] & bit) ? 0 : 1;
        rankOfGroup = {0, 1};
    } else {
        QHash<QString, int> groupOf;
        QStringList distinct;
        const QString* last = nullptr;
        int lastGroup = 0;
        for (int r : byAddition) {
            const QString& text = at(r, column);
            // Neighbours usually share the text, and often its very data.
            if (!last || text != *last) {
                auto it = groupOf.find(text);
                if (it == groupOf.end()) {
                    it = groupOf.insert(text, static_cast<int>(distinct.size()));
                    distinct << text;
                }
                lastGroup = *it;
                last = &text;
            }
            group[static_cast<size_t>(r)] = lastGroup;
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        // Sort keys: a column of many distinct texts compares fast. Folded
        // first, as the collator's own compare does in the C locale, where
        // the keys would tell capitals apart.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(static_cast<size_t>(distinct.size()));
        for (const QString& text : std::as_const(distinct))
            keys.push_back(collator.sortKey(text.toCaseFolded()));
        std::vector<int> ordered(static_cast<size_t>(distinct.size()));
        std::iota(ordered.begin(), ordered.end(), 0);
        std::stable_sort(ordered.begin(), ordered.end(), [&](int a, int b) {
            return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
        });
        rankOfGroup.resize(ordered.size());
        for (size_t i = 0; i < ordered.size(); ++i)
            rankOfGroup[static_cast<size_t>(ordered[i])] = static_cast<int>(i);
    }
    if (order == Qt::DescendingOrder) {
        const int top = static_cast<int>(rankOfGroup.size()) - 1;
        for (int& rank : rankOfGroup)
            rank = top - rank;
    }

    std::vector<int> start(rankOfGroup.size() + 1, 0);
    for (int r = 0; r < count; ++r)
        ++start[static_cast<size_t>(rankOfGroup[static_cast<size_t>(group[static_cast<size_t>(r)])]) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<int> newRow(n);
    for (int r : byAddition)
        newRow[static_cast<size_t>(r)] =
            start[static_cast<size_t>(rankOfGroup[static_cast<size_t>(group[static_cast<size_t>(r)])])]++;

    const bool wasBatching = batching;
    if (!wasBatching)
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<QString> sortedCells(cells.size());
    std::vector<quint16> sortedCheckCells(n);
    std::vector<quint16> sortedChecks(n);
    std::vector<quint16> sortedNumberCells(n);
    std::vector<qint64> sortedNumbers(n);
    std::vector<int> sortedSequence(n);
    for (int r = 0; r < count; ++r) {
        const size_t from = static_cast<size_t>(r);
        const size_t to = static_cast<size_t>(newRow[from]);
        for (int c = 0; c < columns; ++c)
            sortedCells[to * columns + c] = std::move(at(r, c));
        sortedCheckCells[to] = checkCells[from];
        sortedChecks[to] = checks[from];
        sortedNumberCells[to] = numberCells[from];
        sortedNumbers[to] = numbers[from];
        sortedSequence[to] = sequence[from];
    }
    cells.swap(sortedCells);
    checkCells.swap(sortedCheckCells);
    checks.swap(sortedChecks);
    numberCells.swap(sortedNumberCells);
    numbers.swap(sortedNumbers);
    sequence.swap(sortedSequence);
    if (!wasBatching) {
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after << this->index(newRow[static_cast<size_t>(index.row())], index.column());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

QString ListboxModel::cell(int row, int column) const
{
    if (!valid(row, column))
        return {};
    if (numberCells[static_cast<size_t>(row)] & (1u << column))
        return QString::number(numbers[static_cast<size_t>(row)]);
    return at(row, column);
}

void ListboxModel::setCell(int row, int column, const QString& text)
{
    if (!valid(row, column))
        return;
    at(row, column) = text;
    numberCells[static_cast<size_t>(row)] &= ~(1u << column);
    if (!batching && ShownColumn(column) >= 0)
        emit dataChanged(shownIndex(row, column), shownIndex(row, column));
}

void ListboxModel::setCellNumber(int row, int column, qint64 number)
{
    if (!valid(row, column))
        return;
    numberCells[static_cast<size_t>(row)] = static_cast<quint16>(1u << column);
    numbers[static_cast<size_t>(row)] = number;
    if (!batching && ShownColumn(column) >= 0)
        emit dataChanged(shownIndex(row, column), shownIndex(row, column));
}

bool ListboxModel::isCheckCell(int row, int column) const
{
    return valid(row, column) && (checkCells[static_cast<size_t>(row)] & (1u << column));
}

void ListboxModel::setFlag(std::vector<quint16>& flags, int row, int column, bool on)
{
    if (!valid(row, column))
        return;
    quint16& bits = flags[static_cast<size_t>(row)];
    bits = on ? bits | (1u << column) : bits & ~(1u << column);
    if (!batching && ShownColumn(column) >= 0)
        emit dataChanged(shownIndex(row, column), shownIndex(row, column));
}

void ListboxModel::setCheckCell(int row, int column, bool isCheck)
{
    setFlag(checkCells, row, column, isCheck);
}

bool ListboxModel::checked(int row, int column) const
{
    return valid(row, column) && (checks[static_cast<size_t>(row)] & (1u << column));
}

void ListboxModel::setChecked(int row, int column, bool on)
{
    const bool was = checked(row, column);
    setFlag(checks, row, column, on);
    if (!batching && was != checked(row, column))
        emit checkChanged(row, column);
}

// ---- drawing ----------------------------------------------------------------

namespace {

class ListboxDelegate : public QStyledItemDelegate {
public:
    explicit ListboxDelegate(Listbox* list) : QStyledItemDelegate(list), list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), list->RowHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (list->CellBackgroundPaint) {
            painter->save();
            painter->setClipRect(option.rect);
            painter->translate(option.rect.topLeft());
            PainterGraphics g(*painter, list->font(), option.rect.width(), option.rect.height());
            list->CellBackgroundPaint(g, index.row(), list->Model()->ListColumn(index.column()));
            painter->restore();
        }

        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QStyle* style = list->style();
        if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
            // Check boxes sit in the middle of their narrow cells.
            opt.text.clear();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, list);
            QStyleOptionViewItem box = opt;
            const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
            box.rect = QRect(QPoint(0, 0), indicator.size());
            box.rect.moveCenter(option.rect.center());
            box.state = box.state & ~QStyle::State_HasFocus;
            box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, list);
        } else {
            opt.state &= ~QStyle::State_HasFocus;
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, list);
        }

        // Thin dotted column rules; none after the last column.
        if (index.column() < list->Model()->columnCount() - 1) {
            painter->save();
            QPen pen(opt.palette.color(QPalette::Mid), 1, Qt::DotLine);
            painter->setPen(pen);
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
    }

private:
    Listbox* list;
};

}  // namespace

// ---- Listbox ----------------------------------------------------------------

Listbox::Listbox(QWidget* parent) : QTreeView(parent), tableModel(new ListboxModel(6, this))
{
    setModel(tableModel);
    setItemDelegate(new ListboxDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &Listbox::headingClicked);
    // A quick second click arrives as a double click: it reverses too.
    connect(header(), &QHeaderView::sectionDoubleClicked, this, &Listbox::headingClicked);
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (!applyingWidths)
            userWidths = true;
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (Change)
            Change();
    });
    InstallAccessibleControls();
    connect(tableModel, &ListboxModel::checkChanged, this, [this](int row, int column) {
        AnnounceCheckChanged(this, row, column);
    });
}

void Listbox::setColumnWidths(const QStringList& w)
{
    widths = w;
    applyWidths();
}

void Listbox::setHeadings(const QStringList& headings)
{
    tableModel->setHeadings(headings);
}

void Listbox::setRowHeight(int height)
{
    rowHeight = Scaled(height, TextScale());
    doItemsLayout();
}

void Listbox::applyWidths()
{
    if (widths.isEmpty())
        return;
    const int total = viewport()->width();
    int used = 0;
    int flexible = -1;
    QList<int> sizes;
    for (int c = 0; c < widths.size(); ++c) {
        const QString spec = widths[c].trimmed();
        int size = 0;
        if (spec.isEmpty())
            flexible = c;
        else if (spec.endsWith(QLatin1Char('%')))
            size = static_cast<int>(total * spec.chopped(1).toDouble() / 100.0);
        else
            size = Scaled(spec.toInt(), TextScale());
        sizes << size;
        used += size;
    }
    if (flexible >= 0)
        sizes[flexible] = std::max(20, total - used);
    // A width of 0 in the layout hides the column for good; one that only
    // comes out at 0 on a narrow list hides it until the list grows.
    std::vector<bool> shown;
    for (int c = 0; c < widths.size(); ++c)
        shown.push_back(c == flexible || widths[c].trimmed() != QLatin1String("0"));
    tableModel->setShown(shown);
    applyingWidths = true;
    for (int c = 0; c < sizes.size(); ++c) {
        const int at = tableModel->ShownColumn(c);
        if (at < 0)
            continue;
        setColumnHidden(at, sizes[c] == 0 && c != flexible);
        if (sizes[c] > 0)
            header()->resizeSection(at, sizes[c]);
    }
    applyingWidths = false;
    userWidths = false;
}

void Listbox::ensureFlushed() const
{
    tableModel->Flush();
}

void Listbox::DeleteAllRows()
{
    tableModel->Clear();
    lastIndex = -1;
    // Rows added from here on reach the view in one reset, at the first call
    // that needs the view, or when the event loop next runs.
    QTimer::singleShot(0, tableModel, [m = tableModel] { m->Flush(); });
}

void Listbox::AddRow(const QString& first)
{
    lastIndex = tableModel->AddRow(first);
}

int Listbox::ListCount() const
{
    return tableModel->rowCount();
}

int Listbox::RowFromXY(int x, int y) const
{
    ensureFlushed();
    return indexAt(QPoint(x, y)).row();
}

QString Listbox::Cell(int row, int column) const
{
    return tableModel->cell(row, column);
}

void Listbox::setCell(int row, int column, const QString& text)
{
    tableModel->setCell(row, column, text);
}

void Listbox::setCheckCell(int row, int column, bool isCheck)
{
    tableModel->setCheckCell(row, column, isCheck);
}

bool Listbox::CellCheck(int row, int column) const
{
    return tableModel->checked(row, column);
}

void Listbox::setCellCheck(int row, int column, bool on)
{
    tableModel->setChecked(row, column, on);
}

void Listbox::RemoveRow(int row)
{
    ensureFlushed();
    tableModel->RemoveRow(row);
}

void Listbox::Sort()
{
    sortOrder = Qt::AscendingOrder;
    tableModel->SortBy(SortedColumn, sortOrder);
    ensureFlushed();
    const int heading = tableModel->ShownColumn(SortedColumn);
    header()->setSortIndicatorShown(heading >= 0);
    if (heading >= 0)
        header()->setSortIndicator(heading, sortOrder);
}

void Listbox::headingClicked(int section)
{
    // The header has flipped its arrow by its own rule already; ours is: a
    // new column sorts ascending, the sorted one reverses.
    const int column = tableModel->ListColumn(section);
    if (column < 0 || isColumnHidden(section))
        return;
    ensureFlushed();
    const int first = tableModel->AddedAs(ListIndex());
    sortOrder = column == SortedColumn && sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    SortedColumn = column;
    tableModel->SortBy(column, sortOrder);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(section, sortOrder);
    // The selection kept its rows; the first of them may be another now.
    if (first >= 0 && tableModel->AddedAs(ListIndex()) != first && Change)
        Change();
}

int Listbox::ListIndex() const
{
    ensureFlushed();
    const QModelIndexList rows = selectionModel()->selectedRows();
    int lowest = -1;
    for (const QModelIndex& index : rows) {
        if (lowest < 0 || index.row() < lowest)
            lowest = index.row();
    }
    return lowest;
}

int Listbox::SelCount() const
{
    ensureFlushed();
    return static_cast<int>(selectionModel()->selectedRows().size());
}

QString Listbox::Heading(int column) const
{
    return tableModel->Heading(column);
}

bool Listbox::Selected(int row) const
{
    ensureFlushed();
    return selectionModel()->isRowSelected(row, {});
}

void Listbox::setSelected(int row, bool selected)
{
    ensureFlushed();
    if (row < 0 || row >= tableModel->rowCount())
        return;
    selectionModel()->select(tableModel->index(row, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                                       | QItemSelectionModel::Rows);
}

void Listbox::SelectAll()
{
    ensureFlushed();
    if (tableModel->rowCount() == 0)
        return;
    selectionModel()->select(QItemSelection(tableModel->index(0, 0), tableModel->index(tableModel->rowCount() - 1, 0)),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Listbox::setScrollPosition(int row)
{
    ensureFlushed();
    if (row >= 0 && row < tableModel->rowCount()) {
        // The view lays its rows out lazily; scroll once it knows them.
        executeDelayedItemsLayout();
        scrollTo(tableModel->index(row, 0), QAbstractItemView::PositionAtTop);
    }
}

int Listbox::ScrollPosition() const
{
    return indexAt(QPoint(1, 1)).row();
}

bool Listbox::event(QEvent* e)
{
    // Control+A belongs to the list while it has the focus, not to the menu
    // bar's Select All.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
            e->accept();
            return true;
        }
    }
    const bool result = QTreeView::event(e);
    // The list itself changed size: back to the layout's widths.
    if (e->type() == QEvent::Resize)
        applyWidths();
    return result;
}

void Listbox::mousePressEvent(QMouseEvent* e)
{
    ensureFlushed();
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const bool handled = e->button() == Qt::RightButton ? contextualClickAt(index, pos)
                                                        : MouseDown && MouseDown(pos.x(), pos.y());
    if (handled || e->button() != Qt::LeftButton)
        return;

    // Select first, then tell: a click on a check box of an unselected row
    // acts on that row.
    QTreeView::mousePressEvent(e);
    if (!index.isValid())
        return;
    const QRect cell = visualRect(index);
    tellCellClick(index.row(), tableModel->ListColumn(index.column()), pos.x() - cell.x(), pos.y() - cell.y());
}

bool Listbox::contextualClickAt(const QModelIndex& index, QPoint pos)
{
    // As lists on this desktop do, a right click first selects the row it
    // hits, unless that row is already part of the selection.
    // A click outside the rows leaves the selection as it is.
    if (index.isValid() && !selectionModel()->isRowSelected(index.row(), {}))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    contextualClick = true;
    const bool handled = MouseDown && MouseDown(pos.x(), pos.y());
    contextualClick = false;
    return handled;
}

void Listbox::contextualClickFromKeyboard()
{
    ensureFlushed();
    // A refill selects a row without giving it the focus frame.
    const int row = CurrentRow() >= 0 ? CurrentRow() : ListIndex();
    if (row < 0)
        return;
    const QModelIndex index = tableModel->index(row, std::max(0, currentIndex().column()));
    scrollTo(index);
    // On the row's last line of pixels, near its left end: a menu opened
    // there hangs below the row and leaves its text readable.
    const QRect cell = visualRect(tableModel->index(row, std::max(0, header()->logicalIndexAt(0))));
    contextualClickAt(index, QPoint(std::max(cell.left(), 0) + 8, cell.bottom()));
}

void Listbox::contextMenuEvent(QContextMenuEvent* e)
{
    // The Menu key arrives here as well as a key press (below), which
    // handles it; a right click has been handled at its press.
    e->accept();
}

void Listbox::tellCellClick(int row, int column, int x, int y)
{
    const bool dealt = CellClick && CellClick(row, column, x, y);
    if (!dealt && tableModel->isCheckCell(row, column))
        tableModel->setChecked(row, column, !tableModel->checked(row, column));
}

bool Listbox::ClickCell(int row, int column)
{
    ensureFlushed();
    const QModelIndex index = tableModel->index(row, tableModel->ShownColumn(column));
    if (!index.isValid())
        return false;
    // As a click does: the row is selected before its handler hears of it;
    // a row that is already part of a selection keeps that selection. The
    // focus frame comes to the row's first cell, not to the box: the arrow
    // keys that follow move along the first column, which screen readers
    // read out.
    if (!selectionModel()->isRowSelected(row, {}))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(tableModel->index(row, 0), QItemSelectionModel::NoUpdate);
    const QRect cell = visualRect(index);
    tellCellClick(row, column, cell.width() / 2, cell.height() / 2);
    return true;
}

int Listbox::CurrentRow() const
{
    ensureFlushed();
    return currentIndex().row();
}

void Listbox::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click arrives as a double click instead of
    // a press: quick clicks on a check box each flip it.
    mousePressEvent(e);
}

void Listbox::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        contextualClickFromKeyboard();
        return;
    }
    QString key = e->text();
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        key = QChar(QLatin1Char('a' + (e->key() - Qt::Key_A)));
    keyModifiers = e->modifiers();
    const bool handled = KeyDown && !key.isEmpty() && KeyDown(key);
    keyModifiers = {};
    if (handled)
        return;
    if ((e->modifiers() & Qt::ControlModifier) && e->key() == Qt::Key_A)
        return;  // the handler had its chance; no second select-all of the view's own
    // The view's own search takes printable keys, spaces after a letter
    // included, until the typing pauses.
    const bool printable = !key.isEmpty() && key.at(0).isPrint()
                           && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable && (TypingAhead() || !key.at(0).isSpace()))
        sinceTypedAhead.start();
    else
        sinceTypedAhead.invalidate();
    QTreeView::keyPressEvent(e);
}

bool Listbox::TypingAhead() const
{
    return sinceTypedAhead.isValid() && sinceTypedAhead.elapsed() < QApplication::keyboardInputInterval();
}

void Listbox::resizeEvent(QResizeEvent* e)
{
    // This is the rows area's resize. The vertical scroll bar coming or going
    // changes its width: fit the columns again, unless the user has set widths
    // of their own. A horizontal scroll bar changes only its height.
    QTreeView::resizeEvent(e);
    if (!userWidths && e->size().width() != e->oldSize().width())
        applyWidths();
}

}  // namespace platform
