#pragma once

class QPrinter;

namespace platform {

// Shows the page setup dialog for `printer`. False when the user cancels.
bool RunPageSetupDialog(QPrinter& printer);

// Shows the print dialog for `printer`, its page range boxes accepting pages
// 1 to `lastPage`. The paper, orientation and margins the printer holds when
// it opens (the page setup's) are what prints, unless the user changes them
// in the dialog's properties: left to itself the dialog puts in the default
// paper and margins of whichever print-server queue is chosen. False when the
// user cancels.
bool RunPrintDialog(QPrinter& printer, int lastPage);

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
