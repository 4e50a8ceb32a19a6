#pragma once

namespace platform {

// While it lives, the pointer shows that the program is busy, over all of
// its windows. The windows are drawn afresh as it starts: work that keeps the
// event loop waiting would otherwise leave the hole of a dialog just closed
// over them until it ends.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace platform
