/*
 * Turns the serial port's failure reports into message boxes for as long as a ScopedCommMessageBox
 * lives. The constructor installs queueMessageBox as the port's sink, and the destructor passes an
 * empty sink.
 */
#include "ui/common/comm_message_box.h"

#include "serial/comm_port.h"
#include "ui/common/message_box.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <cstdio>
#include <string>

namespace ui {
namespace {

void queueMessageBox(const std::string& caption, const std::string& text) {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no event loop to queue onto, so the report goes to standard
    // error instead.
    if (application == nullptr) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    const QString qCaption = QString::fromStdString(caption);
    const QString qText = QString::fromStdString(text);
    // Queued: the watcher thread may be the one the user-interface thread is about to join.
    QMetaObject::invokeMethod(
        application, [qCaption, qText] { messageBoxWithCaption(nullptr, qCaption, qText); }, Qt::QueuedConnection);
}

}  // namespace

ScopedCommMessageBox::ScopedCommMessageBox() { setCommMessageSink(queueMessageBox); }

ScopedCommMessageBox::~ScopedCommMessageBox() { setCommMessageSink({}); }

}  // namespace ui
