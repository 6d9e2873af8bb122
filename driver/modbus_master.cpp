#include "driver/modbus_master.h"

#include "modbus/device_identification.h"
#include "modbus/result_text.h"
#include "platform/str_format.h"

#include <algorithm>
#include <cstring>

CModbusMaster::CModbusMaster() { setTimeout(kResponseTimeoutMs); }

CModbusMaster::~CModbusMaster() = default;

std::string CModbusMaster::settingsString(int baudRate, int parityChoice) {
    struct Choice {
        char parity;
        char stopBits;
    };
    static constexpr Choice kChoices[] = {{'n', '2'}, {'o', '1'}, {'e', '1'}, {'n', '1'}};
    // Choices above 3 mean no parity and one stop bit, like the last item of the list; so does a
    // negative one (a list with nothing selected), read as the large unsigned number it is.
    const Choice choice = kChoices[parityChoice >= 0 && parityChoice <= 3 ? parityChoice : 3];
    return platform::strprintf("%d,%c,%d,%c", baudRate, choice.parity, 8, choice.stopBits);
}

bool CModbusMaster::openPort(unsigned portNumber, int baudRate, int parityChoice) {
    return open(portNumber, settingsString(baudRate, parityChoice));
}

void CModbusMaster::closePort() { close(); }

std::string CModbusMaster::resultText(unsigned code) { return modbusResultText(code); }

ModbusResult CModbusMaster::readIdentificationText(int address, std::string& text) {
    return ::readIdentificationText(*this, address, text);
}
