// The helper that runs programs from the tests: what the program starts with (standard input,
// descriptors, signals), what it reports back and how a program that hangs is ended.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ProgramResult;
using testsupport::runProgram;

// A hexadecimal signal set of a /proc/PID/status text ("SigBlk:\t0000000000010000").
std::uint64_t signalMask(const std::string& status, const std::string& name) {
    // Looks for the field name followed by a colon and a tab, then reads the next 16 characters as
    // hexadecimal; for "SigBlk:\t0000000000010000" it skips 6 + 2 characters and returns 0x10000.
    // A missing field gives all bits set, so a check against 0 fails instead of passing.
    const auto at = status.find(name + ":\t");
    if (at == std::string::npos) return ~std::uint64_t{0};
    return std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
}

// Every script runs with a 10-second bound, so a script that hangs fails its test instead of
// stalling the run.
ProgramResult shell(const std::string& script) {
    return runProgram({"/bin/sh", "-c", script}, 10s);
}

TEST(ChildProcess, ReportsOutputErrorAndExitCode) {
    // The two pipes are read separately, so "out\n" and "err\n" must land in different fields
    // while the exit status 3 still comes back.
    const ProgramResult result = shell("echo out; echo err >&2; exit 3");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.termSignal, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, "err\n");
}

TEST(ChildProcess, ReportsTheSignalThatEndedIt) {
    // The shell sends SIGTERM to its own process ($$), so it ends by a signal well before the
    // deadline: exited stays false and exitCode keeps its -1.
    const ProgramResult result = shell("kill -TERM $$");
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.termSignal, SIGTERM);
    EXPECT_FALSE(result.timedOut);
}

TEST(ChildProcess, StandardInputIsEmptyWhateverTheTestHas) {
    // The test's own standard input holds a line for a moment; the program must not see it.
    int lines[2];
    // Writing the line and then closing the write end means a reader of this pipe gets "line" and
    // then end of file.
    ASSERT_EQ(::pipe(lines), 0);
    ASSERT_EQ(::write(lines[1], "line\n", 5), 5);
    ::close(lines[1]);
    // Fd 0 is saved so it can be put back once the program has been started with the pipe as the
    // test's standard input.
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ::dup2(lines[0], STDIN_FILENO);
    ::close(lines[0]);
    // A program that inherited fd 0 would print "read line"; "empty" shows that its read hit end
    // of file at once, as it does on /dev/null.
    const ProgramResult result = shell("if read line; then echo \"read $line\"; else echo empty; fi");
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    EXPECT_EQ(result.out, "empty\n");
}

TEST(ChildProcess, InheritsNoOtherDescriptorOfTheTest) {
    // ASSERT_GT makes sure this is not one of the three standard descriptors, which the program is
    // meant to get.
    const int inheritable = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GT(inheritable, STDERR_FILENO);
    const std::string fd = std::to_string(inheritable);
    // The shell checks its own descriptor table, so "open" would mean the descriptor survived the
    // exec.
    const ProgramResult result = shell("if [ -e /proc/self/fd/" + fd + " ]; then echo open; else echo closed; fi");
    ::close(inheritable);
    EXPECT_EQ(result.out, "closed\n");
}

TEST(ChildProcess, StartsWithDefaultSignalsAndNoneBlocked) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previousMask;
    // SIGUSR1 blocked in this thread and SIGUSR2 ignored in the process would both carry over into
    // a started program unless the helper resets them.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &previousMask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &previousAction), 0);

    // grep prints its own status, so the masks checked below belong to the started program, not to
    // the test.
    const ProgramResult result = runProgram({"/bin/grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"}, 10s);

    // The mask and the handler are put back before any check, so a failing check still leaves the
    // test process as it found it.
    sigaction(SIGUSR2, &previousAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(signalMask(result.out, "SigBlk"), 0u) << result.out;
    // glibc's spawn leaves its own two real-time signals (32, 33) ignored; the standard ones
    // must all be at their default.
    constexpr std::uint64_t kStandardSignals = (std::uint64_t{1} << 31) - 1;
    // Bit n-1 stands for signal n, so the mask keeps signals 1 to 31 and drops the bits for 32 and
    // 33.
    EXPECT_EQ(signalMask(result.out, "SigIgn") & kStandardSignals, 0u) << result.out;
}

TEST(ChildProcess, WaitsForLinesAndEndsOnASignal) {
    // exec makes sleep replace the shell, so the SIGTERM below reaches sleep itself; firstLine
    // gives "first" without its line end, and the 50 ms wait fails because sleep writes nothing.
    ChildProcess child({"/bin/sh", "-c", "echo first; echo second; exec sleep 30"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.firstLine(10s), "first");
    EXPECT_TRUE(child.waitForLines(2, 10s));
    EXPECT_EQ(child.outputSoFar(), "first\nsecond\n");
    EXPECT_FALSE(child.waitForLines(3, 50ms)) << "no third line comes";
    child.sendSignal(SIGTERM);
    const ProgramResult result = child.finish(10s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.termSignal, SIGTERM);
    EXPECT_EQ(result.out, "first\nsecond\n");
}

TEST(ChildProcess, LinesWrittenJustBeforeTheEndAreCounted) {
    // The program writes both lines and exits at once, so the pipes may already be closed when
    // waitForLines runs; both lines must still be counted.
    ChildProcess child({"/bin/sh", "-c", "printf 'a\\nb\\n'"});
    EXPECT_TRUE(child.waitForLines(2, 10s));
    EXPECT_EQ(child.finish(10s).exitCode, 0);
}

TEST(ChildProcess, AProgramThatHangsIsKilledAtTheDeadline) {
    // sleep 30 outlasts the 200 ms deadline, so the helper kills it with SIGKILL and marks it
    // timed out.
    const ProgramResult result = runProgram({"/bin/sleep", "30"}, 200ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.termSignal, SIGKILL);
}

// With no process there is nothing to read or reap: firstLine gives an empty optional and finish
// gives back the default result.
TEST(ChildProcess, AProgramThatDoesNotExistIsNotStarted) {
    ChildProcess child({"/nonexistent/qova-program"});
    EXPECT_FALSE(child.started());
    EXPECT_FALSE(child.firstLine(100ms));
    const ProgramResult result = child.finish(100ms);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.exitCode, -1);
}

}  // namespace
