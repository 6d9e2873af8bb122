/*
 * Runs a program as a child process for the tests, with stdin from /dev/null and stdout and stderr
 * in non-blocking pipes whose contents the parent gathers into two strings. pump waits on the open
 * pipes and drains them, closing each at its end; firstLine pumps until stdout holds a newline.
 * finish pumps until both pipes are closed or the deadline passes, then reaps the child, killing
 * it with SIGKILL if it has not ended by then, and returns its status with the gathered output.
 * The destructor kills and reaps a child that finish never reaped, so a failing test leaves no
 * process behind.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Pause between non-blocking waitpid checks in reap.
constexpr milliseconds kReapInterval{10};

// Clamped at zero because poll takes a negative time-out as a wait without end.
milliseconds timeLeft(Clock::time_point deadline) {
    return std::max(milliseconds{0}, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// Setting -1 marks the descriptor closed for the >= 0 checks elsewhere and makes a second call
// harmless.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what one non-blocking pipe holds; closes it at its end.
void drain(int& fd, std::string& into) {
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        closeFd(fd);
        return;
    }
}

// Only lines ended by a newline count, so a partly written first line is not taken yet.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What the program starts with besides its arguments, released once it is spawned.
class SpawnSetup {
public:
    // The file actions run in the child in this order. dup2 leaves the copies on 1 and 2 without
    // close-on-exec, though the pipes were made O_CLOEXEC, so they survive the exec. Closing from
    // 3 upward comes after the dup2 steps, so the original pipe ends go but the copies stay.
    SpawnSetup(int outFd, int errFd) {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&m_actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&m_actions, errFd, STDERR_FILENO);
        // Nothing else of the test's goes along: an inherited pseudo-terminal descriptor would
        // keep a line alive that the test means to hang up.
        posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);

        // The test runner may block or catch signals; the program starts with default handling
        // and an empty mask, as it would from a shell.
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The pointers lead into argv's strings, so argv must outlive the call. args[0] is used as the
    // path, and a failure gives -1, since posix_spawn returns its error number.
    pid_t spawn(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], &m_actions, &m_attributes, args.data(), environ) != 0) return -1;
        return pid;
    }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// exitCode is -1 when a signal ended the program, and termSignal is 0 when it exited normally.
void recordStatus(int status, ProgramResult& result) {
    result.exited = WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

// With an empty argv or a failed pipe, nothing is spawned and no descriptor is kept. The parent
// closes its copies of the write ends, so the read ends reach end of file once the child's copies
// are gone. If the spawn fails, that happens at once.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    // The SpawnSetup temporary lives until the end of this statement, so its actions and
    // attributes are released right after the spawn.
    m_pid = SpawnSetup(outPipe[1], errPipe[1]).spawn(argv);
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

// Returns false only when both pipes are closed. A time-out or a failed poll returns true, so
// callers keep waiting until their own deadline. Both pipes are drained after any wake-up, and
// draining a pipe with nothing to read stops at EAGAIN.
bool ChildProcess::pump(milliseconds timeout) {
    std::array<pollfd, 2> fds;
    nfds_t count = 0;
    if (m_outFd >= 0) fds[count++] = {m_outFd, POLLIN, 0};
    if (m_errFd >= 0) fds[count++] = {m_errFd, POLLIN, 0};
    if (count == 0) return false;
    if (::poll(fds.data(), count, static_cast<int>(timeout.count())) <= 0) return true;
    if (m_outFd >= 0) drain(m_outFd, m_out);
    if (m_errFd >= 0) drain(m_errFd, m_err);
    return m_outFd >= 0 || m_errFd >= 0;
}

// Pumps with whatever time remains until stdout holds count newlines.
bool ChildProcess::waitForLines(std::size_t count, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (lineCount(m_out) < count) {
        const milliseconds left = timeLeft(deadline);
        // The last pump may have read the lines before it found the pipes closed: count again.
        if (left.count() == 0 || !pump(left)) return lineCount(m_out) >= count;
    }
    return true;
}

// The line is returned without its newline.
std::optional<std::string> ChildProcess::firstLine(milliseconds timeout) {
    if (!waitForLines(1, timeout)) return std::nullopt;
    return m_out.substr(0, m_out.find('\n'));
}

void ChildProcess::sendSignal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

// Polls with WNOHANG every 10 ms, and returns false if the child has not ended by the deadline.
bool ChildProcess::reap(Clock::time_point deadline, int& status) {
    for (;;) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return true;
        if (Clock::now() >= deadline) return false;
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kReapInterval).count()));
    }
}

// Output is collected first, until the child's pipes close or the deadline passes. The reap then
// gets whatever time is left. A child still running at the deadline is marked timedOut, killed,
// and waited for, with the blocking wait retried when a signal interrupts it. m_pid is reset, so
// sendSignal and the destructor do nothing with a pid already reaped.
ProgramResult ChildProcess::finish(milliseconds timeout) {
    ProgramResult result;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && pump(timeLeft(deadline))) {
    }
    if (m_pid > 0) {
        int status = 0;
        bool reaped = reap(deadline, status);
        if (!reaped) {
            result.timedOut = true;
            ::kill(m_pid, SIGKILL);
            pid_t done;
            do {
                done = ::waitpid(m_pid, &status, 0);
            } while (done < 0 && errno == EINTR);
            reaped = done == m_pid;
        }
        m_pid = -1;
        if (reaped) recordStatus(status, result);
    }
    pump(milliseconds{0});  // what it wrote just before it ended
    result.out = m_out;
    result.err = m_err;
    return result;
}

// finish reaps the child, so the destructor of the local object only closes the pipes.
ProgramResult runProgram(const std::vector<std::string>& argv, milliseconds timeout) {
    ChildProcess child(argv);
    return child.finish(timeout);
}

}  // namespace testsupport
