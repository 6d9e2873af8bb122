/*
 * Starts a program with posix_spawn, with its standard input from /dev/null and its standard
 * output and error each on a pipe whose read end is made non-blocking, and collects what it
 * writes. pump polls whichever read ends are still open and drains them into m_out and m_err,
 * closing a descriptor at its end. waitForLines and finish both loop over pump in slices of at
 * most 50 ms against a deadline. finish then reaps the program, killing it at the deadline, and
 * reads once more. The destructor kills and reaps a program that was not finished.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clitest {
namespace {

using Clock = std::chrono::steady_clock;

// Resetting to -1 marks the descriptor closed, so pump stops polling it and the destructor does
// not close it a second time.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what one pipe holds; false at its end.
bool drain(int& fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        closeFd(fd);
        return false;
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the program. The dup2 copies on descriptors 1
    // and 2 do not carry the flag, so only they survive the exec. If either pipe fails, m_pid
    // stays -1 and started() is false.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input on /dev/null, a program that reads input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    // The test runner may block signals in its threads; the program starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. On failure m_pid
    // is -1, but the read ends below are still stored and are closed by the destructor.
    if (posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    ::close(outPipe[1]);
    ::close(errPipe[1]);
    m_outFd = outPipe[0];
    m_errFd = errPipe[0];
    ::fcntl(m_outFd, F_SETFL, O_NONBLOCK);
    ::fcntl(m_errFd, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeFd(m_outFd);
    closeFd(m_errFd);
}

bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    nfds_t count = 0;
    if (m_outFd >= 0) fds[count++] = {m_outFd, POLLIN, 0};
    if (m_errFd >= 0) fds[count++] = {m_errFd, POLLIN, 0};
    if (count == 0) return false;
    // A timeout, or a poll that fails, counts as "pipes still open".
    if (::poll(fds, count, static_cast<int>(timeout.count())) <= 0) return true;
    if (m_outFd >= 0) drain(m_outFd, m_out);
    if (m_errFd >= 0) drain(m_errFd, m_err);
    return m_outFd >= 0 || m_errFd >= 0;
}

bool ChildProcess::waitForLines(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Counts every newline received since the start, not only new ones. For example, with
        // "a\nb" already held, waitForLines(2) returns true as soon as the next "\n" arrives.
        if (static_cast<std::size_t>(std::count(m_out.begin(), m_out.end(), '\n')) >= count) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Gives up at the deadline, or when both pipes closed with fewer lines than asked.
        if (left.count() <= 0 || !pump(std::min(left, std::chrono::milliseconds(50)))) return false;
    }
}

void ChildProcess::sendSignal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

ProgramResult ChildProcess::finish(std::chrono::milliseconds timeout) {
    ProgramResult result;
    const auto deadline = Clock::now() + timeout;
    // Ends once both pipes close or the deadline passes. A program that closed its output but
    // still runs goes on to the waitpid loop.
    while (Clock::now() < deadline && pump(std::chrono::milliseconds(50))) {
    }
    int status = 0;
    while (m_pid > 0) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            // After the kill, the status is not read, so exitCode stays -1 and termSignal stays 0.
            result.timedOut = true;
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            break;
        }
        ::usleep(10000);
    }
    // A zero-wait pump picks up output written between the last pump and the exit.
    pump(std::chrono::milliseconds(0));
    if (!result.timedOut) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
    }
    result.out = m_out;
    result.err = m_err;
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    // A program that did not start gives the default result: exitCode -1, no signal and empty
    // output.
    if (!child.started()) return {};
    return child.finish(timeout);
}

}  // namespace clitest
