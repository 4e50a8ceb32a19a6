/*
 * Declares the about dialog. The constructor is private and platform::Window is a friend, so other
 * code reaches the dialog only through instance(). The handlers react to clicks on the e-mail and
 * link labels, to the pointer entering and leaving them, to the OK button and to the window
 * opening.
 */
#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

// The product's name, version, copyright line and contact links.
class AboutWindow : public platform::Window {
    Q_OBJECT
public:
    static AboutWindow* instance();

    // Each accessor returns the child whose object name matches its string, so a renamed control
    // must be renamed here too.
    platform::Label* stProgramName() const { return control<platform::Label>(QStringLiteral("stProgramName")); }
    platform::Label* stVersion() const { return control<platform::Label>(QStringLiteral("stVersion")); }
    platform::Label* stCopyright() const { return control<platform::Label>(QStringLiteral("stCopyright")); }
    platform::Label* stEmail() const { return control<platform::Label>(QStringLiteral("stEmail")); }
    platform::Label* stURL() const { return control<platform::Label>(QStringLiteral("stURL")); }
    platform::Canvas* Canvas1() const { return control<platform::Canvas>(QStringLiteral("Canvas1")); }
    platform::PushButton* btnOk() const { return control<platform::PushButton>(QStringLiteral("btnOk")); }

    bool stEmail_MouseDown(int x, int y);
    void stEmail_MouseEnter();
    void stEmail_MouseExit();
    bool stURL_MouseDown(int x, int y);
    void stURL_MouseEnter();
    void stURL_MouseExit();
    void btnOk_Action();
    void Event_Open() override;

private:
    friend class platform::Window;
    AboutWindow();
    void Layout();
    void CreateControls();
};
