/*
 * Runs ser2net as a child process in front of a serial device, writing its YAML configuration and
 * pid file into a temporary directory that the destructor removes. The constructor makes the
 * directory once, then calls start up to three times. Each attempt picks a port, writes the
 * configuration, launches ser2net and polls the port until it accepts, the child prints something,
 * or 10 s pass. stop sends SIGTERM and keeps ser2net's stderr as the failure text when no reason
 * was recorded. Tests read the outcome through ready() and failure().
 */
#include "ser2net_process.h"

#include "tcp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace nettest {
namespace {

using namespace std::chrono_literals;

constexpr int kStartAttempts = 3;  // a port taken by someone else between choosing and binding

// Connecting to the port and closing at once tests whether ser2net accepts yet. If socket fails,
// connect on -1 fails too and the result is false.
bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

std::string Ser2netProcess::program() { return QOVA_SER2NET; }

Ser2netProcess::Ser2netProcess(const std::string& device, Mode mode) : m_mode(mode) {
    if (program().empty()) {
        m_failure = "ser2net is not installed; scripts/setup installs it";
        return;
    }
    char directory[] = "/tmp/qova-ser2net-XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        m_failure = "no temporary directory";
        return;
    }
    m_directory = directory;
    // The loop stops at the first successful start. m_failure keeps the reason from the latest
    // failed attempt.
    for (int attempt = 0; attempt < kStartAttempts && !m_ready; ++attempt) m_ready = start(device);
}

// ser2net 4's YAML: one connection, the accepter on the loopback, the device as a serial
// device without modem control lines (a pseudo-terminal has none). kickolduser lets the next
// connection in at once when a test reconnects.
bool Ser2netProcess::start(const std::string& device) {
    // Each attempt takes a fresh port and rewrites the same configuration file.
    m_port = closedPort();
    const std::string config = m_directory + "/ser2net.yaml";
    {
        std::ofstream file(config);
        file << "%YAML 1.1\n---\n"
             << "connection: &qova\n"
             << "    accepter: " << (m_mode == Mode::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
             << m_port << "\n"
             << "    enable: on\n"
             << "    options:\n"
             << "      kickolduser: true\n"
             << "    connector: serialdev," << device << ",9600n81,local\n";
    }
    // The pid file goes into the test's directory so the destructor can remove it.
    m_process = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{program(), "-n", "-u", "-c", config, "-P", m_directory + "/ser2net.pid"});
    if (!m_process->started()) {
        m_failure = "ser2net did not start";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts(m_port)) return true;
        // Any line printed within 20 ms ends the wait early instead of polling until the deadline.
        if (m_process->waitForLines(1, 20ms)) break;  // it wrote something: it failed
    }
    // Ends the failed child so that a later attempt starts from no running ser2net.
    stop();
    m_failure = "ser2net took no connection on port " + std::to_string(m_port);
    return false;
}

std::string Ser2netProcess::url() const {
    return std::string(m_mode == Mode::Rfc2217 ? "rfc2217" : "socket") + "://127.0.0.1:" + std::to_string(m_port);
}

void Ser2netProcess::stop() {
    if (!m_process) return;
    m_process->sendSignal(SIGTERM);
    const testsupport::ProgramResult result = m_process->finish(5s);
    // ser2net's stderr becomes the failure only when no earlier reason was recorded.
    if (!result.err.empty() && m_failure.empty()) m_failure = result.err;
    m_process.reset();
}

// An empty m_directory means mkdtemp was never reached or failed, so nothing was written. The two
// files are unlinked first because rmdir needs an empty directory.
Ser2netProcess::~Ser2netProcess() {
    stop();
    if (m_directory.empty()) return;
    ::unlink((m_directory + "/ser2net.yaml").c_str());
    ::unlink((m_directory + "/ser2net.pid").c_str());
    ::rmdir(m_directory.c_str());
}

}  // namespace nettest
