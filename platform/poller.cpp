/*
 * Wraps one epoll set. Add, modify and remove all go through one epoll_ctl helper that tags each
 * event with its own descriptor, and wait hands those descriptors back in the caller's array.
 */
#include "platform/poller.h"

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace platform {
namespace {

bool control(int epollFd, int operation, int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(epollFd, operation, fd, &event) == 0;
}

}  // namespace

// EPOLL_CLOEXEC keeps the set out of any program a child execs; a failed create leaves m_fd
// negative, which valid() reports and the destructor skips.
Poller::Poller() : m_fd(::epoll_create1(EPOLL_CLOEXEC)) {}

Poller::~Poller() {
    if (m_fd >= 0) ::close(m_fd);
}

bool Poller::add(int fd, std::uint32_t events) { return control(m_fd, EPOLL_CTL_ADD, fd, events); }
bool Poller::modify(int fd, std::uint32_t events) { return control(m_fd, EPOLL_CTL_MOD, fd, events); }
bool Poller::remove(int fd) { return control(m_fd, EPOLL_CTL_DEL, fd, 0); }

int Poller::wait(Ready* ready, int capacity, int timeoutMs) {
    constexpr int kMaxEvents = 8;
    epoll_event events[kMaxEvents];
    // At most eight events per call, however large capacity is, so ready needs room only for the
    // smaller of capacity and 8; any others stay ready for the next wait.
    const int count = ::epoll_wait(m_fd, events, capacity < kMaxEvents ? capacity : kMaxEvents, timeoutMs);
    // A signal that cut the wait short reads as a time-out, so a caller simply waits again.
    if (count < 0) return errno == EINTR ? 0 : -1;
    for (int i = 0; i < count; ++i) ready[i] = Ready{events[i].data.fd, events[i].events};
    return count;
}

}  // namespace platform
