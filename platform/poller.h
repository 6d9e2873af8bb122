#pragma once
// A set of descriptors to wait on (epoll). Unlike poll(), another thread may change what the set
// waits for while a thread waits on it, without waking that thread.
#include <cstdint>

namespace platform {

class Poller {
public:
    struct Ready {
        int fd;
        std::uint32_t events;  // EPOLLIN, EPOLLHUP, ...
    };

    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool add(int fd, std::uint32_t events);
    bool modify(int fd, std::uint32_t events);
    bool remove(int fd);
    // Waits up to timeoutMs (-1: no limit); returns how many entries of ready were filled, 0 on
    // time-out or interruption, -1 on error.
    int wait(Ready* ready, int capacity, int timeoutMs);

private:
    int m_fd;
};

}  // namespace platform
