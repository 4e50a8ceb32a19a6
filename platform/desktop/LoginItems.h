#pragma once

#include "platform/storage/FolderItem.h"

namespace platform {

// Starting the application at login, the freedesktop way: a Desktop Entry in
// the user's autostart folder ($XDG_CONFIG_HOME/autostart).
namespace LoginItems {

// The autostart entry's file.
FolderItem EntryFile();

// Adds the application folder `bundle` (its bin/ executable starts) to the
// login items, replacing an earlier entry. `hidden` has no autostart
// counterpart and is not used.
bool AddFile(const FolderItem& bundle, bool hidden);

// Whether the application starts at login: its entry is there, not switched
// off (desktops' session settings switch entries off in the file), and its
// Exec starts a program that is there.
bool IsLoginItem();

// After the application moved: an entry whose Exec starts nothing is pointed
// at the application folder `bundle`, every other line kept as it is, so an
// entry switched off stays off. An entry that starts an existing program is
// left alone, whichever program it is, and no entry stays no entry.
void FollowMove(const FolderItem& bundle);

// Takes the application out of the login items. True when it is not (or no
// longer) there.
bool RemoveFile(const FolderItem& bundle);

}  // namespace LoginItems
}  // namespace platform
