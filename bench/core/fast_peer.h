#pragma once
// A peer on the master side of a pseudo-terminal that answers every 03 request at once with the
// registers asked for, so that a benchmark measures the master and not the slave.
#include <atomic>
#include <string>
#include <thread>

class FastPeer {
public:
    FastPeer();
    ~FastPeer();
    const std::string& devicePath() const { return m_slavePath; }

private:
    void run();
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::thread m_thread;
};
