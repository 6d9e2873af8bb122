#pragma once
// The identification objects of a slave as captioned text lines ("公司名称:…"), one per object,
// separated by "\r\n": the Read Device Identification request repeated from object 0 for as long
// as the slave says more objects follow. Values arrive as GBK and are returned as UTF-8.
// An answer without a payload (shorter than 7 bytes) cannot say whether the walk is done, and a
// "more follows" that does not move to a later object would never end: both are BadResponse, and
// the text is then left as it was.
#include "modbus/modbus_rtu.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The first request plus 255 continuations at most.
inline constexpr unsigned kMaxIdentificationRequests = 256;

ModbusResult readIdentificationText(CModbusRtu& rtu, int address, std::string& text);

// The walk itself, over any way of asking for the objects from objectId on: `request` fills the
// payload (from the answer's sixth byte, as readDeviceIdentification does) and sets *capacity to
// its length. `pause` comes between two requests.
using IdentificationRequest =
    std::function<ModbusResult(std::uint8_t objectId, std::uint8_t* payload, unsigned* capacity)>;
ModbusResult walkIdentificationObjects(const IdentificationRequest& request, std::chrono::milliseconds pause,
                                       std::string& text);
