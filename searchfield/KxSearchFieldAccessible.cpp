#include "searchfield/KxSearchFieldAccessible.h"

#include "searchfield/KxSearchField.h"

#include <QAccessibleEvent>
#include <algorithm>

namespace {

// A plain text with offsets in UTF-16 units, for the toolkit's word, line
// and sentence boundary rules.
class Utf16Text : public QAccessibleTextInterface {
public:
    explicit Utf16Text(QString s) : s(std::move(s)) {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return s.mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(s.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = *end = 0;
        return {};
    }

private:
    QString s;
};

int utf16At(const std::u32string& text, int chars)
{
    int units = 0;
    for (int i = 0; i < chars && i < static_cast<int>(text.size()); ++i)
        units += text[static_cast<size_t>(i)] > 0xFFFF ? 2 : 1;
    return units;
}

int charsAt(const std::u32string& text, int units)
{
    int chars = 0;
    for (int u = 0; chars < static_cast<int>(text.size()) && u < units; ++chars)
        u += text[static_cast<size_t>(chars)] > 0xFFFF ? 2 : 1;
    return chars;
}

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("KxSearchField"))
        if (auto* field = qobject_cast<KxSearchField*>(object))
            return new KxSearchFieldAccessible(field);
    return nullptr;
}

}  // namespace

KxSearchFieldAccessible::KxSearchFieldAccessible(KxSearchField* field)
    : QAccessibleWidget(field, QAccessible::EditableText),
      toldText(field->Text().toStdU32String()),
      toldCaret(field->SelStart()),
      toldSelStart(field->SelStart()),
      toldSelLen(field->SelLen())
{
}

void KxSearchFieldAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void KxSearchFieldAccessible::announce(KxSearchField* field)
{
    if (!QAccessible::isActive())
        return;
    if (auto* self = dynamic_cast<KxSearchFieldAccessible*>(QAccessible::queryAccessibleInterface(field)))
        self->announceChanges();
}

void KxSearchFieldAccessible::announceChanges()
{
    KxSearchField* f = field();
    const std::u32string now = f->Text().toStdU32String();
    if (now != toldText) {
        // Only the part that changed: a screen reader speaks what was typed
        // or deleted, not the whole text again.
        size_t head = 0;
        while (head < now.size() && head < toldText.size() && now[head] == toldText[head])
            ++head;
        size_t tail = 0;
        while (tail < now.size() - head && tail < toldText.size() - head
               && now[now.size() - 1 - tail] == toldText[toldText.size() - 1 - tail])
            ++tail;
        const std::u32string removed = toldText.substr(head, toldText.size() - head - tail);
        const std::u32string inserted = now.substr(head, now.size() - head - tail);
        toldText = now;
        if (!removed.empty()) {
            QAccessibleTextRemoveEvent event(f, static_cast<int>(head), QString::fromStdU32String(removed));
            QAccessible::updateAccessibility(&event);
        }
        if (!inserted.empty()) {
            QAccessibleTextInsertEvent event(f, static_cast<int>(head), QString::fromStdU32String(inserted));
            QAccessible::updateAccessibility(&event);
        }
    }
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    const int selLen = end - start;
    if (start != toldSelStart || selLen != toldSelLen) {
        toldSelStart = start;
        toldSelLen = selLen;
        QAccessibleTextSelectionEvent event(f, start, end);
        QAccessible::updateAccessibility(&event);
    }
    const int caret = cursorPosition();
    if (caret != toldCaret) {
        toldCaret = caret;
        QAccessibleTextCursorEvent event(f, caret);
        QAccessible::updateAccessibility(&event);
    }
}

KxSearchField* KxSearchFieldAccessible::field() const
{
    return static_cast<KxSearchField*>(widget());
}

QString KxSearchFieldAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? QStringLiteral("Search") : name;
    }
    case QAccessible::Value: return field()->Text();
    default: return QAccessibleWidget::text(t);
    }
}

QAccessible::State KxSearchFieldAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = field()->isEnabled();
    s.selectableText = true;
    s.multiLine = false;
    return s;
}

void* KxSearchFieldAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void KxSearchFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0)
        return;
    // Out-of-range values the properties allow are brought into range, as
    // the next key would.
    const int count = characterCount();
    const int start = std::clamp(field()->SelStart(), 0, count);
    const int end = std::clamp(start + std::max(field()->SelLen(), 0), start, count);
    if (end > start) {
        *startOffset = start;
        *endOffset = end;
    }
}

int KxSearchFieldAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    return end > start ? 1 : 0;
}

void KxSearchFieldAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void KxSearchFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->setSelLen(0);
}

void KxSearchFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    const int start = std::clamp(std::min(startOffset, endOffset), 0, count);
    const int end = std::clamp(std::max(startOffset, endOffset), 0, count);
    field()->setSelStart(start);
    field()->setSelLen(end - start);
}

int KxSearchFieldAccessible::cursorPosition() const
{
    return std::clamp(field()->SelStart(), 0, characterCount());
}

void KxSearchFieldAccessible::setCursorPosition(int position)
{
    field()->setSelStart(std::clamp(position, 0, characterCount()));
    field()->setSelLen(0);
}

QString KxSearchFieldAccessible::text(int startOffset, int endOffset) const
{
    const std::u32string chars = field()->Text().toStdU32String();
    const int count = static_cast<int>(chars.size());
    if (endOffset < 0 || endOffset > count)
        endOffset = count;
    startOffset = std::clamp(startOffset, 0, endOffset);
    return QString::fromStdU32String(chars.substr(static_cast<size_t>(startOffset),
                                                  static_cast<size_t>(endOffset - startOffset)));
}

QString KxSearchFieldAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                  int* startOffset, int* endOffset) const
{
    const std::u32string chars = field()->Text().toStdU32String();
    const QString result = Utf16Text(field()->Text()).textBeforeOffset(utf16At(chars, offset), boundaryType,
                                                                         startOffset, endOffset);
    *startOffset = charsAt(chars, *startOffset);
    *endOffset = charsAt(chars, *endOffset);
    return result;
}

QString KxSearchFieldAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const
{
    const std::u32string chars = field()->Text().toStdU32String();
    const QString result = Utf16Text(field()->Text()).textAfterOffset(utf16At(chars, offset), boundaryType,
                                                                        startOffset, endOffset);
    *startOffset = charsAt(chars, *startOffset);
    *endOffset = charsAt(chars, *endOffset);
    return result;
}

QString KxSearchFieldAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const
{
    const std::u32string chars = field()->Text().toStdU32String();
    const QString result = Utf16Text(field()->Text()).textAtOffset(utf16At(chars, offset), boundaryType,
                                                                     startOffset, endOffset);
    *startOffset = charsAt(chars, *startOffset);
    *endOffset = charsAt(chars, *endOffset);
    return result;
}

int KxSearchFieldAccessible::characterCount() const
{
    return static_cast<int>(field()->Text().toStdU32String().size());
}

QRect KxSearchFieldAccessible::characterRect(int) const
{
    // The field keeps its glyph positions to itself.
    return {};
}

int KxSearchFieldAccessible::offsetAtPoint(const QPoint&) const
{
    return -1;
}

void KxSearchFieldAccessible::scrollToSubstring(int, int)
{
}

QString KxSearchFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
