#pragma once

class QWidget;

namespace platform {

enum class Modality {
    // Other windows keep working while the caller waits (the main window).
    None,
    // Other windows are blocked until this one goes (dialogs, message boxes).
    Application,
};

// Shows `window` and returns only when it has been hidden or closed (or
// destroyed), serving events meanwhile. Returns at once while the application
// is quitting.
void ShowModal(QWidget* window, Modality modality);

// How many modal shows are waiting right now.
int ModalDepth();

}  // namespace platform
