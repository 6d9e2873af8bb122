#pragma once
// The simulator program qova-tk3-sim serving a pseudo-terminal linked at <tmpdir>/tty, for the
// command-line tool to talk to as it would to a driver on a serial line.
#include "support/child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace clitest {

class SimulatorProcess {
public:
    explicit SimulatorProcess(const std::vector<std::string>& options = {});
    ~SimulatorProcess();  // SIGTERM, then waits for it to end
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Ends the simulator (its pseudo-terminal hangs up and its link goes), as when a driver's
    // USB adapter is pulled.
    void stop();
    // Stops it and starts a new one with the same options on the same link, as when the
    // adapter is plugged in again.
    void restart();

    // True once the simulator has printed its first line (it is serving).
    bool ready() const { return m_ready; }
    const std::string& devicePath() const { return m_linkPath; }
    std::string startupOutput() const { return m_process ? m_process->outputSoFar() : std::string(); }

private:
    void start();

    std::vector<std::string> m_options;
    std::string m_directory;
    std::string m_linkPath;
    std::unique_ptr<testsupport::ChildProcess> m_process;
    bool m_ready = false;
};

}  // namespace clitest
