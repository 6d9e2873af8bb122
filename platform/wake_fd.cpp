#include "platform/wake_fd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

WakeFd::WakeFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
    if (m_fd >= 0) ::close(m_fd);
}

void WakeFd::signal() {
    const std::uint64_t one = 1;
    // A full counter already wakes every waiter; nothing to do on EAGAIN.
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

void WakeFd::drain() {
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(m_fd, &value, sizeof value);
}

}  // namespace platform
