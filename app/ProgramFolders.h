#pragma once

#include "platform/storage/FolderItem.h"

// Where the program keeps its files, and who may read them: the one place
// that names its folders, its start lock and their modes.
namespace ProgramFolders {

// "Brackenfold" in the user's application-data folder: the store's folder.
platform::FolderItem DataFolder();
// "Brackenfold" in the user's preferences folder.
platform::FolderItem PrefsFolder();
// The shortcut store, "Skeldrake.db" in the data folder.
platform::FolderItem StoreFile();
// The start lock: beside the store, since one copy runs per store.
platform::FolderItem StartLock();

// Makes `folder` when it is missing, open to the user alone. Sets the
// folder's LastErrorCode: 0 when it is there now.
void MakeFolder(platform::FolderItem& folder);

// Closes the program's own folders and files to other users: those an
// earlier version made readable by all, or that the user's umask opened.
// Only what is the user's own is changed: a folder that is a link to a
// shared place stays as it is.
void MakePrivateAtStart();

}  // namespace ProgramFolders
