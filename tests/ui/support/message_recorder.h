#pragma once
// Replaces the program's message box with a recorder for as long as it lives, so that a test
// sees every message instead of being blocked by it.
#include "ui/common/message_box.h"

#include <QString>
#include <QStringList>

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

private:
    std::vector<RecordedMessage> m_messages;
    ui::MessageBoxFunction m_previous;
};

}  // namespace uitest
