#pragma once
// How a transaction with the driver failed, as one value for every caller: the Modbus exchange
// failed (a slave's exception code, or a local result of the line: port not open, a bad answer,
// a time-out, a request too long), the driver aborted an SDO transfer on an object, or a stop
// request ended the operation before it was sent. Its one text is failureText.
#include "modbus/modbus_result.h"

#include <cstdint>
#include <string>

namespace driver {

// The result of an operation that a stop request ended before it was sent. No transaction gives
// it: a slave's exceptions and the local results all lie in 0..255.
constexpr ModbusResult kStoppedResult = 0x100;

struct Failure {
    enum class Kind {
        None,       // success
        Exception,  // the slave answered with an exception code
        Line,       // a local result: the port, the answer or its time-out failed
        SdoAbort,   // the exchange succeeded and the driver aborted the transfer
        Stopped,    // a stop request ended the operation before it was sent
    };

    ModbusResult result = Success;  // the exchange's result (kStoppedResult for a stop request)
    bool aborted = false;           // the driver answered the SDO request with an abort
    std::uint32_t abortCode = 0;
    std::uint16_t index = 0;     // the object the abort names
    std::uint16_t subindex = 0;  // its subindex as the reply carries it

    Failure() = default;
    // Every Modbus result is a failure value (Success the empty one), so the group operations'
    // results pass for it as they are.
    Failure(ModbusResult exchange) : result(exchange) {}  // NOLINT(google-explicit-constructor)
    static Failure sdoAbort(std::uint32_t code, std::uint16_t index = 0, std::uint16_t subindex = 0);

    bool ok() const { return result == Success && !aborted; }
    bool stopped() const { return result == kStoppedResult; }
    Kind kind() const;
};

// The text of a failure: the result's text ("操作成功" for success, "通讯超时", "未定义错误(%02X)"),
// the abort's reason with its code ("对象字典中对象不存在 (0x06020000)", "未定义终止码(0x%08X)"), or
// "stopped".
std::string failureText(const Failure& failure);

}  // namespace driver
