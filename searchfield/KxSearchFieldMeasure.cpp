// The search field lays its whole line out once per change, as the toolkit
// shapes it: caret, clicks and highlight follow the glyphs shown in either
// direction, and the caret stops only between graphemes. Positions are code
// points; the layout's UTF-16 units are converted here and nowhere else.
#include "searchfield/KxSearchField.h"

#include <QTextOption>
#include <algorithm>
#include <cmath>

const QTextLayout& KxSearchField::lineLayout() const
{
    const int at = preedit.isEmpty() ? -1 : unitsBefore(std::clamp(pSelStart, 0, length()));
    if (layoutValid && laidText == pText && laidFont == font() && laidPreedit == preedit && laidPreeditAt == at
        && laidFormats == preeditFormats)
        return layoutCache;
    laidText = pText;
    laidFont = font();
    laidPreedit = preedit;
    laidPreeditAt = at;
    laidFormats = preeditFormats;
    const QString text = QString::fromStdU32String(pText);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    // The paragraph takes the direction of its first strong character; the
    // line stays at the left of the field.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layoutCache.clearLayout();
    layoutCache.setText(text);
    layoutCache.setFont(font());
    layoutCache.setTextOption(option);
    layoutCache.setCacheEnabled(true);
    layoutCache.setPreeditArea(at, at < 0 ? QString() : preedit);
    QList<QTextLayout::FormatRange> formats;
    for (QTextLayout::FormatRange r : std::as_const(preeditFormats)) {
        r.start += at;
        formats << r;
    }
    layoutCache.setFormats(at < 0 ? QList<QTextLayout::FormatRange>() : formats);
    layoutCache.beginLayout();
    layoutCache.createLine();  // one line of unbounded width
    layoutCache.endLayout();
    layoutValid = true;
    return layoutCache;
}

double KxSearchField::textRoom() const
{
    // The text starts at X + 1 and the caret after its last character must
    // still be inside the rectangle, at X + width - 1 at most.
    return pTextRect_Width - 2;
}

int KxSearchField::unitsBefore(int chars) const
{
    chars = std::clamp(chars, 0, length());
    int units = 0;
    for (int i = 0; i < chars; ++i)
        units += pText[static_cast<size_t>(i)] > 0xFFFF ? 2 : 1;
    return units;
}

int KxSearchField::charsBefore(int units) const
{
    int chars = 0;
    for (int u = 0; u < units && chars < length(); ++chars)
        u += pText[static_cast<size_t>(chars)] > 0xFFFF ? 2 : 1;
    return chars;
}

// The layout's text holds the pre-edit string at the caret: positions after
// it move right by its length, and those inside it belong to the caret.
int KxSearchField::toLayout(int units) const
{
    const int at = preedit.isEmpty() ? -1 : unitsBefore(std::clamp(pSelStart, 0, length()));
    return at >= 0 && units > at ? units + static_cast<int>(preedit.size()) : units;
}

int KxSearchField::fromLayout(int layoutPos) const
{
    const int at = preedit.isEmpty() ? -1 : unitsBefore(std::clamp(pSelStart, 0, length()));
    if (at < 0 || layoutPos <= at)
        return layoutPos;
    return std::max(at, layoutPos - static_cast<int>(preedit.size()));
}

double KxSearchField::xOf(int chars) const
{
    return line().cursorToX(toLayout(unitsBefore(chars)));
}

double KxSearchField::caretX() const
{
    if (preedit.isEmpty())
        return xOf(pSelStart);
    return line().cursorToX(unitsBefore(std::clamp(pSelStart, 0, length())) + preeditCursor);
}

int KxSearchField::caretColumn() const
{
    return pTextRect_X + static_cast<int>(std::trunc(caretX() - scrollX + 1));
}

int KxSearchField::nextPosition(int chars) const
{
    const int units = toLayout(unitsBefore(chars));
    return charsBefore(fromLayout(lineLayout().nextCursorPosition(units, QTextLayout::SkipCharacters)));
}

int KxSearchField::previousPosition(int chars) const
{
    const int units = toLayout(unitsBefore(chars));
    return charsBefore(fromLayout(lineLayout().previousCursorPosition(units, QTextLayout::SkipCharacters)));
}

int KxSearchField::backspaceFrom(int chars) const
{
    chars = std::clamp(chars, 0, length());
    if (chars == 0)
        return 0;
    const int start = previousPosition(chars);
    // As the toolkit's line edit does, a combining mark goes alone, so that a
    // wrong accent or vowel sign can be typed again; other clusters (emoji
    // sequences, flags, a letter with its variation selector) go whole.
    const char32_t last = pText[static_cast<size_t>(chars - 1)];
    const bool variation = (last >= 0xFE00 && last <= 0xFE0F) || (last >= 0xE0100 && last <= 0xE01EF);
    const bool joined = std::find(pText.begin() + start, pText.begin() + chars, U'\u200D') != pText.begin() + chars;
    switch (QChar::category(last)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        if (!variation && !joined)
            return chars - 1;
        break;
    default:
        break;
    }
    return std::min(start, chars - 1);
}

int KxSearchField::boundaryAt(int x) const
{
    const double lx = x - (pTextRect_X + 1) + scrollX;
    const QTextLayout& layout = lineLayout();
    const int hit = line().xToCursor(lx, QTextLine::CursorBetweenCharacters);
    // A cluster drawn as several glyphs (an emoji sequence without its font)
    // is one stop: the nearest valid position around the hit.
    int pos = hit;
    double distance = INFINITY;
    for (int c : {layout.previousCursorPosition(hit, QTextLayout::SkipCharacters), hit,
                  layout.nextCursorPosition(hit, QTextLayout::SkipCharacters)}) {
        const double d = std::abs(line().cursorToX(c) - lx);
        if (layout.isValidCursorPosition(c) && d < distance) {
            pos = c;
            distance = d;
        }
    }
    return charsBefore(fromLayout(pos));
}

double KxSearchField::edgeNear(double x, bool atOrRight) const
{
    const QTextLayout& layout = lineLayout();
    const QTextLine l = line();
    const int p = l.xToCursor(x, QTextLine::CursorBetweenCharacters);
    double best = atOrRight ? INFINITY : -INFINITY;
    for (int c : {layout.previousCursorPosition(p), p, layout.nextCursorPosition(p)}) {
        const double cx = l.cursorToX(c);
        if (atOrRight ? (cx >= x && cx < best) : (cx <= x && cx > best))
            best = cx;
    }
    return std::isfinite(best) ? best : x;
}

void KxSearchField::ScrollToCaret()
{
    const double room = textRoom();
    const double caret = caretX();
    const double width = line().naturalTextWidth();
    double scroll = scrollX;
    // The view starts at the edge of a character, so none is cut in half at
    // the left.
    if (caret - scroll > room)
        scroll = std::ceil(edgeNear(caret - room, true));
    if (caret < scroll)
        scroll = std::floor(caret);
    // A shortened text leaves room on the right: bring hidden text back in
    // from the left instead of showing an empty field.
    if (width - scroll < room)
        scroll = std::ceil(edgeNear(width - room, true));
    scrollX = std::max(0, static_cast<int>(scroll));
}

void KxSearchField::clearPreedit()
{
    if (preedit.isEmpty() && preeditFormats.isEmpty())
        return;
    preedit.clear();
    preeditFormats.clear();
    preeditCursor = 0;
    preeditCursorShown = true;
    Update();
}

// A field of one line cannot show a line break, and a search holding one
// matches nothing: each break becomes a single space.
QString KxSearchField::oneLine(const QString& s)
{
    QString result;
    result.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        switch (c.unicode()) {
        case '\r':
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
                ++i;
            result += QLatin1Char(' ');
            break;
        case '\n':
        case 0x0B:  // vertical tab
        case 0x0C:  // form feed
        case 0x85:  // next line
        case 0x2028:  // line separator
        case 0x2029:  // paragraph separator
            result += QLatin1Char(' ');
            break;
        default:
            result += c;
        }
    }
    return result;
}
