#pragma once
// A program run by a test: its standard output and error captured through pipes, signals sent
// to it, and its exit awaited with a bound so a hung program fails the test instead of the run.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

struct ProgramResult {
    int exitCode = -1;   // -1 when ended by a signal or still running at the deadline
    int termSignal = 0;  // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills and reaps the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // Reads output until stdout holds at least `count` lines or the timeout passes.
    bool waitForLines(std::size_t count, std::chrono::milliseconds timeout);
    const std::string& outputSoFar() const { return m_out; }
    void sendSignal(int signal);
    // Reads both pipes to their end and reaps the program; kills it at the deadline.
    ProgramResult finish(std::chrono::milliseconds timeout);

private:
    // Reads what is available, waiting at most `timeout`; false once both pipes are closed.
    bool pump(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    std::string m_out;
    std::string m_err;
};

// Runs the program to its end (at most `timeout`).
ProgramResult runProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace clitest
