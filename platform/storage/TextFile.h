#pragma once

#include "platform/storage/FolderItem.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <memory>

namespace platform {

// Reads a text file line by line. Lines end at LF; a CR before it is dropped.
// Lines come back as the file's bytes, or as UTF-8 text. The file is read
// whole when it is opened, so a line can also be had as a view into it.
class TextInputStream {
public:
    // Null when the file cannot be opened or read.
    static std::unique_ptr<TextInputStream> Open(const FolderItem& file);

    bool AtEnd() const { return position >= content.size(); }
    // Valid until the stream is closed or destroyed.
    QByteArrayView ReadLineView();
    QByteArray ReadLineBytes() { return ReadLineView().toByteArray(); }
    // Kept for callers that tell a failed read from the end; the whole file
    // is read at Open, so a stream that opened has no read left to fail.
    bool ReadError() const { return false; }
    void Close()
    {
        content.clear();
        position = 0;
    }

private:
    QByteArray content;
    qsizetype position = 0;
};

// Writes a text file line by line. The lines go to a temporary file beside it,
// ".<name>.XXXXXX.part", and nothing reaches the file's name until Commit(),
// which renames it over the old file in one step; without Commit the old
// file stays as it was and the temporary file is removed. A rewritten file
// keeps its mode; a new one is the user's alone (rw-------).
class TextOutputStream {
public:
    // Null when the file cannot be created.
    static std::unique_ptr<TextOutputStream> Create(const FolderItem& file);

    void WriteLine(const QByteArray& line);
    void WriteLine(const QString& line) { WriteLine(line.toUtf8()); }
    bool Commit();

    // Removes the temporary files that writes of `file` killed before their
    // rename left beside it: exactly "." + its name + "." + six letters or
    // digits + ".part". Nothing else in the folder is touched.
    static void RemoveLeftovers(const FolderItem& file);

private:
    explicit TextOutputStream(const QString& path);
    QString target;
    QTemporaryFile file;
    bool failed = false;
};

}  // namespace platform
