/*
 * Turns a driver failure into display text for a message box, adding the object's index and
 * subindex when the failure is an SDO abort.
 */
#include "ui/common/failure_message.h"

#include "platform/str_format.h"
#include "ui/common/display_text.h"
#include "ui/common/message_box.h"

namespace ui {

QString failureMessage(const driver::Failure& failure) {
    if (failure.kind() != driver::Failure::Kind::SdoAbort) return toDisplayText(driver::failureText(failure));
    // The index shows as four hex digits and the subindex in decimal, so index 0x1006 subindex 0
    // reads "索引号:0x1006,子索引:0".
    return toDisplayText(platform::strprintf("访问对象(索引号:0x%04X,子索引:%d)传送终止：%s",
                                             static_cast<unsigned>(failure.index), static_cast<int>(failure.subindex),
                                             driver::failureText(failure).c_str()));
}

void showFailure(QWidget* owner, const driver::Failure& failure) { messageBox(owner, failureMessage(failure)); }

}  // namespace ui
