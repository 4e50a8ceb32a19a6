#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QPainter;

namespace platform {

// A drawing surface as the program draws: a current colour and font, strings
// at a baseline, lines, rectangles, ovals and parts of pictures. Screens,
// images and printed pages all draw through it; a recording surface lets
// tests see what was drawn.
class Graphics {
public:
    virtual ~Graphics() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    QColor ForeColor = Qt::black;
    // "System" is the desktop's interface font; other names are asked of
    // fontconfig. A size of 0 keeps the base font's size; sizes are points.
    QString TextFont = QStringLiteral("System");
    double TextSize = 0;
    bool Bold = false;

    virtual double StringWidth(const QString& text) const = 0;
    virtual int TextAscent() const = 0;
    virtual void DrawString(const QString& text, double x, double baseline) = 0;
    // A 1-pixel line including both ends.
    virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void FillRect(int x, int y, int width, int height) = 0;
    virtual void FillOval(int x, int y, int width, int height) = 0;
    // Draws the source rectangle of `picture` into the destination, stretched
    // when the sizes differ; the picture's alpha is honoured.
    virtual void DrawPicture(const QImage& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                             int sourceWidth, int sourceHeight) = 0;
    void DrawPicture(const QImage& picture, int x, int y);
    // Ends the current page of a printed surface and starts the next.
    virtual void NextPage() {}
};

// Draws with a QPainter on any paint device.
class PainterGraphics : public Graphics {
public:
    // `baseFont` stands for "System"; `width` and `height` are the surface's.
    PainterGraphics(QPainter& painter, const QFont& baseFont, int width, int height);

    int Width() const override { return width; }
    int Height() const override { return height; }
    double StringWidth(const QString& text) const override;
    int TextAscent() const override;
    void DrawString(const QString& text, double x, double baseline) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void FillRect(int x, int y, int width, int height) override;
    void FillOval(int x, int y, int width, int height) override;
    void DrawPicture(const QImage& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight) override;

    QFont currentFont() const;
    // Families tried, in order, for the characters the current font lacks,
    // before the desktop's own fallbacks. Set before the first text.
    QStringList fallbackFamilies;
    void NextPage() override
    {
        if (pageBreak)
            pageBreak();
    }
    // What NextPage does on this surface (a printer's new page).
    std::function<void()> pageBreak;

private:
    // A text in the pieces it is drawn in, each at its offset from the
    // start: on paper a keycap gets the room its box needs.
    struct Piece {
        QString text;
        double x;
    };
    QList<Piece> piecesOf(const QString& text, double* width) const;

    // The font of the last settings drawn in, with its fallbacks.
    struct Resolved {
        QString name;
        double size = -1;
        bool bold = false;
        QFont font;
    };
    mutable Resolved resolved;

    QPainter& painter;
    QFont baseFont;
    int width;
    int height;
};

// Remembers every drawing call, for tests; measures text with `metricsFont`
// ("System" and its size) so layouts come out as on a screen.
class RecordingGraphics : public Graphics {
public:
    struct Call {
        QString op;          // "string", "line", "rect", "oval", "picture"
        QList<QVariant> args;
        QColor colour;
        QString font;
        double size;
        bool bold;
    };

    RecordingGraphics(int width, int height, const QFont& metricsFont = QFont());

    int Width() const override { return width; }
    int Height() const override { return height; }
    double StringWidth(const QString& text) const override;
    int TextAscent() const override;
    void DrawString(const QString& text, double x, double baseline) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void FillRect(int x, int y, int width, int height) override;
    void FillOval(int x, int y, int width, int height) override;
    void DrawPicture(const QImage& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight) override;
    void NextPage() override { record("page", {}); }

    QList<Call> calls;

private:
    void record(const char* op, QList<QVariant> args);
    QFont fontNow() const;
    int width;
    int height;
    QFont metricsFont;
};

// Fonts that draw emoji and symbols as outlines, for paper: the colour emoji
// font the desktop falls back to paints nothing in a PDF or on a printer.
QStringList PrintableSymbolFamilies();

// Keeps the screen's emoji in colour where an outline emoji font is
// installed too (for paper): fontconfig ranks the outline font first. Sets
// the application's font; call before the first window.
void PreferColourEmojiOnScreen();

// The font a Graphics' settings ask for, on top of `base`.
QFont FontFor(const QFont& base, const QString& name, double size, bool bold);

}  // namespace platform
