#include "app/Entry.h"

#include "app/App.h"
#include "app/FileTypes1.h"
#include "app/Globals.h"
#include "app/MainWindowLink.h"
#include "app/MenuBar1.h"
#include "app/ProgramFolders.h"
#include "platform/desktop/SingleInstance.h"
#include "searchfield/KxSearchFieldSupportCore.h"

#include <memory>

namespace Entry {

namespace {
std::unique_ptr<App> theApp;
std::unique_ptr<platform::SingleInstance> instanceServer;
}

int Main(int& argc, char** argv)
{
    Globals::ColouriseIcon = false;
    return platform::Run(argc, argv, {
        .startup = Startup,
        .shutdown =
            [] {
                Globals::DB.reset();
                MainWindowLink::release();
                MenuBar1::release();
                KxSearchFieldSupportCore::Release();
                FileTypes1::pAny = {};
                theApp.reset();
                instanceServer.reset();
            },
        // A second launch brings the running copy forward and ends, before it
        // could open the store or write the preferences.
        .claim =
            [] {
                // The lock lives beside the store, so the store's folder
                // comes first; a folder that cannot be made is reported when
                // the store opens.
                platform::FolderItem folder = ProgramFolders::DataFolder();
                ProgramFolders::MakeFolder(folder);
                instanceServer = std::make_unique<platform::SingleInstance>();
                if (instanceServer->Claim(ProgramFolders::StartLock(), [] {
                        if (theApp)
                            theApp->ShowAtRequest();
                    }))
                    return true;
                instanceServer.reset();
                return false;
            },
    });
}

void Startup()
{
    RegisterPlugins();
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
    MakeDefaultView();
}

void RegisterPlugins()
{
    // The status item, its menu, the login item and the launcher are all part
    // of the platform layer, linked in; nothing is loaded at run time.
}

void InitFileTypes()
{
    FileTypes1::pAny = {QStringLiteral("special/any"), QStringLiteral("????"), QStringLiteral("????"), {}};
}

void NewAppInstance()
{
    theApp = std::make_unique<App>();
    theApp->setMenuBar(MenuBar1::instance());
}

void ApplicationAddMenuHandlers()
{
    // The application object handles no menu item itself; the main window does.
}

void MakeDefaultView()
{
    MainWindowLink::instance();
}

}  // namespace Entry
