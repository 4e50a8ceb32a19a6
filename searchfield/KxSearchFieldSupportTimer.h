#pragma once

#include "searchfield/KxSearchFieldSupportInterface.h"

#include <QTimer>

// The caret's blink: fires every 800 ms while switched on.
class KxSearchFieldSupportTimer : public QTimer {
    Q_OBJECT
public:
    explicit KxSearchFieldSupportTimer(KxSearchFieldSupportInterface* caller);
    void Start() { start(); }
    void Stop() { stop(); }

private:
    void Event_Action() { caller->ToggleChariot(); }
    KxSearchFieldSupportInterface* caller;
};
