#include "searchfield/KxSearchFieldSupportTimer.h"

KxSearchFieldSupportTimer::KxSearchFieldSupportTimer(KxSearchFieldSupportInterface* caller) : caller(caller)
{
    setInterval(800);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, [this] { Event_Action(); });
}
