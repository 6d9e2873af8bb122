#include "support/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slaveKeepAlive, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw from the start: a line discipline that echoes would send every request straight back.
    termios tio{};
    ::tcgetattr(m_slaveKeepAlive, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slaveKeepAlive, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);  // programs the tests start must not hold the line
    ::fcntl(m_slaveKeepAlive, F_SETFD, FD_CLOEXEC);
    m_slavePath = name;
}

PtyPair::~PtyPair() {
    closeMaster();
    if (m_slaveKeepAlive >= 0) ::close(m_slaveKeepAlive);
}

void PtyPair::closeMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

}  // namespace testsupport
