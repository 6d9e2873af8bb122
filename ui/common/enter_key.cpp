/*
 * Clears the default and auto-default flags of every push button under the window, nested ones
 * included.
 */
#include "ui/common/enter_key.h"

#include <QPushButton>
#include <QWidget>

namespace ui {

void keepEnterInFields(QWidget* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

}  // namespace ui
