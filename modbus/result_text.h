#pragma once
#include <string>

// The text the windows show for a ModbusResult; "未定义错误(%02X)" for codes without one.
std::string modbusResultText(unsigned code);
