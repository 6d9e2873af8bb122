#pragma once
// The messages of a failed SDO transfer, shared by the communication page and its editors.
#include "driver/sdo_service.h"

#include <QString>

class QWidget;

namespace ui {

// "访问对象(索引号:0x%04X,子索引:%d)传送终止：%s" with the reply's index, subindex and abort text.
QString sdoAbortMessage(const SdoBlock& reply);
// The abort message of an aborted transfer, the result text of a failed exchange.
QString sdoFailureMessage(const driver::SdoResult& failure);
// The abort message of the reply in a message box owned by the window.
void showSdoAbort(QWidget* owner, const SdoBlock& reply);
// The failure's message in a message box owned by the window.
void showSdoFailure(QWidget* owner, const driver::SdoResult& failure);

}  // namespace ui
