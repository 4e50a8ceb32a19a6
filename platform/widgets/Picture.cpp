/*
 * Reads pictures from disk and masks them. Files are read by their content rather than their
 * suffix, and on a screen with a device pixel ratio above 1 an "@2x" sibling is preferred.
 * BundlePicture keeps each readable resource in a process-wide cache until
 * TestSeams::ForgetBundlePictures clears it.
 */
#include "platform/widgets/Picture.h"

#include "platform/TestSeams.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>

namespace platform {

FolderItem ResourcesFolder()
{
    return ExecutableFile().Parent().Parent().Child(QStringLiteral("Resources"));
}

namespace {

QImage read(const QString& path)
{
    QImageReader reader(path);
    // The format comes from the bytes, so a misnamed file still opens; auto-transform is off, so
    // pixels keep their stored orientation.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    return reader.read();
}

}  // namespace

QImage OpenAsPicture(const FolderItem& file)
{
    if (file.IsNull() || !QFileInfo(file.AbsolutePath()).isFile())
        return {};
    QImage image = read(file.AbsolutePath());
    if (image.isNull())
        return {};
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        const QFileInfo info(file.AbsolutePath());
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        QImage sharp = read(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@2x") + suffix);
        // The sharp sibling is taken only at exactly twice the size: for a 32×20 picture it must
        // be 64×40, and with a ratio of 2.0 it still lays out as 32×20.
        if (!sharp.isNull() && sharp.size() == image.size() * 2) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return image;
}

namespace {
QHash<QString, QImage>& bundlePictures()
{
    static QHash<QString, QImage> loaded;
    return loaded;
}
}  // namespace

QImage BundlePicture(const QString& fileName)
{
    auto& cache = bundlePictures();
    const auto found = cache.constFind(fileName);
    if (found != cache.constEnd())
        return *found;
    const FolderItem resources = ResourcesFolder();
    if (resources.IsNull())
        return {};
    QImage image = OpenAsPicture(resources.Child(fileName));
    // Only readable pictures are cached, so a failed name is read again on the next call.
    if (!image.isNull())
        cache.insert(fileName, image);
    return image;
}

void TestSeams::ForgetBundlePictures()
{
    bundlePictures().clear();
}

QImage ApplyMask(const QImage& picture, const QImage& mask)
{
    if (picture.isNull())
        return {};
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull())
        return out;
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    const int w = qMin(out.width(), grey.width());
    const int h = qMin(out.height(), grey.height());
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* m = y < h ? grey.constScanLine(y) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            // Mask black (0) gives alpha 255 and white gives 0; pixels beyond the mask become
            // transparent. The result scales the pixel's own alpha, so mask 128 on alpha 255 gives
            // 127.
            const int alpha = (m && x < w) ? 255 - m[x] : 0;
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), alpha * qAlpha(row[x]) / 255);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace platform
