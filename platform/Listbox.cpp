#include "platform/Listbox.h"

#include "platform/Graphics.h"

#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace platform {

// ---- ListboxModel -----------------------------------------------------------

ListboxModel::ListboxModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns(columns)
{
}

int ListboxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int ListboxModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant ListboxModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows.size())
        return {};
    const Row& row = rows[static_cast<size_t>(index.row())];
    const unsigned bit = 1u << index.column();
    if (role == Qt::CheckStateRole) {
        if (row.checkCells & bit)
            return (row.checks & bit) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole && !(row.checkCells & bit))
        return row.cells[static_cast<size_t>(index.column())];
    return {};
}

QVariant ListboxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headings.size())
        return headings[section];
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
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

void ListboxModel::Clear()
{
    if (!batching) {
        beginResetModel();
        batching = true;
    }
    rows.clear();
}

int ListboxModel::AddRow(const QString& first)
{
    Row row;
    row.cells.resize(static_cast<size_t>(columns));
    row.cells[0] = first;
    const int at = static_cast<int>(rows.size());
    if (batching) {
        rows.push_back(std::move(row));
    } else {
        beginInsertRows({}, at, at);
        rows.push_back(std::move(row));
        endInsertRows();
    }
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
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    beginRemoveRows({}, row, row);
    rows.erase(rows.begin() + row);
    endRemoveRows();
}

void ListboxModel::SortBy(int column)
{
    if (column < 0 || column >= columns)
        return;
    // Rank the distinct texts once with the collator, then sort by rank:
    // lists hold few distinct categories and many rows.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::unordered_map<QString, int> rank;
    QStringList distinct;
    for (const Row& row : rows) {
        const QString& text = row.cells[static_cast<size_t>(column)];
        if (rank.emplace(text, 0).second)
            distinct << text;
    }
    std::stable_sort(distinct.begin(), distinct.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    for (int i = 0; i < distinct.size(); ++i)
        rank[distinct[i]] = i;

    const bool wasBatching = batching;
    if (!wasBatching)
        beginResetModel();
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return rank[a.cells[static_cast<size_t>(column)]] < rank[b.cells[static_cast<size_t>(column)]];
    });
    if (!wasBatching)
        endResetModel();
}

QString ListboxModel::cell(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0 || column >= columns)
        return {};
    return rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

void ListboxModel::setCell(int row, int column, const QString& text)
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0 || column >= columns)
        return;
    rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)] = text;
    if (!batching)
        emit dataChanged(index(row, column), index(row, column));
}

bool ListboxModel::isCheckCell(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return false;
    return rows[static_cast<size_t>(row)].checkCells & (1u << column);
}

void ListboxModel::setCheckCell(int row, int column, bool isCheck)
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    unsigned& cells = rows[static_cast<size_t>(row)].checkCells;
    cells = isCheck ? cells | (1u << column) : cells & ~(1u << column);
    if (!batching)
        emit dataChanged(index(row, column), index(row, column));
}

bool ListboxModel::checked(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return false;
    return rows[static_cast<size_t>(row)].checks & (1u << column);
}

void ListboxModel::setChecked(int row, int column, bool on)
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    unsigned& checks = rows[static_cast<size_t>(row)].checks;
    checks = on ? checks | (1u << column) : checks & ~(1u << column);
    if (!batching)
        emit dataChanged(index(row, column), index(row, column));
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
            list->CellBackgroundPaint(g, index.row(), index.column());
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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (Change)
            Change();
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
    rowHeight = height;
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
            size = spec.toInt();
        sizes << size;
        used += size;
    }
    if (flexible >= 0)
        sizes[flexible] = std::max(20, total - used);
    for (int c = 0; c < sizes.size(); ++c) {
        setColumnHidden(c, sizes[c] == 0 && c != flexible);
        if (sizes[c] > 0)
            header()->resizeSection(c, sizes[c]);
    }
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
    tableModel->SortBy(SortedColumn);
    ensureFlushed();
    header()->setSortIndicatorShown(SortedColumn >= 0);
    if (SortedColumn >= 0)
        header()->setSortIndicator(SortedColumn, Qt::AscendingOrder);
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
    return QTreeView::event(e);
}

void Listbox::mousePressEvent(QMouseEvent* e)
{
    ensureFlushed();
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    contextualClick = e->button() == Qt::RightButton;
    if (contextualClick) {
        // As lists on this desktop do, a right click first selects the row it
        // hits, unless that row is already part of the selection.
        if (index.isValid() && !selectionModel()->isRowSelected(index.row(), {}))
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setCurrentIndex(index.isValid() ? index : currentIndex());
    }
    const bool handled = MouseDown && MouseDown(pos.x(), pos.y());
    contextualClick = false;
    if (handled || e->button() != Qt::LeftButton)
        return;

    // Select first, then tell: a click on a check box of an unselected row
    // acts on that row.
    QTreeView::mousePressEvent(e);
    if (!index.isValid())
        return;
    const QRect cell = visualRect(index);
    const bool dealt = CellClick && CellClick(index.row(), index.column(), pos.x() - cell.x(), pos.y() - cell.y());
    if (!dealt && tableModel->isCheckCell(index.row(), index.column()))
        tableModel->setChecked(index.row(), index.column(), !tableModel->checked(index.row(), index.column()));
}

void Listbox::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click has already come as a press; the
    // double click itself adds nothing (no editing, no expanding).
    e->accept();
}

void Listbox::keyPressEvent(QKeyEvent* e)
{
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
    QTreeView::keyPressEvent(e);
}

void Listbox::resizeEvent(QResizeEvent* e)
{
    QTreeView::resizeEvent(e);
    applyWidths();
}

}  // namespace platform
