#include "platform/widgets/Controls.h"

#include "platform/widgets/Accessible.h"
#include "platform/widgets/TextScale.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <algorithm>

namespace platform {

PushButton::PushButton(QWidget* parent) : QPushButton(parent)
{
    // No button becomes the default by taking the focus; a focused one
    // answers Return itself (below).
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (Action)
            Action();
    });
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    // On this desktop Return and Enter press the focused button, as Space
    // does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

Label::Label(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

void Label::setMultiline(bool multiline)
{
    setWordWrap(multiline);
}

void Label::setTextColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void Label::setTextRole(QPalette::ColorRole role)
{
    setForegroundRole(role);
}

void Label::setUnderline(bool underline)
{
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
}

void Label::setLinePitch(int pixels)
{
    linePitch = Scaled(pixels, TextScale());
    update();
}

void Label::paintEvent(QPaintEvent* event)
{
    if (linePitch <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const int ascent = fontMetrics().ascent();
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPoint(0, ascent + i * linePitch), lines[i]);
}

void Label::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    pressed = MouseDown && MouseDown(p.x(), p.y());
    if (!pressed)
        QLabel::mousePressEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed && MouseUp) {
        const QPoint p = event->position().toPoint();
        MouseUp(p.x(), p.y());
    }
    pressed = false;
    QLabel::mouseReleaseEvent(event);
}

void Label::enterEvent(QEnterEvent* event)
{
    if (MouseEnter)
        MouseEnter();
    QLabel::enterEvent(event);
}

void Label::leaveEvent(QEvent* event)
{
    if (MouseExit)
        MouseExit();
    QLabel::leaveEvent(event);
}

Canvas::Canvas(QWidget* parent) : QWidget(parent), scale(TextScale())
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QImage& picture)
{
    backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    if (!backdrop.isNull()) {
        // Pictures may carry a higher pixel ratio for sharp HiDPI drawing; they
        // keep their logical size, grown as the layout is.
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(QRectF(QPointF(0, 0), backdrop.deviceIndependentSize() * scale), backdrop);
    }
    if (Paint)
        Paint(g);
}

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent)
{
    // Reached from the keyboard only: choosing a row with the mouse leaves
    // the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    InstallAccessibleControls();
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (Change)
            Change();
    });
}

void PopupMenu::keyPressEvent(QKeyEvent* event)
{
    // Command keys are not typed text: they go on to the window (Control+W,
    // Control+M) instead of picking a row by type-ahead.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void PopupMenu::AddRows(const QStringList& rows)
{
    const QSignalBlocker quiet(this);
    for (const QString& row : rows) {
        if (row == QLatin1String("-"))
            insertSeparator(count());
        else
            addItem(row);
    }
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::toggled, this, [this] {
        if (Action)
            Action();
    });
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent), normalWrap(wordWrapMode())
{
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

namespace {

// Qt measures an unbreakable run again for every line it cuts from it, so a
// long one costs its length squared; such text is broken anywhere instead.
constexpr qsizetype longestRun = 1000;

bool hasLongRun(const QString& text)
{
    if (text.size() <= longestRun)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > longestRun)
            return true;
        last = at;
    }
    return text.size() - last > longestRun;
}

}  // namespace

void TextArea::setText(const QString& text)
{
    cutAt = -1;
    wholeText.clear();
    QString shown = text;
    if (shownLimit > 0 && text.size() > shownLimit) {
        cutAt = text.at(shownLimit - 1).isHighSurrogate() ? shownLimit - 1 : shownLimit;
        wholeText = text;
        shown.truncate(cutAt);
    }
    const QTextOption::WrapMode wrap = hasLongRun(shown) ? QTextOption::WrapAnywhere : normalWrap;
    if (wrap != wordWrapMode()) {
        // Not with the old text still in place: it would be laid out again.
        clear();
        setWordWrapMode(wrap);
    }
    setPlainText(shown);
    if (cutAt >= 0) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        QTextCharFormat aside;
        aside.setFontItalic(true);
        aside.setForeground(palette().brush(QPalette::PlaceholderText));
        end.insertBlock();
        end.insertText(CutNote(), aside);
    }
}

QString TextArea::CutNote() const
{
    if (cutAt < 0)
        return {};
    qsizetype rest = 0;
    for (qsizetype i = cutAt; i < wholeText.size(); ++i) {
        if (!wholeText.at(i).isLowSurrogate())
            ++rest;
    }
    return QStringLiteral("… and %1 more characters, too many to show here.").arg(QLocale().toString(rest));
}

QMimeData* TextArea::createMimeDataFromSelection() const
{
    if (cutAt < 0)
        return QPlainTextEdit::createMimeDataFromSelection();
    // The line that says the text is cut is not part of the text.
    const int textEnd = document()->lastBlock().position() - 1;
    QTextCursor kept(document());
    kept.setPosition(std::min(textCursor().selectionStart(), textEnd));
    kept.setPosition(std::min(textCursor().selectionEnd(), textEnd), QTextCursor::KeepAnchor);
    QString copied = kept.selectedText();
    copied.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* data = new QMimeData;
    data->setText(copied);
    return data;
}

QString TextArea::Text() const
{
    if (cutAt >= 0)
        return wholeText;
    QString text = document()->toRawText();
    // Paragraphs are what the Return key makes; they are kept as line ends.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace platform
