#include "ui/common/focus_leave.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <utility>

namespace ui {

void FocusLeaveHandlers::add(QLineEdit* field, std::function<void()> handler) {
    m_handlers[field] = handler;
    field->installEventFilter(this);
    connect(field, &QLineEdit::returnPressed, this, std::move(handler));
}

bool FocusLeaveHandlers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusOut) return false;
    // A context menu of the field itself takes the focus for a moment: the edit goes on.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
    if (const auto handler = m_handlers.find(watched); handler != m_handlers.end()) handler->second();
    return false;
}

}  // namespace ui
