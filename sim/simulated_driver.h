#pragma once
// A simulated QOVA-TK3: a Modbus RTU slave with the driver's register map, simple motor
// dynamics, the SDO tunnel over a CiA 301 object dictionary and Read Device Identification.
// It serves one side of a pseudo-terminal (the other side is what a master opens) or a real
// serial device, on a thread of its own, until stopped.
#include "platform/serial_settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    std::uint8_t address = 1;
    platform::SerialSettings line{9600, platform::Parity::Even, 8, platform::StopBits::One};
    bool pace = false;            // send each byte at the character time of the line
    // Act on a request only once its bytes would have crossed the line at its speed, counted from
    // when it came in whole: a pseudo-terminal hands a master's request over at once, where a real
    // line takes its characters' time. With pace, both directions take their wire time.
    bool paceRequests = false;
    bool noBlockB = false;        // 0x0070..0x0073 answer exception 2
    bool noExtPid = false;        // 0x0098..0x009F answer exception 2
    bool noGpioB = false;         // 0x0055..0x0058 answer exception 2
    int mappingEntries = 8;       // PDO mapping subindices above this abort
    bool strictCanopen = false;   // refuse PDO changes as a CiA 301 device does (sim/object_dictionary.h)
    bool silent = false;          // never answer
    unsigned badCrcEvery = 0;     // every Nth answer carries a wrong CRC (0 = never)
    unsigned delayMs = 0;         // answer this late
    // Take only the frames of a master whose line has the options' speed, parity and stop bits.
    // A pseudo-terminal carries bytes whatever either side's settings; on a real line a master
    // at another setting sends what the driver receives as noise, and gets no answer. (A
    // pseudo-terminal keeps no parity-enable bit: there even parity and none look alike.)
    bool matchLine = false;
};

class DriverModel;  // sim/driver_model.h

class SimulatedDriver {
public:
    explicit SimulatedDriver(SimOptions options = {});
    ~SimulatedDriver();  // stops and joins the serving thread
    SimulatedDriver(const SimulatedDriver&) = delete;
    SimulatedDriver& operator=(const SimulatedDriver&) = delete;

    // Opens a pseudo-terminal and starts serving its master side; slavePath() is then the
    // device a Modbus master opens.
    bool startOnPseudoTerminal();
    // Serves a real serial device with the options' line settings.
    bool startOnDevice(const std::string& path);
    void stop();
    bool running() const;
    std::string slavePath() const;

    // For tests: the register image, the faults, and the frames received.
    std::uint16_t holdingRegister(std::uint16_t address) const;
    void setHoldingRegister(std::uint16_t address, std::uint16_t value);
    void setSilent(bool silent);
    void setDelayMs(unsigned delayMs);
    // A register range that answers the exception, or (nullopt) no answer at all, to every request
    // that touches it; an object whose SDO requests abort with the code, or (nullopt) whose
    // request is not answered. clearFaults() removes both kinds.
    void setRegisterFault(std::uint16_t first, std::uint16_t count, std::optional<std::uint8_t> exception);
    void setObjectFault(std::uint16_t index, std::uint8_t subindex, std::optional<std::uint32_t> abortCode);
    void clearFaults();
    std::vector<std::vector<std::uint8_t>> receivedFrames() const;
    void clearReceivedFrames();

    // Frames are every run of bytes the driver took as one frame on the line, whatever their
    // address or CRC; the newest kMaxRecordedFrames are kept. A status word set with
    // setHoldingRegister stays at that value (the motor model no longer writes it).
    static constexpr std::size_t kMaxRecordedFrames = 10000;
    // The value an SDO upload of the object would give, or nothing if it does not exist.
    std::optional<std::uint32_t> objectValue(std::uint16_t index, std::uint8_t subindex) const;
    // How many times the parameters were stored through object 0x1010.
    unsigned storeCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim
