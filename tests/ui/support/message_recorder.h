#pragma once
// Replaces the program's message box with a recorder for as long as it lives, so that a test
// sees every message instead of being blocked by it.
#include "ui/common/message_box.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace uitest {

struct RecordedMessage {
    QString caption;
    QString text;
    ui::MessageIcon icon;
};

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<RecordedMessage>& messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

    // What happens while a message is "shown", after it was recorded: a real message box runs an
    // event loop until the person closes it, and a test that runs one here sees what the window
    // does behind the box. Nothing by default: the box closes at once.
    using WhileShown = std::function<void(const RecordedMessage&)>;
    void setWhileShown(WhileShown whileShown) { m_whileShown = std::move(whileShown); }

private:
    std::vector<RecordedMessage> m_messages;
    WhileShown m_whileShown;
    ui::MessageBoxFunction m_previous;
};

}  // namespace uitest
