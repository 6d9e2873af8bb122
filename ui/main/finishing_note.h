#pragma once
// The small note the main window shows while it waits, before it closes, for a PDO
// configuration that has begun to change the device: "正在完成PDO配置…". It blocks the other
// windows without a loop of its own; closing it (its close box, Esc) asks for the exit at once.
#include <QDialog>

class QLabel;

namespace ui {

class FinishingNote final : public QDialog {
    Q_OBJECT

public:
    explicit FinishingNote(QWidget* mainWindow);

    // Shows the note centred over the main window.
    void showOver(const QWidget* mainWindow);
};

}  // namespace ui
