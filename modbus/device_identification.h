#pragma once
// The identification objects of a slave as captioned text lines ("公司名称:…"), one per object,
// separated by "\r\n": the Read Device Identification request repeated from object 0 for as long
// as the slave says more objects follow. Values arrive as GBK and are returned as UTF-8.
#include "modbus/modbus_rtu.h"

#include <string>

// The first request plus 255 continuations at most.
inline constexpr unsigned kMaxIdentificationRequests = 256;

ModbusResult readIdentificationText(CModbusRtu& rtu, int address, std::string& text);
