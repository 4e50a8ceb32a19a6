#pragma once

#include "platform/FolderItem.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

// The desktop's default application for a MIME type (a desktop id such as
// "org.example.Viewer.desktop"), or empty.
QString DefaultApplicationFor(const QString& mimeType);

// Starts the application of a desktop id on `file`, detached. False when it
// cannot be found or started.
bool LaunchApplication(const QString& desktopId, const FolderItem& file);

// Opens a file with its default application, detached.
bool OpenWithDefaultApplication(const FolderItem& file);

// Hands an address to the user's browser or mail client. A host name without
// a scheme opens as a web address.
bool ShowURL(const QString& address);

// Lets a test see the addresses instead of a browser.
void SetURLHandlerForTesting(std::function<bool(const QUrl&)> handler);

}  // namespace platform
