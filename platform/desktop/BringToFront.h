#pragma once

class QWidget;

namespace platform {

// Brings `window` to the user from whatever state it is in (hidden,
// minimised, behind other windows, on another workspace): shown on the
// current workspace, restored, raised and active. The program's other
// visible windows come along, a modal one staying on top.
void BringToFront(QWidget* window);

}  // namespace platform
