// The search field's drawing: everything it shows follows from its state at
// paint time.
#include "searchfield/KxSearchField.h"

#include "platform/Graphics.h"
#include "searchfield/KxSearchFieldSupportCore.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <cmath>

namespace {

int whole(double value)
{
    return static_cast<int>(std::trunc(value));
}

QString toQString(const std::u32string& s)
{
    return QString::fromStdU32String(s);
}

}  // namespace

QColor KxSearchField::pGrayScaleColor(QColor c)
{
    const int m = whole((c.red() + c.green() + c.blue()) / 3.0);
    return QColor(m, m, m);
}

void KxSearchField::DrawTextString(platform::Graphics& g, const std::u32string& s, QColor c)
{
    // Only the characters that fit, measured as they are drawn.
    const std::u32string shown = s.substr(0, static_cast<size_t>(fitCount(s, 0)));
    if (!Enabled()) {
        float h, sat, v;
        c.getHsvF(&h, &sat, &v);
        c = QColor::fromHsvF(h < 0 ? 0 : h, sat, v / 2);
    }
    g.ForeColor = c;
    const double baseline = (pTextRect_Y + pTextRect_Height / 2.0) + g.TextAscent() / 2.0 - 2;
    g.DrawString(toQString(shown), pTextRect_X + 1, whole(baseline));
}

void KxSearchField::Event_Paint(platform::Graphics& g)
{
    using namespace KxSearchFieldSupportCore;
    const int w = g.Width();
    const bool focusedLook = HasFocus && DrawFocusRing;
    const int wellRow = !Enabled() ? 0 : focusedLook ? 62 : 31;
    const int menuRow = !Enabled() ? 0 : focusedLook ? 28 : 14;

    // Pictures that could not be loaded are not drawn; the text still is.
    if (pInited) {
        g.DrawPicture(SearchWellImage, 0, 0, 14, 31, 0, wellRow, 14, 31);
        g.DrawPicture(SearchWellImage, 14, 0, w - 28, 31, 15, wellRow, 1, 31);
        g.DrawPicture(SearchWellImage, w - 14, 0, 14, 31, 16, wellRow, 14, 31);
        if (HasMenu)
            g.DrawPicture(SearchPulldownImage, 10, 9, 19, 14, 0, menuRow, 19, 14);
        if (HasCancelButton && CancelVisible) {
            const int col = CancelButtonPressed ? 26 : OverCancelButton ? 13 : 0;
            g.DrawPicture(StopIcon, w - 22, 9, 13, 13, col, 0, 13, 13);
        }
    }

    UpdateTextRectData();
    // A new width, or a text or caret the host wrote, may have moved the
    // caret out of view.
    ScrollToCaret();
    const int X = pTextRect_X;
    const int Y = pTextRect_Y;
    const int H = pTextRect_Height;
    // Glyphs that reach beyond their advance stay inside the rectangle too.
    if (textClip)
        textClip->setClipRect(QRect(X, Y, pTextRect_Width, H));
    // The caret, the selection and the scroll position may lie beyond a text
    // that was replaced without a key (the next key brings them back): a
    // slice that starts past the end is empty.
    auto slice = [this](int start, int count) {
        if (count <= 0 || start < 0 || start >= length())
            return std::u32string();
        return pText.substr(static_cast<size_t>(start), static_cast<size_t>(count));
    };
    const int base = std::max(0, BasePos);
    const std::u32string visible = slice(base, length());
    const QString prefix = toQString(slice(std::max(0, BasePos), pSelStart - BasePos));
    auto drawCaret = [&] {
        const int x = X + whole(g.StringWidth(prefix) + 1);
        g.DrawLine(x, Y, x, Y + H - 1);
    };

    if (pText.empty()) {
        if (HasFocus) {
            if (pSelLen == 0 && privateShowCariot)
                drawCaret();
        } else {
            DrawTextString(g, PlaceHolderText.toStdU32String(), Enabled() ? QColor(0x70, 0x70, 0x70) : QColor(0xD0, 0xD0, 0xD0));
        }
    } else if (Enabled()) {
        // The highlight covers the selected characters that are shown.
        const int shownEnd = base + MaxVisibleChars();
        const int selFrom = std::max(pSelStart, base);
        const int selTo = std::min(pSelStart + pSelLen, shownEnd);
        if (pSelLen >= 1 && selTo > selFrom) {
            const QColor highlight = QApplication::palette(this).color(QPalette::Active, QPalette::Highlight);
            g.ForeColor = HasFocus ? highlight : pGrayScaleColor(highlight);
            const QString selected = toQString(slice(selFrom, selTo - selFrom));
            g.FillRect(X + whole(g.StringWidth(prefix) + 2), Y, whole(g.StringWidth(selected)), H);
        }
        DrawTextString(g, visible, Qt::black);
        if (pSelLen == 0 && privateShowCariot) {
            g.ForeColor = Qt::black;
            drawCaret();
        }
    } else {
        DrawTextString(g, visible, QColor(0x70, 0x70, 0x70));
    }
    if (textClip)
        textClip->setClipping(false);

    if (Paint)
        Paint(g);
}

void KxSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    platform::PainterGraphics g(painter, font(), width(), height());
    g.ForeColor = Qt::black;
    textClip = &painter;
    Event_Paint(g);
    textClip = nullptr;
}
