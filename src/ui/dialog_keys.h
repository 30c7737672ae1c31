#pragma once
// Keys a dialog reacts to by itself. A Windows form closes on Escape only through a Cancel
// button; the program's windows have none, so Escape must not close them: only their Close
// button, the close box and Alt+F4 (the window system's close request) do.

class QDialog;

namespace marvesk::ui {

// Escape no longer closes the dialog. A control inside it that uses Escape itself (a list that
// drops down, the Calculator's key preview) still sees it first.
void KeepOpenOnEscape(QDialog* dialog);

}  // namespace marvesk::ui
