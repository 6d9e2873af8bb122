#pragma once
// The driver's Modbus master: the RTU engine with a 1000 ms response time-out, the port opening
// by baud rate and parity choice, the identification text, and the driver's register-group
// operations (group_operations.cpp, over the table in register_map.h) and SDO tunnel
// (sdo_tunnel.cpp).
#include "driver/register_map.h"
#include "modbus/modbus_rtu.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct SdoBlock;  // driver/sdo.h

class CModbusMaster : public CModbusRtu {
public:
    static constexpr unsigned kResponseTimeoutMs = 1000;

    CModbusMaster();
    ~CModbusMaster() override;

    // Builds "%d,%c,%d,%c" from the baud rate and the parity choice (0 n/2, 1 o/1, 2 e/1,
    // 3 and above n/1) and opens COM<portNumber>.
    bool openPort(unsigned portNumber, int baudRate, int parityChoice);
    void closePort();
    static std::string settingsString(int baudRate, int parityChoice);

    // The text of a Modbus result alone; driver::failureText gives the text of any failure.
    static std::string resultText(unsigned code);

    // Walks the identification objects from object 0 and returns one "caption:value" line per
    // object, lines separated by "\r\n". Values arrive as GBK and are returned as UTF-8.
    ModbusResult readIdentificationText(int address, std::string& text);

    // What a read does with an answer that carries fewer registers than asked for: the windows
    // accept it (the words it did not fill keep what the caller put there, byte-exchanged); the
    // command-line tool refuses it as BadResponse, since it would print or write back values the
    // driver never sent.
    enum class ShortAnswer { Accept, Refuse };

    // Any group of the register table, with its transactions and conversions: after a read every
    // word is in host order, each 32-bit pair holds its host value (u32FromWords) and a text stays
    // in wire order; a write works on a private copy and sends each pair high half first.
    ModbusResult readGroup(int address, const driver::RegisterGroup& group, std::uint16_t* words,
                           ShortAnswer shortAnswer = ShortAnswer::Accept);
    ModbusResult writeGroup(int address, const driver::RegisterGroup& group, const std::uint16_t* words);

    // The named register groups. Reads fill the caller's array (at least the group's word count); writes
    // work on a private copy, so the caller's array is never changed.
    ModbusResult readDeviceInfo(int address, std::uint16_t* words);
    ModbusResult readRealtimeStatus(int address, std::uint16_t* words);
    ModbusResult readGpioA(int address, std::uint16_t* words);
    ModbusResult writeGpioA(int address, const std::uint16_t* words);
    ModbusResult readGpioB(int address, std::uint16_t* words);
    ModbusResult writeGpioB(int address, const std::uint16_t* words);
    ModbusResult readMotionParams(int address, std::uint16_t* words);
    ModbusResult writeMotionParams(int address, const std::uint16_t* words);
    ModbusResult readSignalParams(int address, std::uint16_t* words);
    ModbusResult writeSignalParams(int address, const std::uint16_t* words);
    ModbusResult readSystemParamsB(int address, std::uint16_t* words);
    ModbusResult writeSystemParamsB(int address, const std::uint16_t* words);
    ModbusResult readSystemParamsA(int address, std::uint16_t* words);
    ModbusResult writeSystemParamsA(int address, const std::uint16_t* words);
    ModbusResult readCommParamsA(int address, std::uint16_t* words);
    ModbusResult writeCommParamsA(int address, const std::uint16_t* words);
    ModbusResult readPidParamsA(int address, std::uint16_t* words);
    ModbusResult writePidParamsA(int address, const std::uint16_t* words);
    ModbusResult readPidParamsB(int address, std::uint16_t* words);
    ModbusResult writePidParamsB(int address, const std::uint16_t* words);
    ModbusResult readPresetSpeed(int address, std::uint16_t* words);
    ModbusResult writePresetSpeed(int address, const std::uint16_t* words);
    ModbusResult readSafetyParams(int address, std::uint16_t* words);
    ModbusResult writeSafetyParams(int address, const std::uint16_t* words);
    ModbusResult readCommParamsB(int address, std::uint16_t* words);
    ModbusResult writeCommParamsB(int address, const std::uint16_t* words);

    // Single-register commands.
    ModbusResult writeSpeedCommand(int address, int value);
    ModbusResult writeLockPwm(int address, int value);
    ModbusResult writeRelease(int address);

    // One expedited SDO exchange through registers 0x0200..0x0205: write the request, read the
    // reply back. Exchanges of different threads never interleave.
    ModbusResult sdoTransfer(int address, std::uint8_t command, std::uint16_t index, std::uint8_t subindex,
                             std::uint32_t data, SdoBlock& reply);

private:
    std::mutex m_tunnelLock;
};
