#pragma once
// The serial devices of the machine, as the kernel lists them in /sys/class/tty: every tty with
// a real device behind it (a UART, a USB adapter, a Bluetooth link), each with the stable names
// udev gives it under /dev/serial/by-id. Virtual terminals, pseudo-terminals and the legacy
// 8250 ports the kernel registers without a UART behind them are left out.
#include <string>
#include <vector>

namespace platform {

struct SerialPortInfo {
    std::string device;             // "/dev/ttyUSB0"
    std::string driver;             // the kernel driver of the hardware: "ftdi_sio", "serial"; may be empty
    std::vector<std::string> byId;  // "/dev/serial/by-id/usb-FTDI_...-if00-port0", sorted
};

// Looks under root (sys/class/tty, dev, dev/serial/by-id): "/" on the machine, a directory laid
// out alike in a test. The paths given back are the machine's (without root). Devices in natural
// order: ttyS2 before ttyS10.
std::vector<SerialPortInfo> listSerialPorts(const std::string& root = "/");

// Natural order of device names: the digits at the end compare as a number.
bool deviceNameLess(const std::string& a, const std::string& b);

}  // namespace platform
