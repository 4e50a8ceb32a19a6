// The shortcut store: where it lives, and its first-run import.
#include "app/App.h"
#include "app/DefaultFile.h"
#include "app/Globals.h"
#include "app/ProgramFolders.h"
#include "app/SupMisc.h"
#include "platform/storage/Database.h"
#include "platform/storage/FolderItem.h"
#include "platform/storage/TextFile.h"
#include "platform/widgets/Picture.h"

#include <exception>
#include <stdexcept>

namespace {

const char createTable[] =
    "create table Jottle (Description varchar, Shortcut varchar, Category varchar, MenuBar boolean, "
    "Favourite boolean, Notes varchar, ID integer NOT NULL PRIMARY KEY)";

// The import is built under this name and renamed into place only once it is
// complete, so an interrupted import is redone at the next start.
const char importingName[] = "Skeldrake.db.importing";

// Whether the connected store holds the table with every column the program
// reads; on failure the connection's error says what is missing.
bool hasShortcutTable()
{
    return Globals::DB->SQLSelect(QStringLiteral(
               "SELECT Description, Shortcut, Category, MenuBar, Favourite, Notes, ID FROM Jottle LIMIT 0"))
        != nullptr;
}

void removeUnfinishedImport(const platform::FolderItem& folder)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        platform::FolderItem leftover = folder.Child(QLatin1String(importingName) + QLatin1String(suffix));
        if (leftover.Exists())
            leftover.Delete();
    }
}

}  // namespace

void App::OpenDatabase()
{
    platform::FolderItem folder = ProgramFolders::DataFolder();
    ProgramFolders::MakeFolder(folder);
    if (folder.LastErrorCode() != 0) {
        Globals::ErrorBox(QStringLiteral("Unable to create folder ") + SupMisc::QStr(folder.AbsolutePath()));
        Quit(0);
        return;
    }

    Globals::DB = std::make_unique<platform::Database>();
    try {
        const platform::FolderItem store = ProgramFolders::StoreFile();
        if (store.Exists()) {
            Globals::DB->DatabaseFile = store;
            // An empty file or a dropped table opens as a database; without
            // the table every later statement would fail.
            if (!Globals::DB->Connect() || !hasShortcutTable()) {
                Globals::DisplayDatabaseError(false);
                Globals::DB->Close();
                Quit(0);
            }
            return;
        }

        const platform::FolderItem defaults = platform::ResourcesFolder().Child(QStringLiteral("Default"));
        if (!defaults.Exists()) {
            Globals::ErrorBox(QStringLiteral(
                "The defaults do not appear to be in the application bundle, import not possible."));
            Quit(0);
            return;
        }
        auto in = platform::TextInputStream::Open(defaults);
        if (!in)
            throw std::runtime_error("the data file cannot be opened");

        removeUnfinishedImport(folder);
        Globals::DB->DatabaseFile = folder.Child(QLatin1String(importingName));
        if (!CreateDatabaseFile())
            return;

        auto insert = Globals::DB->Prepare(QStringLiteral(
            "INSERT INTO Jottle (Description, Shortcut, Category, MenuBar, Favourite, Notes) VALUES (?, ?, ?, ?, ?, ?)"));
        if (!insert)
            throw std::runtime_error("the table cannot be filled");
        const bool read = DefaultFile::Read(*in, [&](const DefaultFile::Record& r) {
            insert->BindText(1, r.Description);
            insert->BindText(2, r.Shortcut);
            insert->BindText(3, r.Category);
            insert->BindInteger(4, r.MenuBar);
            insert->BindInteger(5, r.Favourite);
            insert->BindText(6, r.Notes);
            // After a failed insert (a full disk) SQLite may have rolled the
            // whole transaction back: going on would build a partial store.
            if (!insert->Run())
                throw std::runtime_error("a record cannot be stored");
        });
        insert.reset();
        in->Close();
        if (!read || !Globals::DB->Commit())
            throw std::runtime_error("the import did not complete");

        // Only a complete store takes the real name.
        Globals::DB->Close();
        platform::FolderItem built = Globals::DB->DatabaseFile;
        if (!built.MoveTo(store))
            throw std::runtime_error("the store cannot be put in place");
        Globals::DB->DatabaseFile = store;
        if (!Globals::DB->Connect(false))
            throw std::runtime_error("the new store cannot be opened");
    } catch (const std::exception&) {
        Globals::DB->Close();
        removeUnfinishedImport(folder);
        Globals::ErrorBox(QStringLiteral("There as an error initialising the database."));
        Quit(0);
    }
}

bool App::CreateDatabaseFile()
{
    if (!Globals::DB->CreateDatabaseFile()) {
        Globals::ErrorBox(QStringLiteral("There was an error when creating the database."));
        Quit(0);
        return false;
    }
    // Without its table the import would commit an empty file.
    if (!Globals::DB->SQLExecute(QLatin1String(createTable)))
        throw std::runtime_error("the table cannot be created");
    return true;
}
