// The search field measures its text with the advance widths of the
// characters it draws: what fits, where a click lands, how far to scroll.
// Fixed cells of one character's width put capitals and wide scripts over
// the cancel button and the caret away from the click.
#include "searchfield/KxSearchField.h"

#include <QFontMetricsF>
#include <algorithm>

namespace {

// Characters of a text that are measured at once. Every drawn character is
// at least a pixel wide except marks of no width, so this bounds the work on
// a pasted text of any length without losing what the rectangle can show.
int measureLimit(double room)
{
    return 2 * std::max(0, static_cast<int>(room)) + 64;
}

}  // namespace

double KxSearchField::textRoom() const
{
    // The text starts at X + 1 and the caret after its last character must
    // still be inside the rectangle, at X + width - 1 at most.
    return pTextRect_Width - 2;
}

double KxSearchField::advance(const std::u32string& s, int from, int to) const
{
    const int size = static_cast<int>(s.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    if (to == from)
        return 0;
    const QString part = QString::fromStdU32String(s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    return QFontMetricsF(font(), this).horizontalAdvance(part);
}

int KxSearchField::fitCount(const std::u32string& s, int from) const
{
    const double room = textRoom();
    const int size = static_cast<int>(s.size());
    from = std::clamp(from, 0, size);
    // The widest count whose characters still fit; widths grow with the count.
    int low = 0;
    int high = std::min(size - from, measureLimit(room));
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (advance(s, from, from + mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

int KxSearchField::MaxVisibleChars() const
{
    return fitCount(pText, BasePos);
}

int KxSearchField::boundaryAt(int x) const
{
    const int base = std::clamp(BasePos, 0, length());
    const double p = x - (pTextRect_X + 1);
    // The first boundary at or right of the pointer, then the nearer of it
    // and the one before.
    int low = 0;
    int high = MaxVisibleChars();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (advance(pText, base, base + mid) >= p)
            high = mid;
        else
            low = mid + 1;
    }
    if (low > 0 && p - advance(pText, base, base + low - 1) < advance(pText, base, base + low) - p)
        --low;
    return base + low;
}

void KxSearchField::ScrollToCaret()
{
    const int size = length();
    const int caret = std::clamp(pSelStart, 0, size);
    const double room = textRoom();
    const int limit = measureLimit(room);
    int base = std::clamp(BasePos, 0, size);

    if (caret < base) {
        base = caret;
    } else if (advance(pText, base, caret) > room) {
        // The first position from which the text up to the caret fits.
        int low = std::max(base, caret - limit);
        int high = caret;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (advance(pText, mid, caret) <= room)
                high = mid;
            else
                low = mid + 1;
        }
        base = low;
    }

    // A shortened text leaves room on the right: bring hidden text back in
    // from the left instead of showing an empty field.
    if (base > 0 && size - base <= limit && advance(pText, base, size) <= room) {
        int low = std::max(0, base - limit);
        int high = base;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (advance(pText, mid, size) <= room)
                high = mid;
            else
                low = mid + 1;
        }
        base = low;
    }
    BasePos = base;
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
