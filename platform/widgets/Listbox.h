#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <vector>

namespace platform {

class Graphics;

// The rows behind a Listbox: plain cells in flat arrays, so that refilling a
// hundred thousand rows costs little more than the strings themselves.
class ListboxModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListboxModel(int columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setHeadings(const QStringList& headings);
    QString Heading(int column) const { return headings.value(column); }

    // Rows added between Clear and the next Flush reach the view in one reset.
    void Clear();
    int AddRow(const QString& first);
    void Flush();
    void RemoveRow(int row);
    // Sort by one column: texts the way people read them (locale order,
    // ignoring case), check boxes ticked first; rows that tie keep the order
    // in which they were added. Outside a refill the view's selection and
    // current row move with their rows.
    void SortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);
    // The order in which a row was added since the last Clear.
    int AddedAs(int row) const { return row >= 0 && row < count ? sequence[static_cast<size_t>(row)] : -1; }

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    // A whole number shown as decimal text; kept as a number, so a long list
    // of row keys costs no strings.
    void setCellNumber(int row, int column, qint64 number);
    bool isCheckCell(int row, int column) const;
    void setCheckCell(int row, int column, bool isCheck);
    bool checked(int row, int column) const;
    void setChecked(int row, int column, bool on);

    // The columns the view is given: every column but the hidden ones, so
    // that neither the view nor assistive technologies meet those. The
    // methods above count the list's own columns; the model's indexes count
    // the shown ones.
    void setShown(const std::vector<bool>& shown);
    int ShownColumn(int column) const;  // -1 when hidden
    int ListColumn(int shownColumn) const;

signals:
    // A check box's mark changed outside a refill.
    void checkChanged(int row, int column);

private:
    bool valid(int row, int column) const
    {
        return row >= 0 && row < count && column >= 0 && column < columns;
    }
    void setFlag(std::vector<quint16>& flags, int row, int column, bool on);
    QString& at(int row, int column) { return cells[static_cast<size_t>(row) * columns + column]; }
    const QString& at(int row, int column) const { return cells[static_cast<size_t>(row) * columns + column]; }

    QModelIndex shownIndex(int row, int column) const;

    int columns;
    std::vector<int> shownColumns;  // the list's column of each shown one
    QStringList headings;
    // Row after row, `columns` cells each; a bit per column for the cells
    // that are check boxes and for their marks.
    std::vector<QString> cells;
    // Texts of earlier fills, freed once the refill has been shown.
    std::vector<std::vector<QString>> retired;
    std::vector<quint16> checkCells;
    std::vector<quint16> checks;
    std::vector<quint16> numberCells;  // at most one number per row
    std::vector<qint64> numbers;
    std::vector<int> sequence;
    int added = 0;
    int count = 0;
    bool batching = false;
};

// A multi-column list with headings, check-box cells, a hidden column,
// multiple selection and sorting. Its events follow the program's: a handler
// returning true has dealt with the event.
class Listbox : public QTreeView {
    Q_OBJECT
public:
    explicit Listbox(QWidget* parent = nullptr);

    // Widths as a list of specs: "" takes what the others leave, "35%" a share
    // of the list's width, "30" pixels of the layout (grown with a raised
    // desktop font, as the row height is); a width of 0 hides the column.
    // They are applied again whenever the list changes size; columns the user
    // widens beyond the list are reached with the horizontal scroll bar.
    void setColumnWidths(const QStringList& widths);
    void setHeadings(const QStringList& headings);
    void setRowHeight(int height);
    int RowHeight() const { return rowHeight; }

    void DeleteAllRows();
    void AddRow(const QString& first);
    int LastIndex() const { return lastIndex; }
    int ListCount() const;
    // The row at a point of the list's rows area (as MouseDown gets it), or -1.
    int RowFromXY(int x, int y) const;
    QString Cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    void setCell(int row, int column, qint64 number) { tableModel->setCellNumber(row, column, number); }
    void setCheckCell(int row, int column, bool isCheck);
    bool CellCheck(int row, int column) const;
    void setCellCheck(int row, int column, bool on);
    void RemoveRow(int row);
    int SortedColumn = -1;
    // Sorts by SortedColumn, ascending, and marks that column's heading.
    void Sort();
    Qt::SortOrder SortOrder() const { return sortOrder; }
    // The lowest selected row, or -1.
    int ListIndex() const;
    bool Selected(int row) const;
    int SelCount() const;
    QString Heading(int column) const;
    void setSelected(int row, bool selected);
    void SelectAll();
    // The row that has the keyboard's attention (the focus frame), or -1.
    int CurrentRow() const;
    // Acts as a click on the cell, for the keyboard: selects its row unless
    // it is selected already, brings the focus frame to the row's first cell,
    // raises CellClick and flips a check box the handler left alone. False
    // when there is no such cell.
    bool ClickCell(int row, int column);
    void setScrollPosition(int row);
    int ScrollPosition() const;
    ListboxModel* Model() const { return tableModel; }

    // Events. CellBackgroundPaint runs before a cell is drawn, on a surface
    // the size of the cell.
    std::function<bool(Graphics& g, int row, int column)> CellBackgroundPaint;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void()> Change;
    std::function<bool(int row, int column, int x, int y)> CellClick;
    std::function<bool(const QString& key)> KeyDown;

    // Whether the press being handled is a contextual click: the right
    // button, or the Menu key or Shift+F10, which raise MouseDown at the
    // current row as a right click there would.
    bool IsContextualClick() const { return contextualClick; }
    // The modifiers held with the key being handled.
    Qt::KeyboardModifiers KeyModifiers() const { return keyModifiers; }
    // Whether the user is typing the start of a row's text to jump to it: a
    // space then belongs to what is typed.
    bool TypingAhead() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A contextual click at `index`: the row is selected first unless it is
    // part of the selection, then MouseDown runs at `pos`. Returns its answer.
    bool contextualClickAt(const QModelIndex& index, QPoint pos);
    // The Menu key or Shift+F10: a contextual click on the current row.
    void contextualClickFromKeyboard();
    void headingClicked(int column);
    void applyWidths();
    void ensureFlushed() const;
    void tellCellClick(int row, int column, int x, int y);

    ListboxModel* tableModel;
    QStringList widths;
    bool applyingWidths = false;
    bool userWidths = false;  // the user has resized a column since the last apply
    int lastIndex = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    int rowHeight = 20;
    bool contextualClick = false;
    Qt::KeyboardModifiers keyModifiers;
    QElapsedTimer sinceTypedAhead;
};

}  // namespace platform
