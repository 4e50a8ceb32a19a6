#pragma once

#include "platform/FolderItem.h"

namespace SupFileFolder {

// Opens a file in the desktop's PDF viewer, else with its default
// application, without waiting. False only when neither could be asked.
bool OpenWithPreview(const platform::FolderItem& file);

}  // namespace SupFileFolder
