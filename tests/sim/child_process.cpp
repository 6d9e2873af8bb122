/*
 * Starts a program with posix_spawn, with its standard output and standard error each sent to its
 * own pipe, and gathers what it writes. pump is the only reader: it polls both pipes, appends to
 * m_out or m_err, and closes a pipe's descriptor at end of file or on error. firstLine and finish
 * call pump in loops bounded by a deadline. finish reads until both pipes close, then reaps the
 * program and records how it ended; the destructor kills and reaps a program that finish has not
 * reaped.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Setting -1 makes a later call on the same descriptor do nothing.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int out[2], err[2];
    // On a pipe failure m_pid stays -1, so started() is false.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors made by dup2 do not carry close-on-exec, so these copies survive into the child
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Nothing else of the test's goes along: an inherited pseudo-terminal descriptor would keep
    // a line alive that the test means to hang up.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The child starts with default signal handling and an empty mask, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so args[0] must be a path.
    if (posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    m_outFd = out[0];
    m_errFd = err[0];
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
    std::array<pollfd, 2> fds{{{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}}};
    if (m_outFd < 0 && m_errFd < 0) return false;
    // A timeout or poll error still returns true; only both pipes being closed returns false.
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return true;
    std::array<char, 4096> buffer;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        int& fd = i == 0 ? m_outFd : m_errFd;
        // One read per ready pipe per call. A hang-up with no data reads 0 and closes that
        // descriptor.
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0)
            (i == 0 ? m_out : m_err).append(buffer.data(), static_cast<std::size_t>(count));
        else
            closeFd(fd);
    }
    return true;
}

std::optional<std::string> ChildProcess::firstLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (m_out.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Stops at the deadline or when both pipes are closed; a last line with no newline is not
        // returned.
        if (left.count() <= 0 || !pump(left)) break;
    }
    const auto end = m_out.find('\n');
    if (end == std::string::npos) return std::nullopt;
    return m_out.substr(0, end);
}

void ChildProcess::sendSignal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

ProgramResult ChildProcess::finish(std::chrono::milliseconds timeout) {
    ProgramResult result;
    const auto deadline = Clock::now() + timeout;
    while (m_outFd >= 0 || m_errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The program is killed at the deadline; waitpid below still reaps it.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(m_pid, SIGKILL);
            break;
        }
        pump(left);
    }
    int status = 0;
    // A program killed by a signal gives exited false, exitCode -1 and that signal. Clearing m_pid
    // stops the destructor from killing it again.
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
        result.exited = WIFEXITED(status);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    m_pid = -1;
    result.out = m_out;
    result.err = m_err;
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    return child.finish(timeout);
}

}  // namespace simtest
