#pragma once

#include <QString>

// How the search field's menu and caret timer call back into it.
class KxSearchFieldSupportInterface {
public:
    virtual ~KxSearchFieldSupportInterface() = default;
    // A row of the search menu was chosen.
    virtual void MenuAction(const QString& item) = 0;
    // The caret timer fired.
    virtual void ToggleChariot() = 0;
};
