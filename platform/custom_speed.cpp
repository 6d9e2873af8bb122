/*
 * Sets any baud rate on a terminal by swapping its Bnnn speed bits for BOTHER with explicit input
 * and output speeds in termios2.
 */
#include "platform/custom_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform::detail {

bool setCustomSpeed(int fd, unsigned baud) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace platform::detail
