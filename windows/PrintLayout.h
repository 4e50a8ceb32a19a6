#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;

namespace platform {
class Graphics;
}

// The printed pages of the shortcut list: a black title bar on the first
// page, the first three headings with a rule on every page, a line per row,
// and a centred page number at the foot of every page.
namespace PrintLayout {

// The page setup's numbers, in points, as coordinates on the page surface.
struct PageSetup {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int PageWidth = 0;
};

// What is printed: the list as it is displayed.
struct Rows {
    int count = 0;
    QStringList headings;                            // the first three
    std::function<QString(int row, int column)> cell;
    std::function<bool(int row)> selected;
};

// Lays the pages out on `g`, which starts on the first page.
void PrintPages(platform::Graphics& g, const PageSetup& setup, const Rows& rows, bool selectedOnly,
                const QString& websiteHost);

// The number of pages PrintPages lays out.
int PageCount(const PageSetup& setup, const Rows& rows, bool selectedOnly);

// `text`, or as much of it as fits in `width` with "…" after it, measured
// in the surface's current font.
QString Fitted(const platform::Graphics& g, const QString& text, double width);

// The page setup of a printer, in points, for a surface that covers the
// whole page.
PageSetup SetupOf(const QPrinter& printer);

// False when the printer's page range names no page of the job.
bool RangeHasPages(const QPrinter& printer, const Rows& rows, bool selectedOnly);

// Prints on `printer` (already set up): opens its surface at 72 units per
// inch, lays the pages out and ends the job. Only the pages of the printer's
// page range reach the paper, each keeping its own page number. False when
// the printer gives no surface.
bool PrintOn(QPrinter& printer, const Rows& rows, bool selectedOnly, const QString& websiteHost);

// The job once the print dialog has closed, under a busy cursor from its
// start to its end: checks the range and the printer, prints on `printer`,
// and returns what to tell the user, or nothing when the job went out.
QString PrintJob(QPrinter& printer, const Rows& rows, bool selectedOnly, const QString& websiteHost);

}  // namespace PrintLayout
