#pragma once

#include "platform/storage/FolderItem.h"

#include <QImage>

namespace platform {

// The application folder's resources: "Resources" beside the folder that
// holds the executable.
FolderItem ResourcesFolder();

// The picture in `file`, whatever its name's suffix says, or a null image
// when it is missing or not a readable image. On a HiDPI screen a sibling
// "name@2x.ext" is used when there is one, at the same logical size.
QImage OpenAsPicture(const FolderItem& file);

// The picture of that file name in the resources folder, read on first use
// and kept for the run. One that cannot be read is null and is tried again at
// the next call.
QImage BundlePicture(const QString& fileName);

// `picture` with its alpha taken from `mask`, a grey image of the same size in
// which black is opaque and white transparent.
QImage ApplyMask(const QImage& picture, const QImage& mask);

}  // namespace platform
