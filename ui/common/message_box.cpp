/*
 * Routes every message box through one replaceable function. The default builds a modal
 * QMessageBox with the application name as caption and a single OK button relabelled "确定". The
 * std::string overload converts core text first.
 */
#include "ui/common/message_box.h"

#include "ui/common/display_text.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace ui {
namespace {

void showRealMessageBox(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) {
    // Only Warning maps to a warning icon; None shows no icon.
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    // exec blocks until the box is closed, running a nested event loop meanwhile.
    box.exec();
}

// Only the user-interface thread shows message boxes, so a plain variable is enough.
MessageBoxFunction& currentFunction() {
    static MessageBoxFunction function = showRealMessageBox;
    return function;
}

}  // namespace

QString applicationName() { return QStringLiteral("QovaDrive"); }

MessageBoxFunction setMessageBoxFunction(MessageBoxFunction function) {
    MessageBoxFunction previous = std::move(currentFunction());
    // An empty function restores the real box. The previous function is moved out and returned so
    // that a test can reinstall it.
    currentFunction() = function ? std::move(function) : MessageBoxFunction(showRealMessageBox);
    return previous;
}

void messageBoxWithCaption(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) {
    // A copy, so that a recorder may replace itself while it runs.
    MessageBoxFunction function = currentFunction();
    function(parent, caption, text, icon);
}

void messageBox(QWidget* parent, const QString& text, MessageIcon icon) {
    messageBoxWithCaption(parent, applicationName(), text, icon);
}

void messageBox(QWidget* parent, const std::string& utf8Text, MessageIcon icon) {
    messageBox(parent, toDisplayText(utf8Text), icon);
}

}  // namespace ui
