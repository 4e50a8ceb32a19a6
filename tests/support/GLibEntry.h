#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// The Exec line of a desktop entry as GLib reads it: its key-file reader
// refuses escapes the format does not know, its shell parser takes the
// quoting. A failure comes back as one "error: ..." element.
inline QStringList glibExec(const QString& entry)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "from gi.repository import GLib\n"
                                 "k = GLib.KeyFile()\n"
                                 "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
                                 "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec'))\n"
                                 "sys.stdout.buffer.write('\\0'.join(argv).encode())\n"),
                  entry});
    if (!python.waitForFinished(10000) || python.exitCode() != 0)
        return {QStringLiteral("error: ") + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QChar(0));
}

}  // namespace testsupport
