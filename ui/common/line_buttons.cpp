#include "ui/common/line_buttons.h"

#include <QAbstractButton>

namespace ui {
namespace {

// Set on a button that had the focus when it was disabled.
constexpr const char* kKeptFocus = "qovaKeptFocus";

}  // namespace

void setLineButtonEnabled(QAbstractButton* button, bool enabled) {
    QWidget* window = button->window();
    if (!enabled) {
        if (button->isEnabled() && button->hasFocus()) {
            button->setProperty(kKeptFocus, true);
            window->setFocus(Qt::OtherFocusReason);
        }
        button->setEnabled(false);
        return;
    }
    button->setEnabled(true);
    if (!button->property(kKeptFocus).toBool()) return;
    button->setProperty(kKeptFocus, false);
    if (window->focusWidget() == window) button->setFocus(Qt::OtherFocusReason);
}

}  // namespace ui
