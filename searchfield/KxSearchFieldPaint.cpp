// The search field's drawing: everything it shows follows from its state at
// paint time.
#include "searchfield/KxSearchField.h"

#include "platform/widgets/Graphics.h"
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
    if (!Enabled()) {
        float h, sat, v;
        c.getHsvF(&h, &sat, &v);
        c = QColor::fromHsvF(h < 0 ? 0 : h, sat, v / 2);
    }
    g.ForeColor = c;
    const double baseline = (pTextRect_Y + pTextRect_Height / 2.0) + g.TextAscent() / 2.0 - px(2);
    // The hint is not edited: drawn as it comes, clipped to the rectangle.
    if (&s != &pText || !textClip) {
        g.DrawString(toQString(s), pTextRect_X + 1 - (&s == &pText ? scrollX : 0), whole(baseline));
        return;
    }
    // The text is the laid-out line, with the selection's highlight and the
    // pre-edit string's underline where the layout puts them.
    QList<QTextLayout::FormatRange> selections;
    if (pSelLen >= 1 && Enabled()) {
        const QColor highlight = QApplication::palette(this).color(QPalette::Active, QPalette::Highlight);
        QTextLayout::FormatRange r;
        r.start = toLayout(unitsBefore(pSelStart));
        r.length = toLayout(unitsBefore(pSelStart + pSelLen)) - r.start;
        r.format.setBackground(HasFocus ? highlight : pGrayScaleColor(highlight));
        r.format.setForeground(c);
        selections << r;
    }
    const QTextLayout& layout = lineLayout();
    QPainter& p = *textClip;
    p.setPen(c);
    const QPointF origin(pTextRect_X + 1 - scrollX, whole(baseline) - line().ascent());
    // Only whole characters are shown at the right end, as at the left.
    const double right = edgeNear(scrollX + textRoom(), false) - scrollX;
    const QRectF shown(pTextRect_X + 1, pTextRect_Y, std::min<double>(pTextRect_Width - 1, right), pTextRect_Height);
    p.save();
    p.setClipRect(shown, Qt::IntersectClip);
    layout.draw(&p, origin, selections, shown);
    p.restore();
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
        const int cap = px(14);
        g.DrawPicture(SearchWellImage, 0, 0, cap, px(31), 0, wellRow, 14, 31);
        g.DrawPicture(SearchWellImage, cap, 0, w - 2 * cap, px(31), 15, wellRow, 1, 31);
        g.DrawPicture(SearchWellImage, w - cap, 0, cap, px(31), 16, wellRow, 14, 31);
        if (HasMenu)
            g.DrawPicture(SearchPulldownImage, px(10), px(9), px(19), px(14), 0, menuRow, 19, 14);
        if (HasCancelButton && CancelVisible) {
            const int col = CancelButtonPressed ? 26 : OverCancelButton ? 13 : 0;
            g.DrawPicture(StopIcon, w - px(22), px(9), px(13), px(13), col, 0, 13, 13);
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
    // A caret or selection the host wrote beyond the text is drawn at its
    // end (the next key brings them back).
    auto drawCaret = [&] {
        const int x = caretColumn();
        g.DrawLine(x, Y, x, Y + H - 1);
    };
    const bool caretShown = pSelLen == 0 && privateShowCariot && (preedit.isEmpty() || preeditCursorShown);

    if (pText.empty() && preedit.isEmpty()) {
        if (HasFocus) {
            if (caretShown)
                drawCaret();
        } else {
            DrawTextString(g, PlaceHolderText.toStdU32String(), Enabled() ? QColor(0x70, 0x70, 0x70) : QColor(0xD0, 0xD0, 0xD0));
        }
    } else if (Enabled()) {
        DrawTextString(g, pText, Qt::black);
        if (caretShown) {
            g.ForeColor = Qt::black;
            drawCaret();
        }
    } else {
        DrawTextString(g, pText, QColor(0x70, 0x70, 0x70));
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
