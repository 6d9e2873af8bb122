/*
 * Replaces the message-box function with one that records each message, then runs the optional
 * hook on a copy. The destructor restores the function that was replaced.
 */
#include "support/message_recorder.h"

namespace uitest {

MessageRecorder::MessageRecorder() {
    m_previous = ui::setMessageBoxFunction(
        [this](QWidget*, const QString& caption, const QString& text, ui::MessageIcon icon) {
            // Recorded before the hook runs, so the hook already finds the message in messages().
            m_messages.push_back({caption, text, icon});
            if (m_whileShown) {
                // Copies: it may replace itself, and record messages of its own.
                const WhileShown whileShown = m_whileShown;
                const RecordedMessage shown = m_messages.back();
                whileShown(shown);
            }
        });
}

MessageRecorder::~MessageRecorder() { ui::setMessageBoxFunction(m_previous); }

QStringList MessageRecorder::texts() const {
    QStringList texts;
    for (const RecordedMessage& message : m_messages) texts << message.text;
    return texts;
}

}  // namespace uitest
