/*
 * Declares the print dialog window, which reaches its controls by name, handles the Print and
 * Cancel actions and the open event, and supplies the list rows for PrintLayout.
 */
#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"
#include "windows/PrintLayout.h"

#include <QGroupBox>
#include <QRadioButton>
#include <functional>

class QPrinter;

// Prints the main list, all of it or its selected rows.
class PrintWindow : public platform::Window {
    Q_OBJECT
public:
    static PrintWindow* instance();

    // Each accessor looks its control up by object name on every call, so each string must match
    // the name the control was created with.
    platform::PushButton* btnPrint() const { return control<platform::PushButton>(QStringLiteral("btnPrint")); }
    platform::PushButton* btnCancel() const { return control<platform::PushButton>(QStringLiteral("btnCancel")); }
    platform::Label* Label1() const { return control<platform::Label>(QStringLiteral("Label1")); }
    QGroupBox* GroupBox1() const { return control<QGroupBox>(QStringLiteral("GroupBox1")); }
    QRadioButton* rbAll() const { return control<QRadioButton>(QStringLiteral("rbAll")); }
    QRadioButton* rbSelected() const { return control<QRadioButton>(QStringLiteral("rbSelected")); }
    platform::Canvas* Canvas1() const { return control<platform::Canvas>(QStringLiteral("Canvas1")); }

    void btnPrint_Action();
    void btnCancel_Action();
    void Event_Open() override;

    // The main list as the pages show it.
    static PrintLayout::Rows ListRows();

private:
    friend class platform::Window;
    // The constructor is private and platform::Window is a friend, so only this class and
    // platform::Window can construct it; other code obtains it through instance().
    PrintWindow();
    void Layout();
    void CreateControls();
};
