// The line thread: jobs one at a time in posting order, and how a stop ends the running job and
// drops the waiting ones. Jobs here hold on gates the test opens, so nothing waits on a clock.
#include "driver/line_thread.h"
#include "support/gate.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using driver::JobControl;
using driver::LineThread;

using testsupport::Gate;

// Waits until stop() has told the running job how to end, so a gate opened after it is seen
// by the job only once the stop has reached it.
void waitForStopToBegin(const LineThread& line) {
    while (!line.stopping()) std::this_thread::yield();
}

// A job that says it has begun, then waits at its gate.
LineThread::Job heldJob(std::promise<void>& begun, Gate& gate) {
    return [&begun, &gate](JobControl&) {
        begun.set_value();
        gate.wait();
    };
}

TEST(LineThread, RunsJobsOneAtATimeInPostingOrder) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::promise<void> allDone;
    {
        LineThread line;
        constexpr int kJobs = 50;
        for (int n = 0; n < kJobs; ++n)
            line.post([&, n](JobControl&) {
                if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
                {
                    std::lock_guard lock(mutex);
                    order.push_back(n);
                }
                running.fetch_sub(1);
                if (n == kJobs - 1) allDone.set_value();
            });
        allDone.get_future().wait();
    }
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), 50u);
    for (int n = 0; n < 50; ++n) EXPECT_EQ(order[static_cast<std::size_t>(n)], n);
}

TEST(LineThread, NumbersJobsAndTellsWhichOneRuns) {
    LineThread line;
    std::promise<void> begun;
    Gate gate;
    EXPECT_TRUE(line.idle());
    const std::uint64_t first = line.post(heldJob(begun, gate));
    const std::uint64_t second = line.post([](JobControl&) {});
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    begun.get_future().wait();
    EXPECT_EQ(line.runningJob(), first);
    EXPECT_FALSE(line.idle());
    gate.open();
    line.stop(LineThread::StopMode::Finish);
    EXPECT_EQ(line.runningJob(), 0u);
}

TEST(LineThread, AStopRequestReachesTheRunningReadAndLeavesACommittedWriteRunning) {
    LineThread line;
    std::promise<void> readBegun;
    std::promise<bool> readSawStop;
    Gate readGate;
    line.post([&](JobControl& control) {
        readBegun.set_value();
        readGate.wait();
        readSawStop.set_value(control.shouldEnd());
    });
    readBegun.get_future().wait();
    EXPECT_TRUE(line.requestStop());
    readGate.open();
    EXPECT_TRUE(readSawStop.get_future().get());

    std::promise<void> committed;
    std::promise<bool> writeSawStop;
    Gate writeGate;
    line.post([&](JobControl& control) {
        control.commit();
        committed.set_value();
        writeGate.wait();
        writeSawStop.set_value(control.shouldEnd());
    });
    committed.get_future().wait();
    EXPECT_TRUE(line.committedJobRunning());
    EXPECT_FALSE(line.requestStop());
    writeGate.open();
    EXPECT_FALSE(writeSawStop.get_future().get());
}

TEST(LineThread, NoJobMeansAStopRequestHasNothingToWaitFor) {
    LineThread line;
    EXPECT_TRUE(line.requestStop());
    EXPECT_FALSE(line.committedJobRunning());
}

// Finish: the jobs behind the running one are dropped, a committed write is waited for to its end.
TEST(LineThread, StopToFinishDropsWaitingJobsAndLetsACommittedWriteEnd) {
    LineThread line;
    std::promise<void> committed;
    Gate gate;
    std::atomic<bool> writeEnded{false};
    std::atomic<bool> sawEnd{true};
    std::atomic<bool> droppedJobRan{false};
    line.post([&](JobControl& control) {
        control.commit();
        committed.set_value();
        gate.wait();
        sawEnd = control.shouldEnd();
        writeEnded = true;
    });
    line.post([&](JobControl&) { droppedJobRan = true; });
    committed.get_future().wait();

    auto stopped = std::async(std::launch::async, [&] { line.stop(LineThread::StopMode::Finish); });
    waitForStopToBegin(line);
    gate.open();
    stopped.get();
    EXPECT_TRUE(writeEnded.load());
    EXPECT_FALSE(sawEnd.load());
    EXPECT_FALSE(droppedJobRan.load());
    EXPECT_EQ(line.post([](JobControl&) {}), 0u) << "a job posted after the stop never runs";
}

// Abandon: even a committed write sees that it has to end after its current transaction.
TEST(LineThread, StopToAbandonEndsEvenACommittedWrite) {
    LineThread line;
    std::promise<void> committed;
    Gate gate;
    std::atomic<bool> sawEnd{false};
    line.post([&](JobControl& control) {
        control.commit();
        committed.set_value();
        gate.wait();
        sawEnd = control.shouldEnd();
    });
    committed.get_future().wait();
    auto stopped = std::async(std::launch::async, [&] { line.stop(LineThread::StopMode::Abandon); });
    waitForStopToBegin(line);
    gate.open();
    stopped.get();
    EXPECT_TRUE(sawEnd.load());
}

// The window closes at once when asked twice: even a committed write ends after its current
// transaction, and the caller does not wait for it (it joins the thread later).
TEST(LineThread, AbandoningTheRunningJobDoesNotWaitForIt) {
    LineThread line;
    std::promise<void> committed;
    Gate gate;
    std::promise<bool> sawEnd;
    line.post([&](JobControl& control) {
        control.commit();
        committed.set_value();
        gate.wait();
        sawEnd.set_value(control.shouldEnd());
    });
    committed.get_future().wait();
    line.abandonRunning();  // returns while the job still waits at its gate
    EXPECT_EQ(line.runningJob(), 1u);
    gate.open();
    EXPECT_TRUE(sawEnd.get_future().get());

    std::promise<bool> nextSawEnd;
    line.post([&](JobControl& control) { nextSawEnd.set_value(control.shouldEnd()); });
    EXPECT_FALSE(nextSawEnd.get_future().get()) << "only the job that ran was abandoned";
}

TEST(LineThread, EachJobHasAControlOfItsOwn) {
    LineThread line;
    std::promise<void> firstBegun;
    Gate gate;
    std::promise<bool> secondSawStop;
    line.post([&](JobControl&) {
        firstBegun.set_value();
        gate.wait();
    });
    line.post([&](JobControl& control) { secondSawStop.set_value(control.shouldEnd()); });
    firstBegun.get_future().wait();
    EXPECT_TRUE(line.requestStop());
    gate.open();
    EXPECT_FALSE(secondSawStop.get_future().get()) << "a stop request is for the job that ran when it came";
}

// A stop names its job: a job that waits begins already asked to stop, whichever job runs meanwhile
// is left alone, and a job posted after the request is never reached. Job 1 holds the line; the
// stop asks for one of the jobs by its number.
struct NamedStopCase {
    const char* name;
    int asked;  // 1: the running job, 2: the job that waits behind it, 3: a job posted after the stop
};

class LineThreadNamedStop : public testing::TestWithParam<NamedStopCase> {};

TEST_P(LineThreadNamedStop, ReachesOnlyTheJobItNames) {
    const NamedStopCase& stopCase = GetParam();
    LineThread line;
    std::promise<void> firstBegun;
    Gate gate;
    std::array<std::atomic<bool>, 3> sawStop{};
    std::array<std::atomic<bool>, 3> committed{};
    std::promise<void> allDone;
    auto job = [&](int index, bool holds) {
        return [&, index, holds](JobControl& control) {
            if (holds) {
                firstBegun.set_value();
                gate.wait();
            }
            sawStop[static_cast<std::size_t>(index)] = control.shouldEnd();
            committed[static_cast<std::size_t>(index)] = control.commit();
            if (index == 2) allDone.set_value();
        };
    };
    const std::uint64_t first = line.post(job(0, true));
    const std::uint64_t second = line.post(job(1, false));
    firstBegun.get_future().wait();
    const std::uint64_t third = second + 1;  // not posted yet
    const std::uint64_t asked = stopCase.asked == 1 ? first : stopCase.asked == 2 ? second : third;
    EXPECT_TRUE(line.requestStop(asked));
    EXPECT_EQ(line.post(job(2, false)), third);
    gate.open();
    allDone.get_future().wait();
    for (int index = 0; index < 3; ++index) {
        const bool reached = index + 1 == stopCase.asked && stopCase.asked != 3;
        EXPECT_EQ(sawStop[static_cast<std::size_t>(index)].load(), reached) << "job " << index + 1;
        EXPECT_EQ(committed[static_cast<std::size_t>(index)].load(), !reached) << "job " << index + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, LineThreadNamedStop,
                         testing::Values(NamedStopCase{"TheRunningJob", 1}, NamedStopCase{"AWaitingJob", 2},
                                         NamedStopCase{"AJobNotYetPosted", 3}),
                         [](const testing::TestParamInfo<NamedStopCase>& info) { return std::string(info.param.name); });

// A stop for a job that has ended reaches neither the job that runs now nor one behind it, though
// the old job's control may not have been let go yet.
TEST(LineThread, AStopForAnEndedJobReachesNoOtherJob) {
    LineThread line;
    std::promise<void> firstDone;
    line.post([&](JobControl& control) {
        control.commit();
        firstDone.set_value();
    });
    firstDone.get_future().wait();
    std::promise<void> secondBegun;
    Gate gate;
    std::promise<bool> secondSawStop;
    line.post([&](JobControl& control) {
        secondBegun.set_value();
        gate.wait();
        secondSawStop.set_value(control.shouldEnd());
    });
    secondBegun.get_future().wait();
    EXPECT_TRUE(line.requestStop(1));
    gate.open();
    EXPECT_FALSE(secondSawStop.get_future().get());
}

}  // namespace
