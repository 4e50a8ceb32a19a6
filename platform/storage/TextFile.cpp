#include "platform/storage/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <unistd.h>

namespace platform {

std::unique_ptr<TextInputStream> TextInputStream::Open(const FolderItem& item)
{
    if (item.IsNull() || item.IsFolder())
        return nullptr;
    QFile file(item.AbsolutePath());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto stream = std::make_unique<TextInputStream>();
    stream->content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    return stream;
}

QByteArrayView TextInputStream::ReadLineView()
{
    if (AtEnd())
        return {};
    const qsizetype end = content.indexOf('\n', position);
    const qsizetype stop = end < 0 ? content.size() : end;
    QByteArrayView line(content.constData() + position, stop - position);
    position = end < 0 ? content.size() : end + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

namespace {

// The temporary name's parts around QTemporaryFile's six random letters;
// the leading dot and the ending keep it apart from any file a user keeps.
QString temporaryPrefix(const QFileInfo& info)
{
    return QLatin1Char('.') + info.fileName() + QLatin1Char('.');
}
const QLatin1String temporarySuffix(".part");

}  // namespace

TextOutputStream::TextOutputStream(const QString& path) : target(path)
{
    const QFileInfo info(path);
    file.setFileTemplate(info.absolutePath() + QLatin1Char('/') + temporaryPrefix(info) + QStringLiteral("XXXXXX")
                         + temporarySuffix);
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const FolderItem& item)
{
    if (item.IsNull() || item.IsFolder())
        return nullptr;
    std::unique_ptr<TextOutputStream> stream(new TextOutputStream(item.AbsolutePath()));
    if (!stream->file.open())
        return nullptr;
    // The new file keeps the old one's permissions; a first one keeps the
    // temporary file's, the user's alone (PrivateFileMode).
    const QFileInfo old(stream->target);
    if (old.exists())
        stream->file.setPermissions(old.permissions());
    return stream;
}

void TextOutputStream::WriteLine(const QByteArray& line)
{
    if (failed)
        return;
    const QByteArray withEnd = line + '\n';
    // A short write (disk full, size limit) shows here or at the flush.
    if (file.write(withEnd) != withEnd.size())
        failed = true;
}

bool TextOutputStream::Commit()
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || ::fsync(file.handle()) != 0)
        failed = true;
    file.close();
    if (failed || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;  // the temporary file goes with the stream
    file.setAutoRemove(false);
    return true;
}

void TextOutputStream::RemoveLeftovers(const FolderItem& file)
{
    if (file.IsNull())
        return;
    const QFileInfo info(file.AbsolutePath());
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(temporaryPrefix(info)) + QStringLiteral("[A-Za-z0-9]{6}")
        + QRegularExpression::escape(temporarySuffix)));
    QDir folder = info.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(name).hasMatch())
            folder.remove(name);
    }
}

}  // namespace platform
