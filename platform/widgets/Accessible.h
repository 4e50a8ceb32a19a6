#pragma once

namespace platform {

class Listbox;

// What assistive technologies see of the list and the pop-up menu: the list
// is a table of its shown columns whose check-box cells are check boxes,
// named after their column, that can be toggled; a pop-up menu is named after
// its label, its chosen row being its value. The controls call this once.
void InstallAccessibleControls();

// Tells assistive technologies that the box at `row`, `column` (the list's
// own numbers) changed its mark.
void AnnounceCheckChanged(Listbox* list, int row, int column);

}  // namespace platform
