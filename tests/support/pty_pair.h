#pragma once
// A pseudo-terminal pair in raw mode: the test holds the master side, the code under test opens
// slavePath() as its serial device.
#include <string>

namespace testsupport {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    // Hangs up the line as a pulled adapter or a closed peer would.
    void closeMaster();

private:
    int m_master = -1;
    int m_slaveKeepAlive = -1;  // keeps the slave side usable until the code under test opens it
    std::string m_slavePath;
};

}  // namespace testsupport
