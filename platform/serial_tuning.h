#pragma once
// The port settings beyond termios that a Modbus line may need: the kernel's RS-485 mode, for
// boards whose UART drives the transceiver itself (RTS high while sending), and the low-latency
// flag of USB adapters, without which an answer can wait a whole latency timer (16 ms on common
// adapters) in the adapter. Both are asked through ioctls on the open descriptor; tests replace
// the ioctl call, since no machine here has such a port.
#include <optional>

struct serial_rs485;
struct serial_struct;

namespace platform {

// The ioctls used here, one function each so a test can stand in for the kernel.
struct SerialIoctls {
    int (*getRs485)(int fd, serial_rs485* config);
    int (*setRs485)(int fd, serial_rs485* config);
    int (*getSerial)(int fd, serial_struct* info);
    int (*setSerial)(int fd, serial_struct* info);
};
const SerialIoctls& systemSerialIoctls();

// The RS-485 configuration a port had before enableRs485 changed it.
struct Rs485Saved {
    unsigned flags = 0;
    unsigned delayBeforeSend = 0;
    unsigned delayAfterSend = 0;
};

// Turns RS-485 mode on: RTS high while sending and low afterwards, with the delays before and
// after sending that the port already has. Returns what to restore at close, or nothing with
// errno set when the port has no RS-485 mode (ENOTTY on a pseudo-terminal) or refuses it.
std::optional<Rs485Saved> enableRs485(int fd, const SerialIoctls& ioctls = systemSerialIoctls());
void restoreRs485(int fd, const Rs485Saved& saved, const SerialIoctls& ioctls = systemSerialIoctls());

// Sets ASYNC_LOW_LATENCY where the driver offers it. Returns the flags to restore at close when it
// changed them; nothing where the port has no such setting or already has it (a quiet no-op).
std::optional<int> requestLowLatency(int fd, const SerialIoctls& ioctls = systemSerialIoctls());
void restoreSerialFlags(int fd, int flags, const SerialIoctls& ioctls = systemSerialIoctls());

}  // namespace platform
