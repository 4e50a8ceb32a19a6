#include "app/SupFileFolder.h"

#include "platform/Launcher.h"

namespace SupFileFolder {

bool OpenWithPreview(const platform::FolderItem& file)
{
    const QString viewer = platform::DefaultApplicationFor(QStringLiteral("application/pdf"));
    if (!viewer.isEmpty() && platform::LaunchApplication(viewer, file))
        return true;
    return platform::OpenWithDefaultApplication(file);
}

}  // namespace SupFileFolder
