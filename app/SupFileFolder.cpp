#include "app/SupFileFolder.h"

namespace SupFileFolder {

void OpenWithPreview(const platform::FolderItem& file, platform::Opened done)
{
    platform::DefaultApplicationFor(QStringLiteral("application/pdf"), [file, done](const QString& viewer) {
        if (!viewer.isEmpty() && platform::LaunchApplication(viewer, file)) {
            if (done)
                done(true);
            return;
        }
        platform::OpenWithDefaultApplication(file, done);
    });
}

}  // namespace SupFileFolder
