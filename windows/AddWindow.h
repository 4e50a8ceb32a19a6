/*
 * Declares the add-shortcut dialog. Each accessor finds a control by the object name
 * CreateControls gives it, and CreateControls wires the Save and Cancel buttons to their handlers.
 * The constructor is private; platform::Window is a friend, which is how instance() gets a dialog
 * through Instance<AddWindow>().
 */
#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

// Adds a personal shortcut. Every opening starts empty; Save stores the
// shortcut and closes, Cancel and Escape close without storing.
class AddWindow : public platform::Window {
    Q_OBJECT
public:
    // The open dialog, or a new one.
    static AddWindow* instance();

    // These strings must stay equal to the names passed to create() in CreateControls.
    platform::PushButton* btnSave() const { return control<platform::PushButton>(QStringLiteral("btnSave")); }
    platform::Label* stMsg() const { return control<platform::Label>(QStringLiteral("stMsg")); }
    platform::PushButton* btnClose() const { return control<platform::PushButton>(QStringLiteral("btnClose")); }
    platform::Label* Label1() const { return control<platform::Label>(QStringLiteral("Label1")); }
    platform::TextField* edDescription() const { return control<platform::TextField>(QStringLiteral("edDescription")); }
    platform::TextField* edShortcut() const { return control<platform::TextField>(QStringLiteral("edShortcut")); }
    platform::Label* Label2() const { return control<platform::Label>(QStringLiteral("Label2")); }
    platform::Label* Label3() const { return control<platform::Label>(QStringLiteral("Label3")); }
    platform::TextArea* edNotes() const { return control<platform::TextArea>(QStringLiteral("edNotes")); }
    platform::CheckBox* cbMenuBar() const { return control<platform::CheckBox>(QStringLiteral("cbMenuBar")); }
    platform::CheckBox* cbFavourite() const { return control<platform::CheckBox>(QStringLiteral("cbFavourite")); }
    platform::Canvas* Canvas1() const { return control<platform::Canvas>(QStringLiteral("Canvas1")); }

    void btnSave_Action();
    void btnClose_Action();
    void Event_Open() override;

private:
    // Friendship gives platform::Window access to the private constructor, Layout and
    // CreateControls.
    friend class platform::Window;
    AddWindow();
    void Layout();
    void CreateControls();
};
