#include "simulator_process.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace clitest {

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& options) {
    char directory[] = "/tmp/qova-cli-test-XXXXXX";
    if (::mkdtemp(directory) == nullptr) return;
    m_directory = directory;
    m_linkPath = m_directory + "/tty";
    std::vector<std::string> argv = {QOVA_SIM_PROGRAM, "--link", m_linkPath};
    argv.insert(argv.end(), options.begin(), options.end());
    m_process = std::make_unique<testsupport::ChildProcess>(argv);
    m_ready = m_process->started() && m_process->waitForLines(1, std::chrono::seconds(10));
}

SimulatorProcess::~SimulatorProcess() {
    if (m_process) {
        m_process->sendSignal(SIGTERM);
        m_process->finish(std::chrono::seconds(5));
    }
    if (!m_directory.empty()) {
        ::unlink(m_linkPath.c_str());  // in case the simulator did not remove its link
        ::rmdir(m_directory.c_str());
    }
}

}  // namespace clitest
