#include "windows/PrintLayout.h"

#include "app/Numbers.h"
#include "platform/Graphics.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>

namespace PrintLayout {

namespace {

constexpr int titleBarHeight = 30;
constexpr int lineHeight = 14;
constexpr int bottomMargin = 20;
constexpr int titleInset = 10;
constexpr int rightColumnInset = 3;
constexpr int ruleOffset = 3;

void footer(platform::Graphics& g, const PageSetup& s, int page)
{
    g.Bold = false;
    const QString text = QStringLiteral("- Page %1 -").arg(page);
    g.DrawString(text, WholeNumber(s.PageWidth / 2.0 - g.StringWidth(text) / 2), s.Height - lineHeight / 2);
}

}  // namespace

void PrintPages(platform::Graphics& g, const PageSetup& s, const Rows& rows, bool selectedOnly,
                const QString& websiteHost)
{
    const int lastRow = rows.count - 1;
    const int x1 = s.Left;
    const int x2 = s.Left + s.Width * 41 / 100;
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
    g.TextSize = 14;
    g.Bold = false;
    g.DrawString(websiteHost, WholeNumber(s.Width - g.StringWidth(websiteHost) - titleInset),
                 WholeNumber((s.Top + titleBarHeight) - (titleBarHeight - g.TextAscent()) / 2.0));
    g.ForeColor = Qt::black;

    for (int r = 0; r <= lastRow; ++r) {
        if (y > s.Height - bottomMargin - lineHeight) {
            footer(g, s, page);
            g.NextPage();
            ++page;
        }
        if (headingsPage < page) {
            g.TextFont = QStringLiteral("Geneva");
            g.TextSize = 9;
            g.Bold = false;
            y = r == 0 ? s.Top + titleBarHeight + lineHeight : s.Top + lineHeight;
            const QString third = rows.headings.value(2);
            g.DrawString(rows.headings.value(0), x1, WholeNumber(y));
            g.DrawString(rows.headings.value(1), x2, WholeNumber(y));
            g.DrawString(third, WholeNumber(s.Width - g.StringWidth(third) - rightColumnInset), WholeNumber(y));
            g.DrawLine(s.Left, WholeNumber(y + ruleOffset), s.Width, WholeNumber(y + ruleOffset));
            y += ruleOffset;
            headingsPage = page;
        }
        if (selectedOnly && !rows.selected(r))
            continue;
        y += lineHeight;
        g.TextFont = QStringLiteral("Geneva");
        g.TextSize = 7;
        g.Bold = false;
        const QString third = rows.cell(r, 2);
        g.DrawString(rows.cell(r, 0), x1, WholeNumber(y));
        g.DrawString(rows.cell(r, 1), x2, WholeNumber(y));
        g.DrawString(third, WholeNumber(s.Width - g.StringWidth(third) - rightColumnInset), WholeNumber(y));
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

bool PrintOn(QPrinter& printer, const Rows& rows, bool selectedOnly, const QString& websiteHost)
{
    // Coordinates from the paper's corner, one unit a point: at 72 units an
    // inch the surface measures text in the same units it draws in. The
    // output stays vector text at any printer's own resolution.
    const PageSetup setup = SetupOf(printer);  // the margins, before full-page mode drops them
    printer.setFullPage(true);
    printer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QFont base = QApplication::font();
    platform::PainterGraphics g(painter, base, setup.PageWidth, setup.Height);
    g.pageBreak = [&printer] { printer.newPage(); };
    PrintPages(g, setup, rows, selectedOnly, websiteHost);
    return painter.end();
}

}  // namespace PrintLayout
