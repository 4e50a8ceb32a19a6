#include "app/ProgramFolders.h"

#include "app/SupPrefs.h"
#include "platform/desktop/LoginItems.h"

namespace ProgramFolders {

platform::FolderItem DataFolder()
{
    return platform::ApplicationDataFolder().Child(QStringLiteral("Brackenfold"));
}

platform::FolderItem PrefsFolder()
{
    return platform::PreferencesFolder().Child(QStringLiteral("Brackenfold"));
}

platform::FolderItem StoreFile()
{
    return DataFolder().Child(QStringLiteral("Skeldrake.db"));
}

platform::FolderItem StartLock()
{
    return DataFolder().Child(QStringLiteral("Skeldrake.lock"));
}

void MakeFolder(platform::FolderItem& folder)
{
    if (!folder.Exists())
        folder.CreateAsFolder();
}

void MakePrivateAtStart()
{
    DataFolder().MakePrivate();
    PrefsFolder().MakePrivate();
    const platform::FolderItem store = StoreFile();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        store.Parent().Child(store.Name() + QLatin1String(suffix)).MakePrivate();
    StartLock().MakePrivate();
    platform::FolderItem prefs(SupPrefs::PrefFileName());
    prefs.MakePrivate();
    // Only the entry: its folder is shared with every other program.
    platform::LoginItems::EntryFile().MakePrivate();
}

}  // namespace ProgramFolders
