// qova-tk3-sim: a simulated QOVA-TK3 on a pseudo-terminal (or a serial port, or behind a TCP
// listener) until SIGINT or SIGTERM. The first line of output is the path or address a Modbus
// master opens.
#include "sim/command_line.h"
#include "sim/network_listener.h"
#include "sim/simulated_driver.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

constexpr int kFailureExitCode = 1;

std::string linkTarget(const std::string& linkPath) {
    std::string target(4096, '\0');
    const ssize_t length = readlink(linkPath.c_str(), target.data(), target.size());
    if (length < 0) return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Makes linkPath a symbolic link to target. A symbolic link already there (one left by a run
// that was killed) is replaced; anything else at that path is left alone and refused.
bool createLink(const std::string& linkPath, const std::string& target) {
    struct stat existing {};
    if (lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        std::cerr << "qova-tk3-sim: " << linkPath << " exists and is not a symbolic link; not replacing it\n";
        return false;
    }
    const std::string temporary = linkPath + ".tmp" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), linkPath.c_str()) != 0) {
        std::cerr << "qova-tk3-sim: cannot create the link " << linkPath << ": " << std::strerror(errno) << '\n';
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Removes the link only if it still points at our terminal (another run may have taken it over).
void removeLink(const std::string& linkPath, const std::string& target) {
    if (!linkPath.empty() && linkTarget(linkPath) == target) unlink(linkPath.c_str());
}

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Waits for a termination signal; false when the driver (or its listener) stopped serving by
// itself first.
bool waitForTermination(const sim::SimulatedDriver& driver, const sim::NetworkListener* listener,
                        const sigset_t& signals) {
    const timespec checkInterval{0, 200'000'000};
    while (driver.running() && (!listener || listener->running())) {
        if (sigtimedwait(&signals, nullptr, &checkInterval) >= 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = sim::parseCommandLine(argc, argv, std::cout, std::cerr);
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    const sim::CommandLine& line = std::get<sim::CommandLine>(parsed);

    // Blocked before the serving thread exists, so that only sigtimedwait below takes them.
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    sim::SimulatedDriver driver(line.options);
    sim::NetworkListener listener;
    std::string path;
    if (line.listen) {
        // The driver on a pseudo-terminal, the listener as the master of its line.
        std::string error;
        if (!driver.startOnPseudoTerminal()) {
            std::cerr << "qova-tk3-sim: cannot open a pseudo-terminal: " << std::strerror(errno) << '\n';
            return kFailureExitCode;
        }
        if (!listener.start(*line.listen, driver.slavePath(), line.options.line, error)) {
            std::cerr << "qova-tk3-sim: cannot listen: " << error << '\n';
            return kFailureExitCode;
        }
        path = listener.boundName();
    } else if (!line.devicePath.empty()) {
        if (!driver.startOnDevice(line.devicePath)) {
            std::cerr << "qova-tk3-sim: cannot serve " << line.devicePath << ": " << std::strerror(errno) << '\n';
            return kFailureExitCode;
        }
        path = line.devicePath;
    } else {
        if (!driver.startOnPseudoTerminal()) {
            std::cerr << "qova-tk3-sim: cannot open a pseudo-terminal: " << std::strerror(errno) << '\n';
            return kFailureExitCode;
        }
        path = driver.slavePath();
        if (!line.linkPath.empty() && !createLink(line.linkPath, path)) return kFailureExitCode;
    }
    std::cout << path << std::endl;
    std::cerr << "qova-tk3-sim: slave " << unsigned{line.options.address} << " at "
              << platform::formatSerialSettings(line.options.line) << "; stop with Ctrl+C\n";

    const bool terminated = waitForTermination(driver, line.listen ? &listener : nullptr, signals);
    if (!terminated) std::cerr << "qova-tk3-sim: the line hung up\n";
    listener.stop();
    driver.stop();
    if (line.devicePath.empty() && !line.listen) removeLink(line.linkPath, path);
    return terminated ? 0 : kFailureExitCode;
}
