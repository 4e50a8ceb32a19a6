#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

#include <functional>

// What the application asks of its main window. The window itself lives in
// windows/, which builds on app/; it derives from this, and the executable
// registers how to make it.
class MainWindowLink : public platform::Window {
public:
    // The main window: the one that exists, else one made by the registered
    // maker; null when there is neither.
    static MainWindowLink* instance();
    // Ends the main window (at exit).
    static void release();
    static void SetMaker(std::function<MainWindowLink*()> maker);

    // Set once start-up has given the window its stored filter and row; the
    // window saves its settings only from then on.
    bool settingsRestored = false;

    virtual platform::PopupMenu* pmFilter() const = 0;
    virtual void DoTitle() = 0;
    // Refills the list for the current filter and search text, selects the
    // row at `index` (-1: none) and rebuilds the status-bar menu.
    virtual void UpdateList(int index) = 0;

protected:
    explicit MainWindowLink(const platform::WindowSettings& settings);
    ~MainWindowLink() override;
};
