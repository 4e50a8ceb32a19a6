#pragma once

#include "platform/storage/FolderItem.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

// Learns whether an opening worked: false when nothing could open it.
using Opened = std::function<void(bool)>;

// Looks up the desktop's default application for a MIME type without
// blocking, and hands `done` its desktop id ("org.example.Viewer.desktop"),
// or empty when there is none.
void DefaultApplicationFor(const QString& mimeType, std::function<void(const QString&)> done);

// Starts the application of a desktop id on `file`, detached. False when it
// cannot be found or started.
bool LaunchApplication(const QString& desktopId, const FolderItem& file);

// Opens a file with its default application. `done` (may be empty) learns
// the outcome later, once the desktop's opener has answered.
void OpenWithDefaultApplication(const FolderItem& file, Opened done);

// Hands an address to the user's browser or mail client. A host name without
// a scheme opens as a web address. The first form does not look at the
// outcome; the second tells `done` later.
bool ShowURL(const QString& address);
void ShowURL(const QString& address, Opened done);

}  // namespace platform
