/*
 * Routes every file question through one replaceable function, which by default is Qt's open or
 * save dialog, and adds a suffix to chosen names.
 */
#include "ui/common/file_dialog.h"

#include <QFileDialog>

#include <utility>

namespace ui {
namespace {

QString showRealFileDialog(QWidget* parent, FileDialogKind kind, const QString& caption, const QString& filter) {
    return kind == FileDialogKind::Open ? QFileDialog::getOpenFileName(parent, caption, QString(), filter)
                                        : QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

// Only the user-interface thread asks for files, so a plain variable is enough.
FileDialogFunction& currentFunction() {
    static FileDialogFunction function = showRealFileDialog;
    return function;
}

}  // namespace

FileDialogFunction setFileDialogFunction(FileDialogFunction function) {
    FileDialogFunction previous = std::move(currentFunction());
    // An empty function falls back to Qt's dialog, so askFileName always has something to call.
    currentFunction() = function ? std::move(function) : FileDialogFunction(showRealFileDialog);
    return previous;
}

QString askFileName(QWidget* parent, FileDialogKind kind, const QString& caption, const QString& filter) {
    // Copied before the call so that the function may replace itself while it runs.
    FileDialogFunction function = currentFunction();
    return function(parent, kind, caption, filter);
}

QString withSuffix(const QString& name, const QString& suffix) {
    // Compares without case: "a.JSON" keeps its name, while "a" becomes "a.json".
    if (name.isEmpty() || name.endsWith(suffix, Qt::CaseInsensitive)) return name;
    return name + suffix;
}

}  // namespace ui
