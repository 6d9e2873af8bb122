#pragma once
// How a parameter page reaches the driver: through the main window's Modbus master with the main
// window's slave address, reporting a result in one message box.
#include "driver/register_map.h"
#include "modbus/modbus_result.h"

#include <array>
#include <cstdint>

class CDemoDlg;
class CModbusMaster;
class QWidget;

namespace ui {

// The driver answers a register group it does not have with exception 2 ("非法寄存器地址").
inline constexpr ModbusResult kIllegalDataAddress = 2;

// A word buffer that holds any register group; a read into a zeroed one leaves the words the
// group does not transfer at 0.
using GroupWords = std::array<std::uint16_t, driver::kMaxGroupWords>;

CDemoDlg& mainDialog();
CModbusMaster& master();
int slaveAddress();

// resultText of the result in a message box on the page: "操作成功" for 0.
void showResult(QWidget* page, ModbusResult result);

}  // namespace ui
