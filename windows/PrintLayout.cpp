#include "windows/PrintLayout.h"

#include "app/Numbers.h"
#include "platform/widgets/BusyCursor.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/PrintDialog.h"

#include <QApplication>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QTextBoundaryFinder>

namespace PrintLayout {

namespace {

constexpr int titleBarHeight = 30;
constexpr int lineHeight = 14;
constexpr int bottomMargin = 20;
constexpr int titleInset = 10;
constexpr int rightColumnInset = 3;
constexpr int ruleOffset = 3;
// Where the third column's zone starts, in hundredths of the width, and the
// blank kept between a clipped text and the next column.
constexpr int thirdColumnPercent = 75;
constexpr int columnGap = 6;

// The three columns' zones on a page: texts are kept inside them.
struct Columns {
    int x1, x2, x3, right;
    double width(int column) const
    {
        switch (column) {
        case 0: return x2 - columnGap - x1;
        case 1: return x3 - columnGap - x2;
        default: return right - x3;
        }
    }
};

// Draws one line of the three columns at `y`: the first two from their
// left edges, the third right-aligned on the zone's right edge.
void drawColumns(platform::Graphics& g, const Columns& c, const QString (&texts)[3], double y)
{
    const int baseline = WholeNumber(y);
    g.DrawString(Fitted(g, texts[0], c.width(0)), c.x1, baseline);
    g.DrawString(Fitted(g, texts[1], c.width(1)), c.x2, baseline);
    const QString third = Fitted(g, texts[2], c.width(2));
    g.DrawString(third, WholeNumber(c.right - g.StringWidth(third)), baseline);
}

// The printable area's bottom edge: its top plus its height, as the right
// edge is its left plus its width.
int bottomOf(const PageSetup& s)
{
    return s.Top + s.Height;
}

void footer(platform::Graphics& g, const PageSetup& s, int page)
{
    g.Bold = false;
    const QString text = QStringLiteral("- Page %1 -").arg(page);
    g.DrawString(text, WholeNumber(s.PageWidth / 2.0 - g.StringWidth(text) / 2), bottomOf(s) - lineHeight / 2);
}

// Passes the pages that `wanted` accepts on to `target`, as a job of their
// own: the first passed page is the target's first, and each later one
// starts with a page break there.
class PageRangeGraphics : public platform::Graphics {
public:
    PageRangeGraphics(platform::Graphics& target, std::function<bool(int page)> wanted)
        : target(target), wanted(std::move(wanted))
    {
    }

    int Width() const override { return target.Width(); }
    int Height() const override { return target.Height(); }
    double StringWidth(const QString& text) const override { return sync().StringWidth(text); }
    int TextAscent() const override { return sync().TextAscent(); }
    void DrawString(const QString& text, double x, double baseline) override
    {
        if (onPage())
            sync().DrawString(text, x, baseline);
    }
    void DrawLine(int x1, int y1, int x2, int y2) override
    {
        if (onPage())
            sync().DrawLine(x1, y1, x2, y2);
    }
    void FillRect(int x, int y, int w, int h) override
    {
        if (onPage())
            sync().FillRect(x, y, w, h);
    }
    void FillOval(int x, int y, int w, int h) override
    {
        if (onPage())
            sync().FillOval(x, y, w, h);
    }
    void DrawPicture(const QImage& picture, int x, int y, int w, int h, int sx, int sy, int sw, int sh) override
    {
        if (onPage())
            sync().DrawPicture(picture, x, y, w, h, sx, sy, sw, sh);
    }
    void NextPage() override { ++page; }

private:
    platform::Graphics& sync() const
    {
        target.ForeColor = ForeColor;
        target.TextFont = TextFont;
        target.TextSize = TextSize;
        target.Bold = Bold;
        return target;
    }
    bool onPage()
    {
        if (!wanted(page))
            return false;
        if (page != targetPage) {
            if (targetPage > 0)
                target.NextPage();
            targetPage = page;
        }
        return true;
    }

    platform::Graphics& target;
    std::function<bool(int page)> wanted;
    int page = 1;
    int targetPage = 0;
};

// Lays out nothing but the page breaks.
class PageCounter : public platform::Graphics {
public:
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    double StringWidth(const QString&) const override { return 0; }
    int TextAscent() const override { return 0; }
    void DrawString(const QString&, double, double) override {}
    void DrawLine(int, int, int, int) override {}
    void FillRect(int, int, int, int) override {}
    void FillOval(int, int, int, int) override {}
    void DrawPicture(const QImage&, int, int, int, int, int, int, int, int) override {}
    void NextPage() override { ++pages; }
    int pages = 1;
};

// The pages the print dialog asked for, or none when every page is wanted.
// A range typed for a CUPS queue is applied by the server to the whole job,
// so the job must not be cut here as well.
QPageRanges RequestedPages(const QPrinter& printer)
{
    if (printer.printRange() != QPrinter::PageRange || platform::ServerPrintsRange(printer))
        return {};
    return printer.pageRanges();
}

}  // namespace

QString Fitted(const platform::Graphics& g, const QString& text, double width)
{
    if (g.StringWidth(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    // Cut only between whole characters as the reader sees them.
    QList<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        cuts << at;
    auto candidate = [&](qsizetype cut) {
        QString kept = text.left(cut);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        return kept + ellipsis;
    };
    // The longest cut that fits; widths grow with the cut.
    qsizetype low = 0, high = cuts.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (g.StringWidth(candidate(cuts[mid])) <= width)
            low = mid + 1;
        else
            high = mid;
    }
    if (low > 0)
        return candidate(cuts[low - 1]);
    return g.StringWidth(ellipsis) <= width ? ellipsis : QString();
}

void PrintPages(platform::Graphics& g, const PageSetup& s, const Rows& rows, bool selectedOnly,
                const QString& websiteHost)
{
    const int lastRow = rows.count - 1;
    const int x1 = s.Left;
    const int x2 = s.Left + s.Width * 41 / 100;
    // Every right-hand edge is the title bar's: the printable area's right.
    const int right = s.Left + s.Width;
    const Columns columns{x1, x2, s.Left + s.Width * thirdColumnPercent / 100, right - rightColumnInset};
    int page = 1;
    int headingsPage = 0;
    double y = 0;

    // The title bar, first page only.
    g.ForeColor = Qt::black;
    g.FillRect(s.Left, s.Top, s.Width, titleBarHeight);
    g.TextFont = QStringLiteral("Helvetica");
    g.TextSize = 18;
    g.Bold = true;
    g.ForeColor = Qt::white;
    g.DrawString(QStringLiteral("Skeldrake"), s.Left + titleInset,
                 WholeNumber((s.Top + titleBarHeight) - (titleBarHeight - g.TextAscent()) / 2.0));
    const double nameEnd = s.Left + titleInset + g.StringWidth(QStringLiteral("Skeldrake"));
    g.TextSize = 14;
    g.Bold = false;
    // On narrow paper the address gives way to the name: cut short, or left
    // out when not even a letter of it fits, but never drawn over the name.
    QString address = Fitted(g, websiteHost, right - titleInset - (nameEnd + titleInset));
    if (address == QString(QChar(0x2026)))
        address.clear();
    if (!address.isEmpty())
        g.DrawString(address, WholeNumber(right - g.StringWidth(address) - titleInset),
                     WholeNumber((s.Top + titleBarHeight) - (titleBarHeight - g.TextAscent()) / 2.0));
    g.ForeColor = Qt::black;

    for (int r = 0; r <= lastRow; ++r) {
        // Only a row that prints may open a page: no page without rows.
        const bool prints = !selectedOnly || rows.selected(r);
        if (prints && y > bottomOf(s) - bottomMargin - lineHeight) {
            footer(g, s, page);
            g.NextPage();
            ++page;
        }
        if (headingsPage < page) {
            g.TextFont = QStringLiteral("Geneva");
            g.TextSize = 9;
            g.Bold = false;
            y = r == 0 ? s.Top + titleBarHeight + lineHeight : s.Top + lineHeight;
            drawColumns(g, columns, {rows.headings.value(0), rows.headings.value(1), rows.headings.value(2)}, y);
            g.DrawLine(s.Left, WholeNumber(y + ruleOffset), right, WholeNumber(y + ruleOffset));
            y += ruleOffset;
            headingsPage = page;
        }
        if (!prints)
            continue;
        y += lineHeight;
        g.TextFont = QStringLiteral("Geneva");
        g.TextSize = 7;
        g.Bold = false;
        drawColumns(g, columns, {rows.cell(r, 0), rows.cell(r, 1), rows.cell(r, 2)}, y);
    }
    footer(g, s, page);
}

PageSetup SetupOf(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QRectF printable = layout.paintRect(QPageLayout::Point);
    PageSetup s;
    s.Left = WholeNumber(printable.left());
    s.Top = WholeNumber(printable.top());
    s.Width = WholeNumber(printable.width());
    s.Height = WholeNumber(printable.height());
    s.PageWidth = WholeNumber(paper.width());
    return s;
}

int PageCount(const PageSetup& setup, const Rows& rows, bool selectedOnly)
{
    PageCounter counter;
    PrintPages(counter, setup, rows, selectedOnly, QString());
    return counter.pages;
}

bool RangeHasPages(const QPrinter& printer, const Rows& rows, bool selectedOnly)
{
    const QPageRanges requested = RequestedPages(printer);
    if (requested.isEmpty())
        return true;
    const int pages = PageCount(SetupOf(printer), rows, selectedOnly);
    for (int page = 1; page <= pages; ++page) {
        if (requested.contains(page))
            return true;
    }
    return false;
}

bool PrintOn(QPrinter& printer, const Rows& rows, bool selectedOnly, const QString& websiteHost)
{
    // Coordinates from the paper's corner, one unit a point: at 72 units an
    // inch the surface measures text in the same units it draws in. The
    // output stays vector text at any printer's own resolution.
    const PageSetup setup = SetupOf(printer);  // the margins, before full-page mode drops them
    const QPageRanges requested = RequestedPages(printer);
    auto wanted = [&requested](int page) { return requested.isEmpty() || requested.contains(page); };
    // A range past the last page prints nothing: no blank sheet, no job.
    if (!RangeHasPages(printer, rows, selectedOnly))
        return true;
    printer.setFullPage(true);
    printer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QFont base = QApplication::font();
    platform::PainterGraphics g(painter, base, setup.PageWidth, setup.Height);
    g.fallbackFamilies = platform::PrintableSymbolFamilies();
    g.pageBreak = [&printer] { printer.newPage(); };
    PageRangeGraphics range(g, wanted);
    PrintPages(range, setup, rows, selectedOnly, websiteHost);
    return painter.end();
}

QString PrintJob(QPrinter& printer, const Rows& rows, bool selectedOnly, const QString& websiteHost)
{
    const platform::BusyCursor busy;
    if (!RangeHasPages(printer, rows, selectedOnly))
        return QStringLiteral("There are no pages in that range to print.");
    if (platform::PrinterStopped(printer))
        return QStringLiteral("Unable to print: the printer is stopped.");
    if (!PrintOn(printer, rows, selectedOnly, websiteHost) || platform::JobRefused(printer))
        return QStringLiteral("Unable to print: the printer did not take the job.");
    return {};
}

}  // namespace PrintLayout
