/*
 * Builds the texts of a failed SDO transfer and shows them in message boxes: an aborted transfer
 * names the object's index in four hex digits, its subindex and the abort text of the reply's
 * data.
 */
#include "ui/canopen/sdo_messages.h"

#include "platform/str_format.h"
#include "ui/common/display_text.h"
#include "ui/common/message_box.h"

namespace ui {

QString sdoAbortMessage(const SdoBlock& reply) {
    return toDisplayText(platform::strprintf("访问对象(索引号:0x%04X,子索引:%d)传送终止：%s",
                                             static_cast<unsigned>(reply.index), static_cast<int>(reply.subindex),
                                             sdoAbortText(reply.data).c_str()));
}

QString sdoFailureMessage(const driver::SdoResult& failure) {
    if (failure.aborted) return sdoAbortMessage(failure.reply);
    // Any failure that was not an abort is described by the master's text for its result code.
    return toDisplayText(CModbusMaster::resultText(static_cast<unsigned>(failure.result)));
}

void showSdoAbort(QWidget* owner, const SdoBlock& reply) { messageBox(owner, sdoAbortMessage(reply)); }

void showSdoFailure(QWidget* owner, const driver::SdoResult& failure) {
    if (failure.aborted)
        showSdoAbort(owner, failure.reply);
    else
        messageBox(owner, sdoFailureMessage(failure));
}

}  // namespace ui
