#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A print server of the test's own: a cupsd with its configuration, socket,
// spool and logs in a temporary folder, and two queues whose printed output
// lands in files there:
//   "PDF"         the cups-pdf driver: A4 by default, no unprintable edge;
//                 the default queue
//   "PostScript"  the generic PostScript driver: US Letter by default, a
//                 12 pt unprintable edge
// Constructing it points this process's CUPS library at its socket, so it
// must come before the first printer is looked up; the desktop's own print
// server is neither used nor touched.
class PrintServer {
public:
    PrintServer();
    ~PrintServer();
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    // Starts the server and sets up its queues; the empty text when it runs,
    // else why not, with `installed` false when what is missing is a package.
    QString start(bool* installed);

    // Runs one of the print system's commands (lpadmin, cupsreject,
    // cupsenable...) against this server; its output, or a null text when it
    // failed.
    QString run(const QString& command, const QStringList& arguments) const;

    // Every job the server has been sent, whatever became of it.
    int jobCount() const;
    // Waits until no job is left to print.
    bool waitUntilIdle() const;

    // The file a queue's printed output goes to (PostScript), and that file
    // turned into a PDF in the same folder; an empty text when there is none.
    QString output(const QString& queue) const;
    QString outputAsPdf(const QString& queue) const;
    void clearOutput(const QString& queue) const;
    // The document of the last job as the program sent it (a PDF).
    QString lastJobFile() const;

    QString log() const;

private:
    QTemporaryDir dir;
    QProcess cupsd;
};

}  // namespace testsupport
