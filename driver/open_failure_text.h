#pragma once
// What a failed open of a line says, the same in the window and on the command line.
#include "driver/modbus_master.h"

#include <string>

namespace driver {

// "打开串口失败: DEVICE: REASON" (": REASON" left out when there is none), REASON the system's
// text ("Connection refused") or what a serial server answered.
std::string openFailureText(const std::string& devicePath, const std::string& reason);
// The same for the master's last failed open.
std::string openFailureText(const std::string& devicePath, const CModbusMaster& master);

}  // namespace driver
