/*
 * Implements the Graphics surface twice: PainterGraphics draws through a QPainter, and
 * RecordingGraphics appends each call, with the colour and font settings in force, to a list. Both
 * build their font from the shared settings through FontFor. PainterGraphics puts its fallback
 * families after the font's resolved family and caches the result. It splits text at keycap
 * clusters so each gets room for its drawn box; StringWidth and DrawString share that split, so
 * measured and drawn widths agree.
 */
#include "platform/widgets/Graphics.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace platform {

QFont FontFor(const QFont& base, const QString& name, double size, bool bold)
{
    QFont f = base;
    // An empty name or "System" keeps the base font's families, and a size of 0 or less keeps its
    // size. Bold is always set, so a bold base font loses its weight when Bold is false.
    if (!name.isEmpty() && name != QLatin1String("System"))
        f.setFamilies({name});
    if (size > 0)
        f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

void Graphics::DrawPicture(const QImage& picture, int x, int y)
{
    // The picture's logical size: a 200×100 picture with pixel ratio 2 is drawn as 100×50, with
    // the whole picture as its source.
    const QSize size = picture.deviceIndependentSize().toSize();
    DrawPicture(picture, x, y, size.width(), size.height(), 0, 0, size.width(), size.height());
}

PainterGraphics::PainterGraphics(QPainter& painter, const QFont& baseFont, int width, int height)
    : painter(painter), baseFont(baseFont), width(width), height(height)
{
}

QStringList PrintableSymbolFamilies()
{
    return {QStringLiteral("Symbola")};
}

void PreferColourEmojiOnScreen()
{
    QFont font = QApplication::font();
    // The family the desktop font resolves to stays first; the colour emoji family follows it and
    // is tried for emoji before fontconfig's own ranking.
    font.setFamilies({QFontInfo(font).family(), QStringLiteral("Noto Color Emoji")});
    QApplication::setFont(font);
}

QFont PainterGraphics::currentFont() const
{
    if (fallbackFamilies.isEmpty())
        return FontFor(baseFont, TextFont, TextSize, Bold);
    // Resolving the family takes a font lookup: kept for the next text in
    // the same font.
    if (resolved.name != TextFont || resolved.size != TextSize || resolved.bold != Bold) {
        QFont f = FontFor(baseFont, TextFont, TextSize, Bold);
        // The family the font really resolves to stays first: a name that
        // fontconfig only substitutes would otherwise hand the whole text to
        // the first fallback.
        f.setFamilies(QStringList{QFontInfo(f).family()} + fallbackFamilies);
        resolved = {TextFont, TextSize, Bold, f};
    }
    return resolved.font;
}

namespace {

// Where the glyphs of `text` really put ink, from its origin on the baseline:
// the font metrics leave out a mark that a fallback font draws.
QRectF inkOf(const QString& text, const QFont& font, QPaintDevice* device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QRectF ink;
    // The glyph positions are measured from the line's top; subtracting the ascent puts them on
    // the baseline, which the bounding rectangles use as their origin.
    const double ascent = layout.lineAt(0).ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            ink |= run.rawFont().boundingRect(glyphs[i]).translated(positions[i] - QPointF(0, ascent));
    }
    return ink;
}

}  // namespace

QList<PainterGraphics::Piece> PainterGraphics::piecesOf(const QString& text, double* width) const
{
    const QFontMetricsF metrics(currentFont(), painter.device());
    const QChar keycap(0x20E3);
    // Without fallbacks, or without a keycap, the text is one piece at offset 0.
    if (fallbackFamilies.isEmpty() || !text.contains(keycap)) {
        *width = metrics.horizontalAdvance(text);
        return {{text, 0}};
    }
    // The outline fonts draw the enclosing keycap as a box wider than the
    // character it encloses, over both neighbours: each keycap stands apart
    // with the width of its box.
    QList<Piece> pieces;
    double x = 0;
    QString run;
    auto endRun = [&] {
        if (run.isEmpty())
            return;
        pieces.append({run, x});
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Grapheme boundaries keep a digit and its combining keycap together; the loop ends when
    // toNextBoundary returns -1.
    for (qsizetype start = 0, end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        if (!cluster.contains(keycap)) {
            run += cluster;
            continue;
        }
        endRun();
        const QRectF ink = inkOf(cluster, currentFont(), painter.device());
        // Suppose the box's ink starts 3 px left of its origin and ends at 14 px, while the
        // cluster advances 10 px. The piece is then drawn 3 px in, and x grows by 3 + 14 = 17.
        const double before = qMax(0.0, -ink.left());
        pieces.append({cluster, x + before});
        x += before + qMax(metrics.horizontalAdvance(cluster), ink.right());
    }
    endRun();
    *width = x;
    return pieces;
}

double PainterGraphics::StringWidth(const QString& text) const
{
    double width = 0;
    piecesOf(text, &width);
    return width;
}

int PainterGraphics::TextAscent() const
{
    return static_cast<int>(QFontMetricsF(currentFont(), painter.device()).ascent());
}

void PainterGraphics::DrawString(const QString& text, double x, double baseline)
{
    painter.setFont(currentFont());
    painter.setPen(ForeColor);
    double width = 0;
    for (const Piece& piece : piecesOf(text, &width))
        painter.drawText(QPointF(x + piece.x, baseline), piece.text);
}

void PainterGraphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // Pixel rectangles, so a line covers exactly its pixels at any scale.
    painter.fillRect(QRect(QPoint(qMin(x1, x2), qMin(y1, y2)), QPoint(qMax(x1, x2), qMax(y1, y2))), ForeColor);
}

void PainterGraphics::FillRect(int x, int y, int w, int h)
{
    painter.fillRect(QRect(x, y, w, h), ForeColor);
}

void PainterGraphics::FillOval(int x, int y, int w, int h)
{
    // Saved and restored so that the antialiasing, the empty pen and the brush do not carry over
    // into later strings and rectangles.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ForeColor);
    painter.drawEllipse(QRectF(x, y, w, h));
    painter.restore();
}

void PainterGraphics::DrawPicture(const QImage& picture, int x, int y, int w, int h, int sx, int sy, int sw, int sh)
{
    if (picture.isNull())
        return;
    // Source coordinates are logical: with ratio 2, a source rectangle (10, 0, 20, 20) reads the
    // picture's pixels (20, 0, 40, 40).
    const qreal ratio = picture.devicePixelRatio();
    painter.drawImage(QRectF(x, y, w, h), picture, QRectF(sx * ratio, sy * ratio, sw * ratio, sh * ratio));
}

RecordingGraphics::RecordingGraphics(int width, int height, const QFont& metricsFont)
    : width(width), height(height), metricsFont(metricsFont)
{
}

QFont RecordingGraphics::fontNow() const
{
    // Text is measured without a paint device, with no fallback families and no keycap pieces.
    return FontFor(metricsFont, TextFont, TextSize, Bold);
}

double RecordingGraphics::StringWidth(const QString& text) const
{
    return QFontMetricsF(fontNow()).horizontalAdvance(text);
}

int RecordingGraphics::TextAscent() const
{
    return static_cast<int>(QFontMetricsF(fontNow()).ascent());
}

void RecordingGraphics::record(const char* op, QList<QVariant> args)
{
    // Each call stores the colour and font settings in force, so a test can check how a string was
    // drawn, not only where.
    calls.append({QLatin1String(op), std::move(args), ForeColor, TextFont, TextSize, Bold});
}

void RecordingGraphics::DrawString(const QString& text, double x, double baseline)
{
    record("string", {text, x, baseline});
}

void RecordingGraphics::DrawLine(int x1, int y1, int x2, int y2)
{
    record("line", {x1, y1, x2, y2});
}

void RecordingGraphics::FillRect(int x, int y, int w, int h)
{
    record("rect", {x, y, w, h});
}

void RecordingGraphics::FillOval(int x, int y, int w, int h)
{
    record("oval", {x, y, w, h});
}

void RecordingGraphics::DrawPicture(const QImage& picture, int x, int y, int w, int h, int sx, int sy, int sw, int sh)
{
    // Pictures are recorded by their cache key rather than their pixels, and an unchanged copy of
    // an image has the same key.
    record("picture", {picture.cacheKey(), x, y, w, h, sx, sy, sw, sh});
}

}  // namespace platform
