/*
 * Keeps a window's line buttons enabled only while the session reports no action of that window
 * waiting or running, and while each button's own condition holds. busyChanged for this window,
 * configurationReplaced, add and setUsable all recompute every button through update().
 * setLineButtonEnabled parks the focus on the window while a focused button is disabled and marks
 * the button with a property, so enabling it later can hand the focus back.
 */
#include "ui/session/line_buttons.h"

#include "ui/session/driver_session.h"

#include <QAbstractButton>
#include <QWidget>

namespace ui {
namespace {

// Set on a button that had the focus when it was disabled.
constexpr const char* kKeptFocus = "qovaKeptFocus";

}  // namespace

void setLineButtonEnabled(QAbstractButton* button, bool enabled) {
    QWidget* window = button->window();
    if (!enabled) {
        // Only a button that is still enabled and focused gets the mark, so a repeated disable
        // leaves the mark as it was.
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
    // The focus goes back only when the window itself still holds it, that is, when the person has
    // not moved it meanwhile.
    if (window->focusWidget() == window) button->setFocus(Qt::OtherFocusReason);
}

LineButtons::LineButtons(DriverSession& session, QWidget* window)
    : QObject(window), m_session(session), m_window(window) {
    connect(&session, &DriverSession::busyChanged, this, [this](QObject* owner) {
        // Busy changes of other windows leave these buttons alone.
        if (owner == m_window) update();
    });
    connect(&session, &DriverSession::configurationReplaced, this, [this] {
        for (Entry& entry : m_buttons)
            if (entry.needsRead) entry.usable = false;
        update();
    });
}

void LineButtons::add(QAbstractButton* button, bool usable) {
    // needsRead is !usable: only a button added unusable is made unusable again by
    // configurationReplaced.
    m_buttons.push_back({button, usable, !usable});
    update();
}

void LineButtons::setUsable(QAbstractButton* button, bool usable) {
    for (Entry& entry : m_buttons)
        if (entry.button == button) entry.usable = usable;
    update();
}

void LineButtons::update() {
    const bool free = !m_session.busy(m_window);
    for (const Entry& entry : m_buttons)
        if (entry.button) setLineButtonEnabled(entry.button, entry.usable && free);
}

}  // namespace ui
