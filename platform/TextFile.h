#pragma once

#include "platform/FolderItem.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace platform {

// Reads a text file line by line. Lines end at LF; a CR before it is dropped.
// Lines come back as the file's bytes, or as UTF-8 text.
class TextInputStream {
public:
    // Null when the file cannot be opened for reading.
    static std::unique_ptr<TextInputStream> Open(const FolderItem& file);

    bool AtEnd() const;
    QByteArray ReadLineBytes();
    QString ReadLine() { return QString::fromUtf8(ReadLineBytes()); }
    // True once a read has failed (as opposed to reaching the end).
    bool ReadError() const { return failed; }
    void Close() { file.close(); }

private:
    QFile file;
    bool failed = false;
};

// Writes a text file line by line. Nothing reaches the file's name until
// Commit(), which replaces the old file in one step; without Commit the old
// file stays as it was and no temporary file is left behind.
class TextOutputStream {
public:
    // Null when the file cannot be created.
    static std::unique_ptr<TextOutputStream> Create(const FolderItem& file);

    void WriteLine(const QByteArray& line);
    void WriteLine(const QString& line) { WriteLine(line.toUtf8()); }
    bool Commit();

private:
    explicit TextOutputStream(const QString& path) : file(path) {}
    QSaveFile file;
    bool failed = false;
};

}  // namespace platform
