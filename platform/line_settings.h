#pragma once
// Applies line settings with the kernel's termios2 directly. Kept apart because the kernel's
// termios2 headers clash with <termios.h>, and because glibc's tcsetattr refuses parity on a
// pseudo-terminal (whose driver ignores it) where the kernel itself accepts the request.
#include "platform/serial_settings.h"

namespace platform::detail {
bool applyLineSettings(int fd, const SerialSettings& settings);
}
