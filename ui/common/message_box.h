#pragma once
// Every message box of the program goes through here: the application's name as caption and an
// OK button. Tests swap the function for a recorder so that no box blocks them. A box shown by an
// update or outcome of a driver-session job holds the updates behind it until it is closed
// (ui/session/driver_session.h).
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace ui {

enum class MessageIcon { None, Warning };

// The caption of every message box ("the application's name").
QString applicationName();

using MessageBoxFunction =
    std::function<void(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon)>;

// Installs a replacement (an empty function restores the real message box) and returns the one
// that was installed before.
MessageBoxFunction setMessageBoxFunction(MessageBoxFunction function);

void messageBox(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::None);
// Text from the core (UTF-8, "\r\n" line breaks).
void messageBox(QWidget* parent, const std::string& utf8Text, MessageIcon icon = MessageIcon::None);
void messageBoxWithCaption(QWidget* parent, const QString& caption, const QString& text,
                           MessageIcon icon = MessageIcon::None);

}  // namespace ui
