#pragma once

#include <QAccessibleWidget>
#include <string>

class KxSearchField;

// What screen readers see of the search field: an editable text named
// "Search", with its text, caret and selection. Offsets count characters
// (code points), as the field and the accessibility bus both do.
class KxSearchFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit KxSearchFieldAccessible(KxSearchField* field);

    // Makes the toolkit build this interface for every search field.
    static void install();
    // Tells assistive technologies what changed in the field's text, caret
    // and selection since they last heard; the field calls it whenever it
    // redraws.
    static void announce(KxSearchField* field);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    KxSearchField* field() const;
    void announceChanges();

    // What assistive technologies were last told.
    std::u32string toldText;
    int toldCaret = 0;
    int toldSelStart = 0;
    int toldSelLen = 0;
};
