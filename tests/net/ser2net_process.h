#pragma once
// ser2net, the serial server of Debian, run by a test in front of a serial device (the simulated
// driver's pseudo-terminal): raw TCP (socket://) or Telnet with RFC 2217 (rfc2217://), on a
// loopback port chosen here, with a configuration file the test writes and removes.
#include "support/child_process.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nettest {

class Ser2netProcess {
public:
    enum class Mode { Raw, Rfc2217 };

    // Starts ser2net for `device` (its line "9600n81" until a client sets another through
    // RFC 2217) and waits until it takes connections. ready() false says why in failure().
    Ser2netProcess(const std::string& device, Mode mode);
    ~Ser2netProcess();  // SIGTERM, then waits for it to end
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    // The program as the build found it; empty when it is not installed.
    static std::string program();
    bool ready() const { return m_ready; }
    const std::string& failure() const { return m_failure; }
    std::uint16_t port() const { return m_port; }
    // "socket://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    std::string url() const;
    // Ends ser2net: its connections drop.
    void stop();

private:
    bool start(const std::string& device);

    Mode m_mode;
    std::string m_directory;
    std::uint16_t m_port = 0;
    bool m_ready = false;
    std::string m_failure;
    std::unique_ptr<testsupport::ChildProcess> m_process;
};

}  // namespace nettest
