#pragma once
// A program run by a sim test (qova-tk3-sim, mbpoll): standard output and error captured through
// pipes, signals sent to it, and its end awaited with a bound, so that a program that hangs fails
// the test instead of stalling the run.
#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

struct ProgramResult {
    bool exited = false;  // ended by itself (or after a signal it handled)
    int exitCode = -1;
    int termSignal = 0;  // the signal that killed it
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
    // The first line of standard output, without its line end, once it is complete.
    std::optional<std::string> firstLine(std::chrono::milliseconds timeout);
    void sendSignal(int signal);
    // Reads both pipes to their end and reaps the program; kills it at the deadline.
    ProgramResult finish(std::chrono::milliseconds timeout);

private:
    bool pump(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    std::string m_out;
    std::string m_err;
};

ProgramResult runProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace simtest
