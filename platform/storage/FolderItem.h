#pragma once

#include <QString>

namespace platform {

// A file or folder by its path, whether or not it exists yet.
class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(const QString& path);

    bool IsNull() const { return path.isEmpty(); }
    QString AbsolutePath() const { return path; }
    QString Name() const;
    FolderItem Parent() const;
    FolderItem Child(const QString& name) const;

    bool Exists() const;
    bool IsFolder() const;

    // Creates this one folder (not its parents), open to the user alone
    // (PrivateFolderMode). Sets LastErrorCode: 0 on success, else the
    // system's error number (EEXIST when it is there).
    bool CreateAsFolder();
    // Closes this folder or file to other users (group and others lose every
    // permission), when it is the user's own: a real folder or regular file,
    // not a link, owned by the user. Anything else is left as it is. True
    // when it is now closed to others.
    bool MakePrivate() const;
    // Removes the file. Sets LastErrorCode like CreateAsFolder.
    bool Delete();
    // Renames this file over `target`, replacing it in one step.
    bool MoveTo(const FolderItem& target);
    int LastErrorCode() const { return lastError; }

    bool operator==(const FolderItem& other) const { return path == other.path; }

private:
    QString path;
    int lastError = 0;
};

// The modes of the folders and files made here (folders, text files,
// databases): the user's alone, so that other local users may not even list
// what they hold.
constexpr unsigned PrivateFolderMode = 0700;
constexpr unsigned PrivateFileMode = 0600;

// The folder an environment variable names, taken as bytes. A name that does
// not read as text is reached through this process's handle on the folder
// (made first when `create` is set); empty when the variable is unset.
QString EnvironmentFolder(const char* variable, bool create = false);

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
// Created when missing, as the XDG base-directory rules ask. This and
// PreferencesFolder are the one place that reads the XDG variables.
FolderItem ApplicationDataFolder();
// The user's preferences folder: $XDG_CONFIG_HOME, else ~/.config.
FolderItem PreferencesFolder();
// The running executable (see platform::ExecutablePath).
FolderItem ExecutableFile();
// The folder that holds the application folder (the one whose bin/ holds the
// running executable).
FolderItem FolderHoldingApplication();

}  // namespace platform
