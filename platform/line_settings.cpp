#include "platform/line_settings.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {

std::optional<unsigned> standardSpeedFlag(unsigned baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
    }
}

}  // namespace platform

namespace platform::detail {
namespace {

// The Bnnn constant of a standard speed, or BOTHER with the speed in c_ispeed/c_ospeed.
tcflag_t speedFlag(unsigned baud) {
    return standardSpeedFlag(baud).value_or(BOTHER);
}

tcflag_t dataBitsFlag(int dataBits) {
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t parityFlags(Parity parity) {
    switch (parity) {
    case Parity::None: return 0;
    case Parity::Odd: return PARENB | PARODD;
    case Parity::Even: return PARENB;
    case Parity::Mark: return PARENB | CMSPAR | PARODD;
    case Parity::Space: return PARENB | CMSPAR;
    }
    return 0;
}

// A pseudo-terminal's kernel side clears the parity-enable bit of whatever it is given and keeps
// the odd bit: there an odd parity reads as Odd, an even one as None.
Parity parityOf(tcflag_t cflag) {
    if (!(cflag & PARENB)) return (cflag & PARODD) && !(cflag & CMSPAR) ? Parity::Odd : Parity::None;
    if (cflag & CMSPAR) return (cflag & PARODD) ? Parity::Mark : Parity::Space;
    return (cflag & PARODD) ? Parity::Odd : Parity::Even;
}

int dataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

// The speed of a Bnnn constant, or c_ospeed for BOTHER (and any constant not listed above).
unsigned speedOf(const struct termios2& tio) {
    const tcflag_t flag = tio.c_cflag & CBAUD;
    for (unsigned baud : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u, 230400u, 460800u, 921600u})
        if (standardSpeedFlag(baud) == flag) return baud;
    return tio.c_ospeed;
}

}  // namespace

std::optional<SerialSettings> readLineSettings(int fd) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
    SerialSettings settings;
    settings.baud = speedOf(tio);
    settings.parity = parityOf(tio.c_cflag);
    settings.dataBits = dataBitsOf(tio.c_cflag);
    settings.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    return settings;
}

bool applyLineSettings(int fd, const SerialSettings& settings) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
    // Raw mode: no line editing, echo, signals, translation or flow control.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CIBAUD cleared: the input speed follows the output speed, whatever another program set.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | dataBitsFlag(settings.dataBits) | parityFlags(settings.parity);
    if (settings.stopBits != StopBits::One) tio.c_cflag |= CSTOPB;
    if (settings.parity != Parity::None) tio.c_iflag |= INPCK;
    const tcflag_t speed = speedFlag(settings.baud);
    tio.c_cflag |= speed;
    tio.c_ispeed = settings.baud;
    tio.c_ospeed = settings.baud;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace platform::detail
