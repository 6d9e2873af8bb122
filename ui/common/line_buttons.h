#pragma once
// Buttons that use the line are disabled while their window's action runs. Qt hands the focus of
// a button being disabled on to the next field of the window; leaving that field later would run
// its focus handler (a normalisation of its text) on no change of the person's. Here the focus
// stays with the window while the button is disabled, and goes back to the button when it is
// enabled again, unless the person has put it elsewhere meanwhile.
class QAbstractButton;

namespace ui {

void setLineButtonEnabled(QAbstractButton* button, bool enabled);

}  // namespace ui
