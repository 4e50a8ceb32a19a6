#pragma once

#include <QPageSize>
#include <QStringList>

class QPrinter;
class QWidget;

namespace platform {

// Shows the page setup dialog for `printer`. Changing the paper there keeps
// the margins the user had. False when the user cancels.
bool RunPageSetupDialog(QPrinter& printer);

// Shows the print dialog for `printer`, its page range boxes accepting pages
// 1 to `lastPage`. The paper, orientation and margins the printer holds when
// it opens (the page setup's) are what prints, unless the user changes them
// in the dialog's properties: left to itself the dialog puts in the default
// paper and margins of whichever print-server queue is chosen; cancelling
// the properties changes nothing. When the chosen queue can neither find
// that paper nor take it as a custom size, `notTaken` gets the paper that
// was chosen and the printer holds the queue's paper that will print
// instead; otherwise `notTaken` is an invalid size. Last page first is
// handed to the print server and not offered for a file. False when the
// user cancels.
bool RunPrintDialog(QPrinter& printer, int lastPage, QPageSize* notTaken);

// A paper's name as the dialogs show it; a custom paper as "90 × 140 mm".
QString PaperName(const QPageSize& paper);

// The dialogs' controls that the two functions above reach by Qt's own
// names: those of the page tab (the page setup dialog and the print
// dialog's properties), those of the properties window (its page tab among
// them) and those of the print dialog. A Qt release that renames one
// silently turns its handling off; `MissingControls` names those of `names`
// that `window` lacks.
const QStringList& PageTabControls();
const QStringList& PropertiesControls();
const QStringList& PrintDialogControls();
QStringList MissingControls(const QWidget* window, const QStringList& names);

// True when the page range chosen in the print dialog goes to the print
// server with the job, which then prints only those pages of it.
bool ServerPrintsRange(const QPrinter& printer);

// True when `printer` is a print-server queue that is stopped: a job sent to
// it would wait there until someone starts the queue again.
bool PrinterStopped(const QPrinter& printer);

// After a job on `printer` has ended: true when it went to a print-server
// queue and the server did not take it.
bool JobRefused(const QPrinter& printer);

}  // namespace platform
