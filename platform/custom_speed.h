#pragma once
// Speeds without a Bnnn constant, through termios2 and BOTHER. Kept apart because the kernel's
// termios2 headers clash with <termios.h>.
namespace platform::detail {
bool setCustomSpeed(int fd, unsigned baud);
}
