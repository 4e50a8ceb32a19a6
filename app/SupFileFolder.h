#pragma once

#include "platform/desktop/Launcher.h"
#include "platform/storage/FolderItem.h"

namespace SupFileFolder {

// Opens a file in the desktop's PDF viewer, else with its default
// application, without waiting; `done` learns later whether it opened.
void OpenWithPreview(const platform::FolderItem& file, platform::Opened done);

}  // namespace SupFileFolder
