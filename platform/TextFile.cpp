#include "platform/TextFile.h"

namespace platform {

std::unique_ptr<TextInputStream> TextInputStream::Open(const FolderItem& item)
{
    if (item.IsNull() || item.IsFolder())
        return nullptr;
    auto stream = std::make_unique<TextInputStream>();
    stream->file.setFileName(item.AbsolutePath());
    if (!stream->file.open(QIODevice::ReadOnly))
        return nullptr;
    return stream;
}

bool TextInputStream::AtEnd() const
{
    return failed || !file.isOpen() || file.atEnd();
}

QByteArray TextInputStream::ReadLineBytes()
{
    if (AtEnd())
        return {};
    QByteArray line = file.readLine();
    if (line.isEmpty() && file.error() != QFileDevice::NoError) {
        failed = true;
        return {};
    }
    if (line.endsWith('\n'))
        line.chop(1);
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

}  // namespace platform
