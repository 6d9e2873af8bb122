#include "platform/serial_device.h"

#include "platform/descriptor_io.h"
#include "platform/line_settings.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

SerialDevice::~SerialDevice() { close(); }

bool SerialDevice::open(const std::string& path) {
    m_rs485Refused = false;
    if (isOpen()) {
        m_lastError = EBUSY;
        return false;
    }
    if (path.empty()) {
        m_lastError = ENOENT;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    // flock keeps out a second program, root included; TIOCEXCL keeps out plain opens by
    // other users. Both are advisory on some drivers, so only flock must succeed. A lock held
    // elsewhere is reported as a busy device rather than as "try again".
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    m_lastError = 0;
    ::ioctl(fd, TIOCEXCL);
    m_savedSerialFlags = requestLowLatency(fd, m_ioctls);
    m_savedRs485.reset();
    {
        std::lock_guard lock(m_icountMutex);
        m_lastIcount.reset();
        m_icountUnsupported = false;
    }
    m_fd.store(fd);
    takeLineErrors();  // start the error counters from now
    return true;
}

void SerialDevice::close() {
    const int fd = m_fd.exchange(-1);
    if (fd < 0) return;
    if (m_savedRs485) restoreRs485(fd, *m_savedRs485, m_ioctls);
    if (m_savedSerialFlags) restoreSerialFlags(fd, *m_savedSerialFlags, m_ioctls);
    m_savedRs485.reset();
    m_savedSerialFlags.reset();
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

std::string SerialDevice::lastErrorText() const {
    const int error = m_lastError.load();
    if (error == 0) return {};
    // generic_category gives the C library's text without strerror's shared buffer.
    const std::string reason = std::generic_category().message(error);
    return m_rs485Refused ? "no RS-485 mode on this device (" + reason + ")" : reason;
}

bool SerialDevice::enableRs485() {
    const int fd = m_fd.load();
    if (fd < 0) {
        m_lastError = EBADF;
        return false;
    }
    errno = 0;
    m_savedRs485 = platform::enableRs485(fd, m_ioctls);
    if (m_savedRs485) return true;
    m_lastError = errno != 0 ? errno : EOPNOTSUPP;
    m_rs485Refused = true;
    return false;
}

bool SerialDevice::applySettings(const SerialSettings& settings) {
    const int fd = m_fd.load();
    if (fd < 0 || settings.baud == 0) {
        m_lastError = fd < 0 ? EBADF : EINVAL;
        return false;
    }
    errno = 0;
    m_rs485Refused = false;
    if (detail::applyLineSettings(fd, settings)) return true;
    m_lastError = errno != 0 ? errno : EINVAL;
    return false;
}

int SerialDevice::inputQueueCount() const {
    int count = 0;
    return ::ioctl(m_fd.load(), FIONREAD, &count) == 0 ? count : -1;
}

LineErrors SerialDevice::takeLineErrors() {
    LineErrors errors;
    std::lock_guard lock(m_icountMutex);
    if (m_icountUnsupported) return errors;
    serial_icounter_struct now{};
    if (::ioctl(m_fd.load(), TIOCGICOUNT, &now) != 0) {
        // Pseudo-terminals and some adapters count no line errors; do not ask again.
        m_icountUnsupported = errno == ENOTTY || errno == EINVAL;
        return errors;
    }
    errors.supported = true;
    const IcountSnapshot current{now.frame, now.parity, now.overrun + now.buf_overrun, now.brk};
    if (m_lastIcount) {
        errors.frame = static_cast<unsigned>(current.frame - m_lastIcount->frame);
        errors.parity = static_cast<unsigned>(current.parity - m_lastIcount->parity);
        errors.overrun = static_cast<unsigned>(current.overrun - m_lastIcount->overrun);
        errors.brk = static_cast<unsigned>(current.brk - m_lastIcount->brk);
    }
    m_lastIcount = current;
    return errors;
}

bool SerialDevice::purge(bool input, bool output) {
    if (!input && !output) return true;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::tcflush(m_fd.load(), which) == 0;
}

bool SerialDevice::raiseRts() {
    int bits = TIOCM_RTS;
    return ::ioctl(m_fd.load(), TIOCMBIS, &bits) == 0;
}

std::optional<int> SerialDevice::modemStatus() const {
    int bits = 0;
    if (::ioctl(m_fd.load(), TIOCMGET, &bits) != 0) return std::nullopt;
    return bits;
}

WaitResult SerialDevice::waitForInput(int timeoutMs, int wakeFd) const {
    short revents = 0;
    const WaitResult waited = waitForEventsOrWake(m_fd.load(), POLLIN, timeoutMs, wakeFd, revents);
    if (waited != WaitResult::Readable) return waited;
    // A hung-up pseudo-terminal reports POLLIN too, and reads 0 bytes for ever: hang-up first.
    if (revents & (POLLHUP | POLLERR)) return WaitResult::Hangup;
    if (revents & POLLIN) return WaitResult::Readable;
    return WaitResult::Error;  // POLLNVAL: the descriptor was closed under us
}

ReadResult SerialDevice::readAvailable(std::uint8_t* buffer, std::size_t capacity) {
    ReadResult result;
    if (capacity == 0) return result;
    // In raw mode with VMIN = VTIME = 0 an empty queue reads as 0 bytes (another thread may have
    // taken what poll announced); only an error such as EIO after a hang-up means the line is gone.
    const ssize_t n = ::read(m_fd.load(), buffer, capacity);
    if (n > 0)
        result.count = static_cast<std::size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
        result.hangup = true;
    return result;
}

bool SerialDevice::writeAll(const std::uint8_t* data, std::size_t length, int timeoutMs) {
    return writeAllWithin(m_fd, DescriptorKind::Device, data, length, timeoutMs);
}

}  // namespace platform
