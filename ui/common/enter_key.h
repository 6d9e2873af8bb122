#pragma once
// Enter in a field ends the edit and does nothing else. A push button inside a dialog is by
// default an "auto default" button, which Enter in any field of the dialog presses: the first
// such button of a page ("读取") would read the driver and throw away what was typed.
class QWidget;

namespace ui {

// No button in the window (and the pages and windows it holds) is pressed by Enter in a field.
void keepEnterInFields(QWidget* window);

}  // namespace ui
