// The search field's editing, pointer, focus and search rules. Drawing is in
// KxSearchFieldPaint.cpp.
#include "searchfield/KxSearchField.h"

#include "platform/widgets/MenuDispatch.h"
#include "platform/widgets/TextScale.h"
#include "platform/widgets/Ticks.h"
#include "searchfield/KxSearchFieldAccessible.h"
#include "searchfield/KxSearchFieldSupportContextualMenu.h"
#include "searchfield/KxSearchFieldSupportCore.h"
#include "searchfield/KxSearchFieldSupportTimer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QInputMethod>
#include <QTextCharFormat>
#include <cmath>

namespace {

std::u32string toChars(const QString& s)
{
    // The text is held as UTF-32, so every position in the field counts whole code points.
    return s.toStdU32String();
}

QString toQString(const std::u32string& s)
{
    return QString::fromStdU32String(s);
}

// The first n characters; none when n is 0 or less.
std::u32string left(const std::u32string& s, int n)
{
    return n <= 0 ? std::u32string() : s.substr(0, static_cast<size_t>(n));
}

// The characters from position `from` on; empty beyond the end.
std::u32string from(const std::u32string& s, int from)
{
    if (from < 0)
        from = 0;
    // A negative start counts as 0.
    return static_cast<size_t>(from) >= s.size() ? std::u32string() : s.substr(static_cast<size_t>(from));
}

std::u32string slice(const std::u32string& s, int start, int count)
{
    // A start outside the text or a count of 0 or less gives nothing; a count that runs past the
    // end is cut there, so start 3 and count 10 on 5 characters give 2.
    if (count <= 0 || start < 0 || static_cast<size_t>(start) >= s.size())
        return {};
    return s.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

QString trimmed(const std::u32string& s)
{
    // The search gets the text without its surrounding whitespace.
    return toQString(s).trimmed();
}

int clampInt(int value, int low, int high)
{
    return std::max(low, std::min(high, value));
}

}  // namespace

// Every operation that may change the text or the caret holds one. When the
// outermost ends, the view is scrolled to the caret and, if the text changed,
// the host hears of it once.
class KxSearchField::EditScope {
public:
    explicit EditScope(KxSearchField& field) : field(field)
    {
        // Only the outermost scope takes the snapshot; nested scopes, such as setText called
        // during a key, share it.
        if (field.editDepth++ == 0)
            field.textBeforeEdit = field.pText;
    }
    ~EditScope()
    {
        // Inner scopes end silently; the follow-up runs once, when the outermost ends.
        if (--field.editDepth != 0)
            return;
        // The cancel button, scrolling and accessibility are refreshed on every outermost end,
        // whether or not the text changed.
        field.FollowTextWithCancel();
        field.ScrollToCaret();
        KxSearchFieldAccessible::announce(&field);
        // TextSettled fires only when the text differs from the snapshot, so typing a character
        // and deleting it within one scope fires nothing.
        if (field.pText != field.textBeforeEdit) {
            field.textBeforeEdit.clear();
            if (field.TextSettled)
                field.TextSettled();
        }
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    KxSearchField& field;
};

KxSearchField::KxSearchField(QWidget* parent) : QWidget(parent)
{
    // Clicks do not give the focus by themselves: the field's own press
    // handling decides (the first press on an unfocused field only focuses).
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    // Dead keys, the compose key and input methods commit their text through
    // the input method.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    KxSearchFieldAccessible::install();
}

KxSearchField::~KxSearchField() = default;

// ---- opening ---------------------------------------------------------------

void KxSearchField::Event_Open()
{
    scale = platform::TextScale();
    // The height, text rectangle and hit areas are given in layout pixels and grown through px.
    setFixedHeight(px(31));
    KxSearchFieldSupportCore::Init();
    EditTimer = std::make_unique<KxSearchFieldSupportTimer>(this);
    setFocusPolicy(Qt::TabFocus);
    UseInternalStandardMenu = false;
    DrawFocusRing = true;
    LiveSearch = false;
    SearchMenu = std::make_unique<KxSearchFieldSupportContextualMenu>(this);
    CancelVisible = false;
    // The text rectangle is computed from HasMenu, HasCancelButton and the width as they are at
    // this moment.
    UpdateTextRectData();
    pSelLen = 0;
    pSelStart = 0;
    setAcceptDrops(true);
    // The Edit menu items are enabled through Event_EnableMenuItems whenever the platform asks for
    // them.
    platform::AddEnableMenuItemsHandler(this, [this] { Event_EnableMenuItems(); });
    if (Open)
        Open();
}

void KxSearchField::UpdateTextRectData()
{
    pTextRect_Height = px(16);
    pTextRect_Y = px(8);
    // At scale 1.25, with a menu and a cancel button on a 200 px field, X is lround(37.5) = 38 and
    // the width is 200 - 38 - lround(27.5) = 134.
    pTextRect_X = px(HasMenu ? 30 : 20);
    pTextRect_Width = width() - pTextRect_X - px(HasCancelButton ? 22 : 16);
}

int KxSearchField::px(int layoutPixels) const
{
    return platform::Scaled(layoutPixels, scale);
}

void KxSearchField::Update()
{
    // Most state changes go through here, so accessibility clients hear of each repaint.
    KxSearchFieldAccessible::announce(this);
    update();
}

// ---- pointer ---------------------------------------------------------------

bool KxSearchField::IsCancelClick(int x, int y)
{
    const int w = width();
    // The hit box lies strictly between px(23) and px(7) from the right edge and between px(9) and
    // px(21) down, and it counts only while the cancel button shows.
    const bool hit = CancelVisible && HasCancelButton && w - px(23) < x && x < w - px(7) && px(9) < y && y < px(21);
    // With live search, every hit records the current text, including hits from hover moves and
    // drags; AddToHistory removes duplicates, so repeated hits only move the text to the front.
    if (LiveSearch && hit)
        AddToHistory(toQString(pText));
    return hit;
}

bool KxSearchField::IsMenuClick(int x, int y) const
{
    // The menu button spans from px(8) to the text's left edge.
    return HasMenu && px(5) < y && y < px(26) && px(8) < x && x < pTextRect_X;
}

bool KxSearchField::IsTextClick(int x, int y) const
{
    return pTextRect_X < x && x < pTextRect_X + pTextRect_Width && pTextRect_Y < y && y < pTextRect_Y + pTextRect_Height;
}

void KxSearchField::Event_MouseMove(int x, int y)
{
    if (!Enabled())
        return;
    if (HasCancelButton && CancelVisible) {
        const bool over = IsCancelClick(x, y);
        // The hover state repaints only when it changes.
        if (over != OverCancelButton) {
            OverCancelButton = over;
            Update();
        }
    }
    if (MouseMove)
        MouseMove(x, y);
}

bool KxSearchField::Event_MouseDown(int x, int y)
{
    EditScope scope(*this);
    // The first press on an unfocused field only focuses it; menu, cancel and text hits are tested
    // only once the field has focus.
    if (!HasFocus) {
        setFocus(Qt::MouseFocusReason);
    } else {
        if (IsMenuClick(x, y)) {
            setFocus(Qt::MouseFocusReason);
            Update();
            ShowMenu();
        }
        if (IsCancelClick(x, y)) {
            CancelButtonPressed = true;
            Update();
        }
        // A press in the text clears the selection and puts the caret at the nearest boundary;
        // pSelRightmost keeps that position as the drag's anchor.
        if (IsTextClick(x, y)) {
            pSelLen = 0;
            downX = x;
            pSelStart = clampInt(boundaryAt(x), 0, length());
            pSelRightmost = pSelStart;
            Update();
        }
    }
    if (MouseDown)
        MouseDown(x, y);
    // The press is always taken, so the drags and the release that follow come to this field.
    return true;
}

void KxSearchField::Event_MouseDrag(int x, int y)
{
    EditScope scope(*this);
    if (IsTextClick(x, y)) {
        // From the anchor of the press to the boundary nearest the pointer,
        // whichever way the drag went.
        const int anchor = clampInt(pSelRightmost, 0, length());
        const int reached = clampInt(boundaryAt(x), 0, length());
        pSelStart = std::min(anchor, reached);
        pSelLen = std::abs(reached - anchor);
        Update();
    } else {
        // Outside the text, dragging onto and off the cancel button switches its pressed look.
        const bool over = IsCancelClick(x, y);
        if (over && !CancelButtonPressed) {
            CancelButtonPressed = true;
            Update();
        }
        if (CancelButtonPressed && !over) {
            CancelButtonPressed = false;
            Update();
        }
    }
    if (MouseDrag)
        MouseDrag(x, y);
}

void KxSearchField::Event_MouseUp(int x, int y)
{
    EditScope scope(*this);
    // Releasing over the cancel button clears the text and the selection; the host hears
    // SearchAborted before the text goes.
    if (IsCancelClick(x, y)) {
        if (SearchAborted)
            SearchAborted();
        pText.clear();
        pSelLen = 0;
        pSelStart = 0;
        CancelVisible = false;
        CancelButtonPressed = false;
        Update();
    }
    const qint64 now = platform::Ticks();
    // Two releases within the desktop's double-click interval and at most 5 px apart each way
    // select a word: (40,12) then (43,15) select, (40,12) then (46,12) do not.
    if (now - lastClickTicks <= platform::DoubleClickTicks() && std::abs(x - lastClickX) <= 5
        && std::abs(y - lastClickY) <= 5) {
        pSelectWord();
        Update();
    }
    // Every release becomes the reference for the next, so a third quick release selects again.
    lastClickTicks = now;
    lastClickX = x;
    lastClickY = y;
    if (MouseUp)
        MouseUp(x, y);
}

void KxSearchField::pSelectWord()
{
    // Words are runs without a space, and only U+0020 separates them.
    const int c = clampInt(pSelStart, 0, length());
    int start = c;
    while (start > 0 && pText[static_cast<size_t>(start - 1)] != U' ')
        --start;
    pSelStart = start;
    // A space just before the caret would end the word before it starts:
    // then the word is the one that begins at the caret.
    int search = c > 0 && pText[static_cast<size_t>(c - 1)] == U' ' ? c : std::max(c - 1, 0);
    // In "ab cd", a caret at 4 or 3 gives start 3 and end 5, so "cd" is selected; a caret at 2
    // gives start 0 and end 2, so "ab" is selected.
    int end = search;
    while (end < length() && pText[static_cast<size_t>(end)] != U' ')
        ++end;
    setSelLen(end - pSelStart);
    Update();
}

// ---- focus and caret -------------------------------------------------------

void KxSearchField::Event_GotFocus()
{
    HasFocus = true;
    if (EditTimer)
        EditTimer->Start();
    Update();
    if (GotFocus)
        GotFocus();
}

void KxSearchField::Event_LostFocus()
{
    HasFocus = false;
    // Losing focus drops any uncommitted pre-edit text and hides the caret.
    clearPreedit();
    if (EditTimer)
        EditTimer->Stop();
    privateShowCariot = false;
    Update();
    if (LostFocus)
        LostFocus();
}

void KxSearchField::setEnabled(bool value)
{
    if (!value) {
        // Disabling clears whichever widget in the window has the focus and marks the field
        // unfocused before Qt disables it.
        if (QWidget* focused = window()->focusWidget())
            focused->clearFocus();
        HasFocus = false;
    }
    QWidget::setEnabled(value);
    Update();
}

void KxSearchField::ToggleChariot()
{
    privateShowCariot = !privateShowCariot;
    Update();
}

void KxSearchField::FollowTextWithCancel()
{
    // The cancel button shows exactly when there is text, and it repaints only when that changes.
    const bool shown = !pText.empty();
    if (shown == CancelVisible)
        return;
    CancelVisible = shown;
    Update();
}

// ---- keys ------------------------------------------------------------------

int KxSearchField::selectionAnchor() const
{
    // The values are clamped first, so a start or length set beyond the text acts as if it were at
    // the end.
    const int start = clampInt(pSelStart, 0, length());
    const int len = clampInt(pSelLen, 0, length() - start);
    if (len == 0)
        return start;
    // A selection left unchanged since the last key keeps the anchor that key set.
    if (keyedSelection == std::pair(start, len))
        return keyedAnchor;
    // A selection made with the pointer keeps the end where the press was.
    return pSelRightmost == start + len ? start + len : start;
}

bool KxSearchField::commandDown() const
{
    // Inside a key event, the event's own modifiers count rather than the live keyboard state;
    // characters from an input method therefore arrive with none.
    const Qt::KeyboardModifiers m = inKeyEvent ? keyModifiers : QGuiApplication::keyboardModifiers();
    return m & Qt::ControlModifier;
}

bool KxSearchField::shiftDown() const
{
    const Qt::KeyboardModifiers m = inKeyEvent ? keyModifiers : QGuiApplication::keyboardModifiers();
    return m & Qt::ShiftModifier;
}

bool KxSearchField::Event_KeyDown(const QString& key)
{
    // Control chords are left to menus and shortcuts: nothing is edited, and the key is reported
    // as not handled.
    if (commandDown())
        return false;
    EditScope scope(*this);

    const std::u32string k = toChars(key);
    // The first character chooses the case, and the whole key is what gets inserted.
    const char32_t code = k.empty() ? 0 : k[0];
    bool result = true;
    bool selChanged = false;
    const int startBefore = pSelStart;

    auto cutOutSelection = [this] {
        // The selection is removed and the caret stays at its start.
        pText = left(pText, pSelStart) + from(pText, pSelStart + pSelLen);
        pSelLen = 0;
    };

    switch (code) {
    // Return (13), a line feed (10) and keypad Enter (3) start a search with the trimmed text.
    case 13:
    case 10:
    case 3:
        NewSearch(trimmed(pText));
        break;
    case 8:
        if (pSelLen > 0) {
            cutOutSelection();
        } else {
            // What is seen before the caret: a grapheme, or a lone mark.
            const int start = backspaceFrom(pSelStart);
            pText = left(pText, start) + from(pText, pSelStart);
            pSelStart = start;
        }
        if (LiveSearch && pText.empty())
            CancelVisible = false;
        if (TextChanged)
            TextChanged(toQString(pText));
        // With live search, a backspace that empties the field runs a search, and with empty text
        // that search aborts.
        if (LiveSearch)
            NewSearch(trimmed(pText));
        break;
    case 127:
        if (pSelLen > 0)
            cutOutSelection();
        else
            pText = left(pText, pSelStart) + from(pText, std::max(pSelStart + 1, nextPosition(pSelStart)));
        if (LiveSearch && pText.empty())
            CancelVisible = false;
        result = false;
        break;
    case 30:
        // Up (30) goes to the start; with Shift, the selection runs from 0 up to the previous
        // selection start.
        if (shiftDown()) {
            pSelLen = pSelStart;
            pSelStart = 0;
        } else {
            pSelStart = 0;
            pSelLen = 0;
        }
        selChanged = true;
        break;
    case 31:
        // Down (31) goes to the end; with Shift, the selection runs from its start to the end.
        if (shiftDown()) {
            pSelLen = length() - pSelStart;
        } else {
            pSelStart = length();
            pSelLen = 0;
        }
        selChanged = true;
        break;
    case 1:
    case 4: {
        // Home and End: the caret goes to the start or the end; with Shift the
        // selection runs from its anchor to there.
        const int caret = code == 1 ? 0 : length();
        if (shiftDown()) {
            const int anchor = selectionAnchor();
            keyedAnchor = anchor;
            pSelStart = std::min(anchor, caret);
            pSelLen = std::abs(caret - anchor);
        } else {
            pSelStart = caret;
            pSelLen = 0;
        }
        selChanged = true;
        break;
    }
    case 27:
        pText.clear();
        // Escape (27) also drops any pre-edit string and resets the input method so that it
        // forgets the composition; the common tail puts the caret at 0.
        if (!preedit.isEmpty()) {
            clearPreedit();
            QGuiApplication::inputMethod()->reset();
        }
        if (SearchAborted)
            SearchAborted();
        selChanged = true;
        break;
    case 28:
    case 29: {
        // From one grapheme boundary to the next. In a right-to-left line the
        // arrows keep their visual sense: Right moves towards the start.
        const bool back = (code == 28) != toQString(pText).isRightToLeft();
        if (back) {
            // A caret the host left beyond the text comes back by the tail.
            const int start = pSelStart > 0 && pSelStart <= length() ? previousPosition(pSelStart) : pSelStart - 1;
            if (shiftDown())
                pSelLen += pSelStart - start;
            else
                pSelLen = 0;
            pSelStart = start;
        } else if (shiftDown()) {
            const int end = pSelStart + pSelLen;
            // Shift with Right moves the selection's far end on by one grapheme, and by at least
            // one character.
            pSelLen += std::max(end + 1, nextPosition(end)) - end;
        } else {
            // Without Shift, the caret moves on from the selection's start.
            pSelStart = std::max(pSelStart + 1, nextPosition(pSelStart));
            pSelLen = 0;
        }
        selChanged = true;
        break;
    }
    default:
        // A printable character replaces the selection or is inserted at the caret, and the caret
        // moves one code point on. Codes below 32, such as Tab 9, Page Up 11, Page Down 12 and 16,
        // are reported as not handled.
        if (code >= 32) {
            if (pSelLen > 0) {
                pText = left(pText, pSelStart) + k + from(pText, pSelStart + pSelLen);
                pSelLen = 0;
            } else {
                pText = left(pText, pSelStart) + k + from(pText, pSelStart);
            }
            pSelStart += 1;
            if (TextChanged)
                TextChanged(toQString(pText));
            if (LiveSearch)
                NewSearch(trimmed(pText));
        } else {
            result = false;
        }
    }

    // The common tail.
    pSelStart = std::max(0, std::min(length(), pSelStart));
    pSelLen = std::max(0, std::min(length() - pSelStart, pSelLen));
    if (code == 1 || code == 4) {
        // Home and End keep the anchor they were given.
    } else if (pSelLen > 0) {
        // The end a key moved is the caret; the other one is the anchor.
        keyedAnchor = pSelStart < startBefore ? pSelStart + pSelLen : pSelStart;
    }
    // This selection is recorded so that selectionAnchor can tell it still comes from the keys.
    keyedSelection = std::pair(pSelStart, pSelLen);
    ScrollToCaret();
    if (selChanged && SelChanged)
        SelChanged();
    Update();
    if (KeyDown)
        KeyDown(key);
    return result;
}

QString KxSearchField::KeyText(const QKeyEvent* event)
{
    // The key handler speaks in character codes; this is the one table that
    // maps the desktop's keys onto them.
    switch (event->key()) {
    case Qt::Key_Return: return QStringLiteral("\r");
    // Keypad Enter becomes 3, distinct from Return's 13; both start a search.
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Left: return QString(QChar(28));
    case Qt::Key_Right: return QString(QChar(29));
    case Qt::Key_Up: return QString(QChar(30));
    case Qt::Key_Down: return QString(QChar(31));
    case Qt::Key_Home: return QString(QChar(1));
    case Qt::Key_End: return QString(QChar(4));
    case Qt::Key_PageUp: return QString(QChar(11));
    case Qt::Key_PageDown: return QString(QChar(12));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    // Lone modifier keys map to nothing, so keyPressEvent ignores them and they go on to the
    // parent.
    case Qt::Key_NumLock: return {};
    default: break;
    }
    // Function keys, and keys that produce no text, all map to 16, which the key handler leaves
    // unhandled.
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35)
        return QString(QChar(16));
    const QString text = event->text();
    if (text.isEmpty())
        return QString(QChar(16));
    return text;
}

void KxSearchField::keyPressEvent(QKeyEvent* event)
{
    const QString key = KeyText(event);
    if (key.isEmpty()) {
        event->ignore();
        return;
    }
    // One scope spans every character of the event, so the host hears TextSettled once per key
    // event.
    EditScope scope(*this);
    keyModifiers = event->modifiers();
    inKeyEvent = true;
    bool consumed = false;
    // Typed text of several characters (a compose sequence, an input method)
    // arrives as one key per character.
    const std::u32string chars = toChars(key);
    // Only printable text of several characters is split; a control code stays a single key.
    if (chars.size() > 1 && chars[0] >= 32) {
        for (char32_t c : chars)
            consumed = Event_KeyDown(toQString(std::u32string(1, c))) || consumed;
    } else {
        consumed = Event_KeyDown(key);
    }
    inKeyEvent = false;
    event->setAccepted(consumed);
}

// ---- dropping and the Edit menu --------------------------------------------

void KxSearchField::Event_DropObject(const QMimeData* obj, int action)
{
    Q_UNUSED(action);
    EditScope scope(*this);
    // A host handler that returns true takes the drop; otherwise the dropped text, passed through
    // oneLine, replaces the whole field.
    if (DropObject && DropObject(obj))
        return;
    if (obj && obj->hasText())
        setText(oneLine(obj->text()));
}

void KxSearchField::Event_EnableMenuItems()
{
    // Items are changed only while this field has the focus, so another control's menu states are
    // left alone.
    if (!HasFocus)
        return;
    const bool selection = SelLen() != 0;
    const auto& hooks = KxSearchFieldSupportCore::pHooks;
    // A hook that is unset, or that returns no action, leaves its item as it is.
    const auto item = [](const std::function<QAction*()>& hook) { return hook ? hook() : nullptr; };
    if (QAction* copy = item(hooks.EditCopy))
        copy->setEnabled(selection);
    if (QAction* cut = item(hooks.EditCut))
        cut->setEnabled(selection);
    if (QAction* clear = item(hooks.EditClear))
        clear->setEnabled(selection);
    if (QAction* selectAll = item(hooks.EditSelectAll))
        selectAll->setEnabled(!pText.empty());
    if (QAction* paste = item(hooks.EditPaste)) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        paste->setEnabled(data && data->hasText());
    }
    if (EnableMenuItems)
        EnableMenuItems();
}

bool KxSearchField::EditCopy_Action()
{
    QGuiApplication::clipboard()->setText(SelText());
    return false;
}

bool KxSearchField::EditCut_Action()
{
    // Cut copies the selection and then replaces it with nothing, all in one edit scope.
    QGuiApplication::clipboard()->setText(SelText());
    setSelText(QString());
    return false;
}

bool KxSearchField::EditClear_Action()
{
    setSelText(QString());
    return false;
}

bool KxSearchField::EditSelectAll_Action()
{
    // SelChanged fires only on a real change, but the anchor is set every time, so a later Shift
    // with Home or End measures from the start.
    if (pSelStart != 0 || pSelLen != length()) {
        pSelStart = 0;
        pSelLen = length();
        if (SelChanged)
            SelChanged();
    }
    keyedAnchor = 0;
    keyedSelection = std::pair(0, length());
    Update();
    return false;
}

bool KxSearchField::EditPaste_Action()
{
    setSelText(oneLine(QGuiApplication::clipboard()->text()));
    return false;
}

// ---- properties ------------------------------------------------------------

void KxSearchField::setPlaceHolder(const QString& value)
{
    PlaceHolderText = value;
    Update();
}

QString KxSearchField::Text() const
{
    return toQString(pText);
}

void KxSearchField::setText(const QString& value)
{
    EditScope scope(*this);
    // The selection is left as it was, even past the new end; selectionAnchor and the key
    // handler's tail clamp it when they read it.
    pText = toChars(value);
    Update();
    if (TextChanged)
        TextChanged(toQString(pText));
}

QString KxSearchField::SelText() const
{
    // A selection start beyond the text gives an empty string.
    return toQString(slice(pText, pSelStart, pSelLen));
}

void KxSearchField::setSelText(const QString& value)
{
    EditScope scope(*this);
    // The caret stays at the start of the inserted text: pasting "xy" over "bc" in "abcd" gives
    // "axyd" with the caret at 1.
    pText = left(pText, pSelStart) + toChars(value) + from(pText, pSelStart + pSelLen);
    pSelLen = 0;
    if (TextChanged)
        TextChanged(toQString(pText));
    Update();
}

void KxSearchField::setSelStart(int value)
{
    if (value == pSelStart)
        return;
    EditScope scope(*this);
    // The value is stored as given, unclamped, and no event fires when it does not change.
    pSelStart = value;
    if (SelChanged)
        SelChanged();
}

void KxSearchField::setSelLen(int value)
{
    if (value == pSelLen)
        return;
    // Unlike setSelStart, this opens no edit scope, so it neither scrolls nor settles; it
    // announces the change itself.
    pSelLen = value;
    KxSearchFieldAccessible::announce(this);
    if (SelChanged)
        SelChanged();
}

// ---- searches and the menu -------------------------------------------------

void KxSearchField::NewSearch(const QString& s)
{
    // Emptiness is judged by the field's own text, not by s.
    if (trimmed(pText).isEmpty()) {
        // An empty field aborts only under live search; otherwise an empty Return does nothing.
        if (LiveSearch) {
            if (SearchAborted)
                SearchAborted();
            CancelVisible = false;
            Update();
        }
        return;
    }
    // A host whose BeginSearch returns true keeps the search out of the history and leaves the
    // cancel button as it is.
    if (BeginSearch && BeginSearch(s))
        return;
    // Live searches reach the history only through the cancel button's hit in IsCancelClick.
    if (!LiveSearch)
        AddToHistory(s);
    CancelVisible = true;
    Update();
}

void KxSearchField::AddToHistory(const QString& s)
{
    if (s.isEmpty())
        return;
    // One search typed in two normalisation forms is one entry, kept as it
    // was typed last.
    const QString composed = s.normalized(QString::NormalizationForm_C);
    for (qsizetype i = 0; i < Searches.size(); ++i) {
        if (Searches.at(i).normalized(QString::NormalizationForm_C) == composed) {
            Searches.removeAt(i);
            break;
        }
    }
    Searches.insert(0, s);
    // At most 11 entries are kept; the oldest one is dropped.
    if (Searches.size() > 11)
        Searches.removeLast();
}

void KxSearchField::AddRow(const QString& item)
{
    // Rows and their enabled flags are parallel lists, kept in step by AddRow and DeleteAllRows.
    MenuEntries.append(item);
    MacMenuEnabled.append(true);
}

void KxSearchField::AddSeparator()
{
    AddRow(QStringLiteral("-"));
}

void KxSearchField::DeleteAllRows()
{
    MenuEntries.clear();
    MacMenuEnabled.clear();
}

void KxSearchField::MenuEnabled(int index, bool value)
{
    MacMenuEnabled[index] = value;
}

bool KxSearchField::MenuEnabled(int index) const
{
    return MacMenuEnabled.at(index);
}

int KxSearchField::LastMenuIndex() const
{
    return static_cast<int>(MenuEntries.size()) - 1;
}

void KxSearchField::ShowMenu()
{
    DeleteAllRows();
    // A host whose SearchMenuOpened returns true fills the cleared rows itself; otherwise the
    // recent searches make up the menu.
    if (SearchMenuOpened && SearchMenuOpened()) {
        UseInternalStandardMenu = false;
    } else {
        UseInternalStandardMenu = true;
        CreateStandardSearchMenu();
    }
    OpenSearchMenu();
}

void KxSearchField::CreateStandardSearchMenu()
{
    UseInternalStandardMenu = true;
    DeleteAllRows();
    if (Searches.isEmpty()) {
        AddRow(QStringLiteral("No recent searches."));
        MenuEnabled(LastMenuIndex(), false);
    } else {
        for (const QString& search : std::as_const(Searches))
            AddRow(search);
        AddSeparator();
        AddRow(QStringLiteral("Clear all searches..."));
        MenuEnabled(LastMenuIndex(), true);
    }
}

void KxSearchField::OpenSearchMenu()
{
    SearchMenu->DeleteAllRows();
    for (const QString& row : std::as_const(MenuEntries)) {
        // Rows equal to "-" become separators.
        if (row == QLatin1String("-"))
            SearchMenu->AddSeparator();
        else
            SearchMenu->AddRow(row);
    }
    // Below the menu button, where the eye already is.
    SearchMenu->Open(mapToGlobal(QPoint(px(8), height() - px(4))));
}

void KxSearchField::MenuAction(const QString& item)
{
    EditScope scope(*this);
    // Choices from the standard menu are handled here; choices from a host's menu go to Action.
    if (UseInternalStandardMenu)
        ParseStandardSearchMenuAction(item);
    else if (Action)
        Action(item);
}

void KxSearchField::ParseStandardSearchMenuAction(const QString& item)
{
    // The item is compared trimmed, but the untrimmed item is what becomes the text.
    const QString fixed = item.trimmed();
    if (fixed == QLatin1String("Clear all searches...")) {
        Searches.clear();
        return;
    }
    if (fixed == QLatin1String("No recent searches."))
        return;
    CancelVisible = true;
    Update();
    // Choosing a recent search puts it in the field with the caret at its end, without running a
    // search.
    setText(item);
    pSelStart = length();
    pSelLen = 0;
}

// ---- the platform's events, mapped -----------------------------------------

void KxSearchField::mousePressEvent(QMouseEvent* event)
{
    // Only the left button takes part; presses of other buttons go on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    pressTaken = Event_MouseDown(p.x(), p.y());
}

void KxSearchField::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives as a double click instead of
    // a press; the field tells double clicks apart itself, by its releases.
    mousePressEvent(event);
}

void KxSearchField::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A move with the left button held counts as a drag only if this field took the press.
    if (pressTaken && (event->buttons() & Qt::LeftButton))
        Event_MouseDrag(p.x(), p.y());
    else
        Event_MouseMove(p.x(), p.y());
}

void KxSearchField::mouseReleaseEvent(QMouseEvent* event)
{
    // A release whose press was not taken here is ignored.
    if (event->button() != Qt::LeftButton || !pressTaken)
        return;
    pressTaken = false;
    const QPoint p = event->position().toPoint();
    Event_MouseUp(p.x(), p.y());
}

void KxSearchField::focusInEvent(QFocusEvent* event)
{
    // The search menu's own pop-up takes and gives back the focus; the field
    // does not count that as losing it.
    if (event->reason() == Qt::PopupFocusReason && HasFocus)
        return;
    Event_GotFocus();
}

void KxSearchField::focusOutEvent(QFocusEvent* event)
{
    // Losing the focus to a pop-up, such as the search menu, leaves the field focused in its own
    // terms.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    Event_LostFocus();
}

void KxSearchField::leaveEvent(QEvent* event)
{
    // No move reaches the field once the pointer has left it, so the hover
    // look would stay on the cancel button.
    if (OverCancelButton) {
        OverCancelButton = false;
        Update();
    }
    QWidget::leaveEvent(event);
}

void KxSearchField::inputMethodEvent(QInputMethodEvent* event)
{
    EditScope scope(*this);
    // The string being composed goes when the event's own (or none) takes
    // its place, before the commit is typed.
    preedit.clear();
    preeditFormats.clear();
    const std::u32string commit = toChars(event->commitString());
    if (event->replacementLength() > 0) {
        // The input method replaces text around the caret; its positions
        // count UTF-16 units of the text.
        const int caret16 = unitsBefore(pSelStart);
        const int size16 = unitsBefore(length());
        const int start16 = std::clamp(caret16 + event->replacementStart(), 0, size16);
        const int end16 = std::clamp(start16 + event->replacementLength(), start16, size16);
        pSelStart = charsBefore(start16);
        pSelLen = charsBefore(end16) - pSelStart;
        // With nothing to commit, the replaced text is simply deleted.
        if (commit.empty())
            setSelText(QString());
    }
    // Each committed character is typed, with every rule of a typed key; the
    // keys that composed it are not held any more.
    keyModifiers = Qt::NoModifier;
    inKeyEvent = true;
    // Each character goes through Event_KeyDown, so live search and TextChanged act once per
    // character.
    for (char32_t c : commit)
        Event_KeyDown(toQString(std::u32string(1, c)));
    inKeyEvent = false;

    // The new pre-edit string, drawn at the caret with the input method's
    // cursor and underlined; the text does not hold it.
    preedit = event->preeditString();
    // Without a cursor attribute, the cursor sits after the pre-edit string and is shown.
    preeditCursor = static_cast<int>(preedit.size());
    preeditCursorShown = true;
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    if (!preedit.isEmpty())
        preeditFormats << QTextLayout::FormatRange{0, static_cast<int>(preedit.size()), underline};
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
            // A zero-length cursor attribute hides the cursor.
            preeditCursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat && !preedit.isEmpty()) {
            QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            if (f.isValid() && a.length > 0) {
                // Every format range is forced to underline, so the whole composition stays
                // marked.
                f.setFontUnderline(true);
                preeditFormats << QTextLayout::FormatRange{a.start, a.length, f};
            }
        }
    }
    ScrollToCaret();
    Update();
    event->accept();
}

QVariant KxSearchField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Positions are reported in UTF-16 units, as Qt expects; the cursor is the selection's start
    // and the anchor its end.
    const int caret = clampInt(pSelStart, 0, length());
    const int end = clampInt(pSelStart + pSelLen, caret, length());
    switch (query) {
    case Qt::ImCursorRectangle:
        // Where the caret is drawn, inside the pre-edit string while one is
        // shown, so a candidate window opens beside it.
        return QRect(caretColumn(), pTextRect_Y, 1, pTextRect_Height);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return unitsBefore(caret);
    case Qt::ImAnchorPosition:
        return unitsBefore(end);
    case Qt::ImSurroundingText:
        return toQString(pText);
    case Qt::ImCurrentSelection:
        return SelText();
    case Qt::ImHints:
        // Predictive text is turned off for the field.
        return static_cast<int>(Qt::ImhNoPredictiveText);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void KxSearchField::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry text are accepted.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void KxSearchField::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void KxSearchField::dropEvent(QDropEvent* event)
{
    Event_DropObject(event->mimeData(), static_cast<int>(event->dropAction()));
    // The drop is accepted even when the host's DropObject handler took it.
    event->acceptProposedAction();
}
