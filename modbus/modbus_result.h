#pragma once
// Result of every transaction and every driver operation: 0 success, 1..255 the slave's
// exception code, and the local codes below (which a slave exception of the same value cannot be
// told apart from).
using ModbusResult = int;

enum ModbusLocalResult : ModbusResult {
    Success = 0,
    PortNotOpen = 128,
    BadResponse = 129,
    ResponseTimeout = 130,
    RequestTooLong = 131,
};
