/*
 * Switches a port into the kernel's RS-485 mode or low-latency mode and back again. It does this
 * through the four function pointers of a SerialIoctls, so a test can stand in for the kernel.
 * Each enable call reads the current configuration first and returns the part it is about to
 * change. The matching restore call reads the configuration again and writes back only those saved
 * fields.
 */
#include "platform/serial_tuning.h"

#include <cerrno>
#include <linux/serial.h>
#include <linux/tty_flags.h>
#include <sys/ioctl.h>

namespace platform {
namespace {

int systemGetRs485(int fd, serial_rs485* config) { return ::ioctl(fd, TIOCGRS485, config); }
int systemSetRs485(int fd, serial_rs485* config) { return ::ioctl(fd, TIOCSRS485, config); }
int systemGetSerial(int fd, serial_struct* info) { return ::ioctl(fd, TIOCGSERIAL, info); }
int systemSetSerial(int fd, serial_struct* info) { return ::ioctl(fd, TIOCSSERIAL, info); }

}  // namespace

const SerialIoctls& systemSerialIoctls() {
    // A function-local static is built once, so every call returns a reference to the same table.
    static const SerialIoctls ioctls{systemGetRs485, systemSetRs485, systemGetSerial, systemSetSerial};
    return ioctls;
}

std::optional<Rs485Saved> enableRs485(int fd, const SerialIoctls& ioctls) {
    serial_rs485 config{};
    if (ioctls.getRs485(fd, &config) != 0) return std::nullopt;
    // The saved copy is taken before the flags are touched, so restoring puts back exactly what
    // the port had.
    const Rs485Saved saved{config.flags, config.delay_rts_before_send, config.delay_rts_after_send};
    config.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // With RTS_AFTER_SEND cleared, RTS drops once sending ends, the opposite of its level while
    // sending.
    config.flags &= ~static_cast<unsigned>(SER_RS485_RTS_AFTER_SEND);
    if (ioctls.setRs485(fd, &config) != 0) return std::nullopt;
    // The driver writes back what it made of the request; a port that cannot drive RTS this way
    // clears the bits instead of failing.
    if (!(config.flags & SER_RS485_ENABLED) || !(config.flags & SER_RS485_RTS_ON_SEND)) {
        restoreRs485(fd, saved, ioctls);
        // errno is set after restoreRs485 because that call's ioctls could overwrite it.
        errno = EOPNOTSUPP;
        return std::nullopt;
    }
    return saved;
}

void restoreRs485(int fd, const Rs485Saved& saved, const SerialIoctls& ioctls) {
    serial_rs485 config{};
    // Restoring is best effort: a failing get or set is dropped without any report.
    if (ioctls.getRs485(fd, &config) != 0) return;
    config.flags = saved.flags;
    config.delay_rts_before_send = saved.delayBeforeSend;
    config.delay_rts_after_send = saved.delayAfterSend;
    ioctls.setRs485(fd, &config);
}

std::optional<int> requestLowLatency(int fd, const SerialIoctls& ioctls) {
    serial_struct info{};
    // An already set flag gives nothing back, so the caller never clears at close a flag it did
    // not set.
    if (ioctls.getSerial(fd, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY)) return std::nullopt;
    const int previous = info.flags;
    info.flags |= ASYNC_LOW_LATENCY;
    if (ioctls.setSerial(fd, &info) != 0) return std::nullopt;
    return previous;
}

void restoreSerialFlags(int fd, int flags, const SerialIoctls& ioctls) {
    serial_struct info{};
    if (ioctls.getSerial(fd, &info) != 0) return;
    info.flags = flags;
    ioctls.setSerial(fd, &info);
}

}  // namespace platform
