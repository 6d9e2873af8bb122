#pragma once
// A pseudo-terminal for the simulated driver: the driver serves the master side, a Modbus master
// opens slavePath(). The driver keeps a descriptor of the slave side open itself, so a master
// that closes and reopens the port never makes the master side see a hang-up.
#include "platform/serial_settings.h"

#include <string>

namespace sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pair in raw mode at the line's speed; the master side is non-blocking.
    bool open(const platform::SerialSettings& line);
    void close();
    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    // Lets a master that took the port exclusively (TIOCEXCL) and closed it open it again:
    // the descriptor kept here means the terminal is never closed, so the kernel would keep
    // refusing other opens.
    void releaseExclusiveUse();

private:
    int m_master = -1;
    int m_slaveKeepAlive = -1;
    std::string m_slavePath;
};

}  // namespace sim
