#pragma once
// How a window tells a person that a transaction failed: the failure's text in a message box,
// an SDO abort naming its object.
#include "driver/failure.h"

#include <QString>

class QWidget;

namespace ui {

// "访问对象(索引号:0x%04X,子索引:%d)传送终止：%s" for an abort, with the object the driver's reply
// names; failureText of anything else ("操作成功" for success).
QString failureMessage(const driver::Failure& failure);
// The failure's message in a message box owned by the window.
void showFailure(QWidget* owner, const driver::Failure& failure);

}  // namespace ui
