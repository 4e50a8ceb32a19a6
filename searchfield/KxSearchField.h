#pragma once

#include "platform/widgets/Controls.h"
#include "searchfield/KxSearchFieldSupportInterface.h"

#include <QColor>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class QMimeData;
class QPainter;
class KxSearchFieldSupportContextualMenu;
class KxSearchFieldSupportTimer;

namespace platform {
class Graphics;
}

// A search field that draws itself completely: a well, a menu button with the
// recent searches, a cancel button, and one line of text with its own caret,
// selection and grey hint. It edits its text itself; no text control is
// involved. Characters are Unicode code points; positions count them from 0.
//
// The host listens through the event members below; an event without a
// handler does nothing, and one with a Boolean result then counts as false.
class KxSearchField : public QWidget, public KxSearchFieldSupportInterface, public platform::OpensWithWindow {
    Q_OBJECT
public:
    explicit KxSearchField(QWidget* parent = nullptr);
    ~KxSearchField() override;

    // ---- public fields
    bool HasCancelButton = false;
    bool HasMenu = false;
    // The recent searches, newest first; at most 11.
    QStringList Searches;
    bool DrawFocusRing = false;
    bool LiveSearch = false;

    // ---- events raised to the host
    std::function<void(const QString& item)> Action;
    std::function<bool(const QString& text)> BeginSearch;
    std::function<void()> SearchAborted;
    std::function<bool()> SearchMenuOpened;
    std::function<void(const QString& text)> TextChanged;
    std::function<void()> Open;
    std::function<bool(const QMimeData* obj)> DropObject;
    std::function<void()> EnableMenuItems;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseUp;
    std::function<void(int x, int y)> MouseDrag;
    std::function<void(int x, int y)> MouseMove;
    std::function<void(platform::Graphics& g)> Paint;
    std::function<bool(const QString& key)> KeyDown;
    std::function<void()> SelChanged;
    // Raised once an operation that changed the text has run to its end (a
    // key, a commit of the input method, the cancel button, a property write,
    // a drop, a chosen recent search), after the events it raised on the way.
    // A host that shows results for the text follows every change here, even
    // those that start no search (forward Delete, Paste, a drop).
    std::function<void()> TextSettled;

    // ---- the platform's events for the control
    void Event_MouseMove(int x, int y);
    bool Event_MouseDown(int x, int y);
    void Event_MouseUp(int x, int y);
    void Event_MouseDrag(int x, int y);
    void Event_Paint(platform::Graphics& g);
    void Event_Open();
    void Event_GotFocus();
    void Event_LostFocus();
    bool Event_KeyDown(const QString& key);
    void Event_DropObject(const QMimeData* obj, int action);
    void Event_EnableMenuItems();

    // ---- the Edit menu's items while the field has the focus; each returns false
    bool EditCopy_Action();
    bool EditCut_Action();
    bool EditClear_Action();
    bool EditPaste_Action();
    bool EditSelectAll_Action();

    // ---- searches and the search menu
    void AddRow(const QString& item);
    void AddSeparator();
    void AddToHistory(const QString& s);
    void NewSearch(const QString& s);
    void DeleteAllRows();
    void MenuEnabled(int index, bool value);
    bool MenuEnabled(int index) const;
    int LastMenuIndex() const;

    // Redraws the whole field.
    void Update();

    // ---- properties
    QString PlaceHolder() const { return PlaceHolderText; }
    void setPlaceHolder(const QString& value);
    QString Text() const;
    void setText(const QString& value);
    QString SelText() const;
    void setSelText(const QString& value);
    int SelStart() const { return pSelStart; }
    int SelLen() const { return pSelLen; }
    void setSelStart(int value);
    void setSelLen(int value);
    bool Enabled() const { return isEnabled(); }
    // Hides QWidget::setEnabled on purpose: disabling also takes the focus.
    void setEnabled(bool value);

    void OpenWithWindow() override { Event_Open(); }

    // The Qt key as the key handler's one-character text (Return is "\r",
    // Backspace "\b", the arrows 28 to 31 …); empty for keys that are only
    // modifiers. Typed text may hold several characters.
    static QString KeyText(const QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    friend struct KxSearchFieldInspector;  // tests read the private state
    // Held by every operation that may change the text or the caret.
    class EditScope;

    void MenuAction(const QString& item) override;
    void ToggleChariot() override;

    void UpdateTextRectData();
    // The cancel button shows exactly while the field holds text.
    void FollowTextWithCancel();
    // The end of the selection that Shift+Home and Shift+End keep.
    int selectionAnchor() const;
    bool IsCancelClick(int x, int y);
    bool IsMenuClick(int x, int y) const;
    bool IsTextClick(int x, int y) const;
    void OpenSearchMenu();
    void CreateStandardSearchMenu();
    void ParseStandardSearchMenuAction(const QString& item);
    void ShowMenu();
    void DrawTextString(platform::Graphics& g, const std::u32string& s, QColor c);

    // ---- the line, laid out once per change with the field's font
    // (KxSearchFieldMeasure.cpp). Positions are code points of pText; the
    // layout counts UTF-16 units and holds the pre-edit string at the caret.
    const QTextLayout& lineLayout() const;
    QTextLine line() const { return lineLayout().lineAt(0); }
    // The width the text may take: the caret stands 1 px right of it.
    double textRoom() const;
    int unitsBefore(int chars) const;
    int charsBefore(int units) const;
    int toLayout(int units) const;
    int fromLayout(int layoutPos) const;
    // The layout's x of a position, and of the caret (inside the pre-edit
    // string while one is shown).
    double xOf(int chars) const;
    double caretX() const;
    // The column the caret is drawn in.
    int caretColumn() const;
    // The cursor positions around a position: grapheme boundaries.
    int nextPosition(int chars) const;
    int previousPosition(int chars) const;
    // Where Backspace at a position starts deleting.
    int backspaceFrom(int chars) const;
    // The cursor position nearest to x, in the control's coordinates.
    int boundaryAt(int x) const;
    // The x of the cursor position nearest to x on the given side of it (x
    // itself when the line has none there).
    double edgeNear(double x, bool atOrRight) const;
    // Scrolls so that the caret lies inside the text rectangle and no room is
    // left empty on the right while text lies hidden on the left.
    void ScrollToCaret();
    void clearPreedit();
    static QString oneLine(const QString& s);
    static QColor pGrayScaleColor(QColor c);
    void pSelectWord();

    int length() const { return static_cast<int>(pText.size()); }
    bool commandDown() const;
    bool shiftDown() const;

    // ---- private fields
    QString PlaceHolderText;
    bool CancelButtonPressed = false;
    std::unique_ptr<KxSearchFieldSupportContextualMenu> SearchMenu;
    QStringList MenuEntries;
    bool UseInternalStandardMenu = false;
    bool CancelVisible = false;
    bool HasFocus = false;
    int selectedMenuItem = 0;
    QList<bool> MacMenuEnabled;
    bool OverCancelButton = false;
    // The field's pictures, margins and text area are drawn for the layout's
    // 12 px font and grow with a raised desktop font, as its window does.
    double scale = 1.0;
    int px(int layoutPixels) const;
    int pTextRect_X = 0;
    int pTextRect_Y = 0;
    int pTextRect_Width = 0;
    int pTextRect_Height = 0;
    std::u32string pText;
    int pSelStart = 0;
    int pSelLen = 0;
    std::unique_ptr<KxSearchFieldSupportTimer> EditTimer;
    bool privateShowCariot = false;
    int downX = 0;
    // The horizontal scroll position: the layout's x shown at the text
    // rectangle's left edge.
    int scrollX = 0;
    qint64 lastClickTicks = 0;
    int lastClickX = 0;
    int lastClickY = 0;
    int pSelRightmost = 0;
    // The last selection a key or Select All made, and its anchor.
    std::pair<int, int> keyedSelection{0, 0};
    int keyedAnchor = 0;

    // The modifiers of the key being handled (the key state at that moment).
    Qt::KeyboardModifiers keyModifiers;
    bool inKeyEvent = false;
    bool pressTaken = false;
    // Nesting of the operations that may change the text, and the text when
    // the outermost one began (see TextSettled).
    int editDepth = 0;
    std::u32string textBeforeEdit;
    // The painter of the paint under way, so the text step can be clipped to
    // the text rectangle.
    QPainter* textClip = nullptr;

    // The input method's pre-edit string, shown at the caret and not part of
    // the text; its cursor counts UTF-16 units.
    QString preedit;
    int preeditCursor = 0;
    bool preeditCursorShown = true;
    QList<QTextLayout::FormatRange> preeditFormats;

    mutable QTextLayout layoutCache;
    mutable bool layoutValid = false;
    mutable std::u32string laidText;
    mutable QFont laidFont;
    mutable QString laidPreedit;
    mutable int laidPreeditAt = -1;
    mutable QList<QTextLayout::FormatRange> laidFormats;
};
