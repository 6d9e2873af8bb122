#pragma once
// The small note the main window shows while it waits, before it closes, for a write sequence
// that has begun to change the device ("正在完成PDO配置…" for a PDO configuration). It blocks the
// other windows without a loop of its own; closing it (its close box, Esc) asks for the exit at
// once.
#include <QDialog>
#include <QString>

class QLabel;

namespace ui {

class FinishingNote final : public QDialog {
    Q_OBJECT

public:
    FinishingNote(QWidget* mainWindow, const QString& text);

    // Shows the note centred over the main window.
    void showOver(const QWidget* mainWindow);
};

}  // namespace ui
