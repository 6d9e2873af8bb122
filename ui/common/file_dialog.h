#pragma once
// The program's file dialogs: Qt's own, asking for a file to open or to save. Tests swap the
// function for one that answers with a path, as they do with the message boxes.
#include <QString>

#include <functional>

class QWidget;

namespace ui {

enum class FileDialogKind { Open, Save };

// The path chosen, or an empty text when the person cancelled.
using FileDialogFunction =
    std::function<QString(QWidget* parent, FileDialogKind kind, const QString& caption, const QString& filter)>;

// Installs a replacement (an empty function restores Qt's dialog) and returns the one before.
FileDialogFunction setFileDialogFunction(FileDialogFunction function);

QString askFileName(QWidget* parent, FileDialogKind kind, const QString& caption, const QString& filter);

// The name with `suffix` (".json") added when it ends otherwise; an empty name stays empty.
QString withSuffix(const QString& name, const QString& suffix);

}  // namespace ui
