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
};
