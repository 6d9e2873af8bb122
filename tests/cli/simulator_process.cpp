/*
 * Runs the simulator program as a child process serving a pseudo-terminal whose link sits in a
 * fresh temporary directory. The constructor makes the directory and starts the child, and stop
 * signals and waits for it before removing the link. restart reuses the same link path. The
 * destructor stops the child and removes the directory, and ready() is true only if the child
 * printed a line within ten seconds.
 */
#include "simulator_process.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace clitest {

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& options) : m_options(options) {
    char directory[] = "/tmp/qova-cli-test-XXXXXX";
    // If the directory cannot be made, nothing starts, ready() stays false and restart does
    // nothing.
    if (::mkdtemp(directory) == nullptr) return;
    m_directory = directory;
    m_linkPath = m_directory + "/tty";
    start();
}

void SimulatorProcess::start() {
    std::vector<std::string> argv = {QOVA_SIM_PROGRAM, "--link", m_linkPath};
    argv.insert(argv.end(), m_options.begin(), m_options.end());
    m_process = std::make_unique<testsupport::ChildProcess>(argv);
    m_ready = m_process->started() && m_process->waitForLines(1, std::chrono::seconds(10));
}

void SimulatorProcess::stop() {
    if (m_process) {
        m_process->sendSignal(SIGTERM);
        m_process->finish(std::chrono::seconds(5));
        m_process.reset();
    }
    m_ready = false;
    ::unlink(m_linkPath.c_str());  // in case the simulator did not remove its link
}

void SimulatorProcess::restart() {
    stop();
    if (!m_directory.empty()) start();
}

SimulatorProcess::~SimulatorProcess() {
    stop();
    // rmdir only removes an empty directory, which holds because stop has already unlinked the
    // link.
    if (!m_directory.empty()) {
        ::rmdir(m_directory.c_str());
    }
}

}  // namespace clitest
