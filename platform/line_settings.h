#pragma once
// Applies line settings with the kernel's termios2 directly, and names the standard speeds for
// code that sets a speed through <termios.h>. Kept apart because the kernel's termios2 headers
// clash with <termios.h>, and because glibc's tcsetattr refuses parity on a pseudo-terminal
// (whose driver ignores it) where the kernel itself accepts the request.
#include "platform/serial_settings.h"

#include <optional>

namespace platform {
// The termios Bnnn constant of a standard speed, or nothing for a speed without one (termios2
// then takes it through BOTHER). <termios.h> and the kernel's termbits share these values.
std::optional<unsigned> standardSpeedFlag(unsigned baud);
}  // namespace platform

namespace platform::detail {
bool applyLineSettings(int fd, const SerialSettings& settings);
// The speed, parity, data and stop bits the terminal is set to. On a pseudo-terminal's master
// side these are the settings of its slave side, which the program at the other end chose; a
// pseudo-terminal keeps no parity-enable bit, so even parity reads as none there (odd as odd).
std::optional<SerialSettings> readLineSettings(int fd);
}
