/*
 * Allocates a pseudo-terminal pair, sets the terminal raw at the line's speed through the slave
 * descriptor it keeps open, and closes both descriptors again. open() starts from a closed state
 * and, when any step fails, closes what it opened, so the object is either fully open or closed
 * with an empty path.
 */
#include "sim/pseudo_terminal.h"

#include "platform/line_settings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace sim {
namespace {

// The speed of a pseudo-terminal is only a label: one without a Bnnn constant reads as 9600.
speed_t speedConstant(unsigned baud) {
    return platform::standardSpeedFlag(baud).value_or(B9600);
}

bool makeRaw(int fd, const platform::SerialSettings& line) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    cfmakeraw(&settings);
    // cfmakeraw leaves CLOCAL and CREAD as they were, so they are set here to ignore modem lines
    // and enable the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speedConstant(line.baud));
    cfsetospeed(&settings, speedConstant(line.baud));
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

bool PseudoTerminal::open(const platform::SerialSettings& line) {
    close();
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) return false;
    std::array<char, 128> name{};
    // The slave can only be opened once grantpt and unlockpt succeed; ptsname_r fails rather than
    // truncating a path longer than the buffer.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name.data(), name.size()) != 0) {
        close();
        return false;
    }
    m_slavePath = name.data();
    m_slaveKeepAlive = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveKeepAlive < 0 || !makeRaw(m_slaveKeepAlive, line)) {
        close();
        return false;
    }
    return true;
}

void PseudoTerminal::close() {
    if (m_slaveKeepAlive >= 0) ::close(m_slaveKeepAlive);
    if (m_master >= 0) ::close(m_master);
    m_slaveKeepAlive = -1;
    m_master = -1;
    m_slavePath.clear();
}

void PseudoTerminal::releaseExclusiveUse() {
    if (m_slaveKeepAlive >= 0) ioctl(m_slaveKeepAlive, TIOCNXCL);
}

}  // namespace sim
