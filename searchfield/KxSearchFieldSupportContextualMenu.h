#pragma once

#include "platform/widgets/ContextualMenu.h"
#include "searchfield/KxSearchFieldSupportInterface.h"

// The search field's pop-up menu; a chosen row goes back to the field.
class KxSearchFieldSupportContextualMenu : public platform::ContextualMenu {
    Q_OBJECT
public:
    explicit KxSearchFieldSupportContextualMenu(KxSearchFieldSupportInterface* caller) : caller(caller)
    {
        Action = [this](const QString& item) { Event_Action(item); };
    }

private:
    void Event_Action(const QString& item) { caller->MenuAction(item); }
    KxSearchFieldSupportInterface* caller;
};
