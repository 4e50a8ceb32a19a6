#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const FolderItem& item)
{
    if (item.IsNull())
        return nullptr;
    std::unique_ptr<TextOutputStream> stream(new TextOutputStream(item.AbsolutePath()));
    // Unbuffered, so that a short write (disk full, size limit) shows at the
    // write that made it: a buffered flush may take it for success.
    if (!stream->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nullptr;
    return stream;
}

void TextOutputStream::WriteLine(const QByteArray& line)
{
    if (failed)
        return;
    const QByteArray withEnd = line + '\n';
    if (file.write(withEnd) != withEnd.size())
        failed = true;
}

bool TextOutputStream::Commit()
{
    if (failed)
        file.cancelWriting();
    return file.commit() && !failed;
}

void TextOutputStream::RemoveLeftovers(const FolderItem& file)
{
    if (file.IsNull())
        return;
    const QFileInfo info(file.AbsolutePath());
    // The name QSaveFile gives the file it links in before renaming it over
    // the old one (and its named fallback where the file system has no
    // unnamed files).
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QDir folder = info.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(name).hasMatch())
            folder.remove(name);
    }
}

}  // namespace platform
