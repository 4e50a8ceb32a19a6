#pragma once

class QWidget;

namespace platform {

enum class Modality {
    // Other windows keep working while the caller waits (the main window).
    None,
    // Other windows are blocked until this one goes (dialogs, message boxes).
    Application,
};

// Shows `window` and returns only when the program has hidden or closed it
// (or destroyed it), serving events meanwhile; minimising it is not hiding it.
// Returns at once while the application is quitting.
void ShowModal(QWidget* window, Modality modality);

// How many modal shows are waiting right now.
int ModalDepth();

}  // namespace platform
