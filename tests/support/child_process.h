#pragma once
// A program run by a test (qova-tk3-sim, qova-tk3-cli, mbpoll): standard output and error captured
// through pipes, signals sent to it, and every wait bounded, so that a program that hangs fails
// the test instead of stalling the run.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
    bool exited = false;  // ended by itself (or after a signal it handled)
    int exitCode = -1;    // -1 unless it exited
    int termSignal = 0;   // the signal that killed it (SIGKILL after a time-out)
    bool timedOut = false;  // still running at the deadline, and killed
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts argv[0] (a path) with standard input from /dev/null, no other descriptor of the
    // test's, default signal handling and no signal blocked.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills and reaps the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // Reads output until stdout holds at least `count` complete lines or the timeout passes.
    bool waitForLines(std::size_t count, std::chrono::milliseconds timeout);
    // The first line of standard output, without its line end, once it is complete.
    std::optional<std::string> firstLine(std::chrono::milliseconds timeout);
    const std::string& outputSoFar() const { return m_out; }
    void sendSignal(int signal);
    // Reads both pipes to their end and reaps the program; kills it at the deadline.
    ProgramResult finish(std::chrono::milliseconds timeout);

private:
    // Reads what is available, waiting at most `timeout`; false once both pipes are closed.
    bool pump(std::chrono::milliseconds timeout);
    // Reaps the program, waiting until the deadline; false if it still runs then.
    bool reap(std::chrono::steady_clock::time_point deadline, int& status);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    std::string m_out;
    std::string m_err;
};

// Runs the program to its end (at most `timeout`).
ProgramResult runProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace testsupport
