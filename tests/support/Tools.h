#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// What a program writes to its standard output, once it has ended; null
// when it could not be run or did not end in time.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

// A PDF file's page count, or -1 when it cannot be read.
int pdfPages(const QString& pdf);
// The text of one page (counted from 1) as pdftotext lays it out.
QString pdfText(const QString& pdf, int page);

}  // namespace testsupport
