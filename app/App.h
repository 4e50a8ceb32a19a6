#pragma once

#include "platform/Application.h"

// The application object: start-up and quitting, the shortcut store's
// connection and the status item.
class App : public platform::Application {
public:
    // The running application object.
    static App* instance();

    void Event_Open() override;
    void Event_Close() override;

    // Connects Globals::DB to the shortcut store, creating and filling it on
    // the first run; on failure tells the user and quits.
    void OpenDatabase();
    // Creates the store's file and its table; false (after telling the user
    // and quitting) when the file cannot be created.
    bool CreateDatabaseFile();
};
