/*
 * Builds a one-label, application-modal dialog owned by the main window and shows it centred over
 * that window; the fixed-size layout keeps the dialog exactly as large as its text.
 */
#include "ui/main/finishing_note.h"

#include "ui/common/message_box.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

FinishingNote::FinishingNote(QWidget* mainWindow, const QString& text) : QDialog(mainWindow) {
    setObjectName(QStringLiteral("finishingNote"));
    setWindowTitle(applicationName());
    setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("finishingText"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FinishingNote::showOver(const QWidget* mainWindow) {
    // Polishing and sizing first make width() and height() final before they are used for
    // centring.
    ensurePolished();
    adjustSize();
    const QRect over = mainWindow->frameGeometry();
    move(over.left() + (over.width() - width()) / 2, over.top() + (over.height() - height()) / 2);
    show();
    raise();
    activateWindow();
}

}  // namespace ui
