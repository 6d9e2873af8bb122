// Fast capture and the step test: the plan reads the chosen values with the least line time and
// knows the line's limit; the capture reads only those words, back to back, until its duration,
// the stop flag or a driver that stopped answering ends it, and records only what the driver sent;
// the step test runs and stops the motor with the frames of the motor buttons.
#include "driver/status_capture.h"
#include "driver/step_test.h"
#include "modbus/crc16.h"
#include "platform/precise_sleeps.h"
#include "sim/register_image.h"
#include "sim_fixture.h"
#include "support/master_fixture.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <cmath>

namespace {

using driver::StatusSpan;
using driver::StatusValue;
using driver::StatusValueSet;
using platform::Parity;
using platform::SerialSettings;
using platform::StopBits;
using testsupport::Bytes;

// Eight data bits with even parity and one stop bit by default, giving 11 bits per character with
// the start bit.
SerialSettings line(unsigned baud, Parity parity = Parity::Even, StopBits stop = StopBits::One) {
    return {baud, parity, 8, stop};
}

// ---- the line's limit ----

struct TimingCase {
    // Expected microseconds for one character and for the silence between frames.
    const char* name;
    SerialSettings line;
    double characterUs;
    double silenceUs;
};

class LineTimings : public ::testing::TestWithParam<TimingCase> {};

// A character takes bits per character over baud, so even parity at 9600 is 11/9600 s, about
// 1145.8 µs. The silence is 3.5 characters up to 19200 and a fixed 1750 µs above.
TEST_P(LineTimings, CharacterAndSilence) {
    const driver::LineTiming timing = driver::lineTiming(GetParam().line);
    EXPECT_NEAR(timing.characterSeconds * 1e6, GetParam().characterUs, 1e-6);
    EXPECT_NEAR(timing.silenceSeconds * 1e6, GetParam().silenceUs, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineTimings,
    ::testing::Values(TimingCase{"Even9600", line(9600), 11e6 / 9600, 3.5 * 11e6 / 9600},
                      TimingCase{"NoParityOneStop9600", line(9600, Parity::None), 10e6 / 9600, 3.5 * 10e6 / 9600},
                      TimingCase{"NoParityTwoStops9600", line(9600, Parity::None, StopBits::Two), 11e6 / 9600,
                                 3.5 * 11e6 / 9600},
                      TimingCase{"Even19200", line(19200), 11e6 / 19200, 3.5 * 11e6 / 19200},
                      TimingCase{"Even38400FixedSilence", line(38400), 11e6 / 38400, 1750},
                      TimingCase{"Even115200FixedSilence", line(115200), 11e6 / 115200, 1750}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the plan ----

struct PlanCase {
    const char* name;
    StatusValueSet values;
    unsigned baud;
    std::vector<StatusSpan> spans;
};

class CapturePlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CapturePlans, CoverTheValuesWithTheLeastLineTime) {
    // Each span is one read transaction of span.count words starting at a word offset in the
    // status block.
    const driver::StatusCapturePlan plan = driver::planStatusCapture(GetParam().values, line(GetParam().baud));
    EXPECT_EQ(plan.spans, GetParam().spans);
    // plan.words is a bit mask of the words read. Spans bridging a gap may add unwanted words, but
    // every wanted word must be in it.
    EXPECT_EQ(plan.words & GetParam().values.words(), GetParam().values.words()) << "every value is read";
    const driver::LineTiming timing = driver::lineTiming(line(GetParam().baud));
    double seconds = 0;
    // One span costs 8 request bytes, 5 reply bytes beyond the data (address, function, byte count
    // and two CRC bytes), 2 bytes per word, and 3.5 characters of silence.
    for (const StatusSpan& span : plan.spans) seconds += (8 + 5 + 2 * span.count + 3.5) * timing.characterSeconds;
    // Above 19200 each span's silence is the fixed 1.75 ms instead of 3.5 characters.
    if (GetParam().baud > 19200) seconds += plan.spans.size() * (0.00175 - 3.5 * timing.characterSeconds);
    EXPECT_NEAR(plan.secondsPerSample, seconds, 1e-12);
}

const StatusValueSet kSix{StatusValue::OutputPwm,     StatusValue::OutputCurrent, StatusValue::CommutationFrequency,
                          StatusValue::SupplyVoltage, StatusValue::MotorSpeed,    StatusValue::Temperature};

INSTANTIATE_TEST_SUITE_P(
    Table, CapturePlans,
    ::testing::Values(
        PlanCase{"SpeedAlone", {StatusValue::MotorSpeed}, 9600, {{14, 2}}},
        PlanCase{"SpeedAloneFast", {StatusValue::MotorSpeed}, 115200, {{14, 2}}},
        // 13 words apart: at 9600 a second transaction costs less than reading across them, at
        // 115200 its fixed silence costs more.
        PlanCase{"PwmAndSpeed", {StatusValue::OutputPwm, StatusValue::MotorSpeed}, 9600, {{0, 1}, {14, 2}}},
        PlanCase{"PwmAndSpeedFast", {StatusValue::OutputPwm, StatusValue::MotorSpeed}, 115200, {{0, 16}}},
        PlanCase{"SixValues", kSix, 9600, {{0, 3}, {12, 4}}},
        PlanCase{"SixValuesFast", kSix, 115200, {{0, 16}}},
        PlanCase{"AllValues", StatusValueSet::all(), 9600, {{0, 26}}},
        PlanCase{"Nothing", {}, 9600, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The speed alone costs 17 characters on the wire. At 9600 with 3.5 characters of silence that is
// 20.5 characters of 11 bits, about 21.4 ms. At 115200 it is about 1.62 ms plus the fixed 1.75 ms.
TEST(CapturePlan, TheLimitOfTheSpeedAloneIsItsWireTimeAndOneSilence) {
    const driver::StatusCapturePlan slow = driver::planStatusCapture({StatusValue::MotorSpeed}, line(9600));
    EXPECT_NEAR(slow.secondsPerSample, (8 + 9 + 3.5) * 11 / 9600.0, 1e-12);  // 23.5 ms: 42.6 a second
    const driver::StatusCapturePlan fast = driver::planStatusCapture({StatusValue::MotorSpeed}, line(115200));
    EXPECT_NEAR(fast.samplesPerSecondLimit(), 1 / ((8 + 9) * 11 / 115200.0 + 0.00175), 1e-9);  // 296 a second
}

// At about 296.45 samples a second, ten seconds must hold between 2965 and 3261 slots. A zero
// duration and a whole day both give kMaxCaptureSamples, while 1 ms still gets at least one slot.
TEST(CapturePlan, ACapturesHistoryHoldsWhatTheLineAllowsInItsDuration) {
    const driver::StatusCapturePlan plan = driver::planStatusCapture({StatusValue::MotorSpeed}, line(115200));
    const std::size_t tenSeconds = driver::captureHistoryCapacity(plan, std::chrono::seconds(10));
    EXPECT_GE(tenSeconds, static_cast<std::size_t>(std::ceil(10 * plan.samplesPerSecondLimit())));
    EXPECT_LE(tenSeconds, static_cast<std::size_t>(std::ceil(11 * plan.samplesPerSecondLimit())));
    EXPECT_EQ(driver::captureHistoryCapacity(plan, std::chrono::milliseconds(0)), driver::kMaxCaptureSamples);
    EXPECT_EQ(driver::captureHistoryCapacity(plan, std::chrono::hours(24)), driver::kMaxCaptureSamples);
    EXPECT_GE(driver::captureHistoryCapacity(plan, std::chrono::milliseconds(1)), 1u);
}

// ---- the capture, against the simulated driver ----

class CaptureOnSimulator : public testsupport::MasterOnSimulator {
protected:
    // Every capture here plans for 9600 baud with even parity.
    driver::StatusCapturePlan plan(StatusValueSet values) const { return driver::planStatusCapture(values, line(9600)); }

    std::vector<driver::StatusSample> samples;
    // The sink keeps every sample handed to it, so the tests can compare them with the report.
    // stop is the flag captureStatus reads between samples.
    driver::SampleSink keep = [this](const driver::StatusSample& sample) { samples.push_back(sample); };
    std::atomic<bool> stop{false};
};

// The expected read-holding-registers request for address 1, with the CRC written into bytes 6 and
// 7.
Bytes readFrame(std::uint16_t start, std::uint16_t count) {
    Bytes frame{1, 0x03, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
                static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), 0, 0};
    appendModbusCrc(frame.data(), 6);
    return frame;
}

// The plan {0, 1}, {14, 2} reads status word 0 at register 0x0010 and the speed at 0x001E. Each
// sample is therefore exactly two frames, and anything else on the line fails the frame count.
TEST_F(CaptureOnSimulator, ReadsOnlyThePlannedWordsUntilTheDurationEnds) {
    ASSERT_EQ(master.writeLockPwm(kAddress, 500), Success);  // 50.0 % with the motor held still
    const std::uint16_t speed = sim::fieldRegister(driver::kRealtimeStatus, driver::status::kMotorSpeed);
    driver.setHoldingRegister(speed, 0xFFFF);
    // The two words 0xFFFF and 0xFA24, high first, form 0xFFFFFA24, which is -1500 as a signed
    // 32-bit value.
    driver.setHoldingRegister(speed + 1, 0xFA24);  // -1500
    // Clears the frames of the set-up write, so only the capture's frames are counted.
    driver.clearReceivedFrames();

    const auto capturePlan = plan({StatusValue::OutputPwm, StatusValue::MotorSpeed});
    driver::CaptureSettings settings;
    settings.duration = std::chrono::milliseconds(150);
    const auto before = std::chrono::system_clock::now();
    const driver::CaptureReport report = driver::captureStatus(master, capturePlan, settings, stop, keep);
    const auto after = std::chrono::system_clock::now();

    EXPECT_EQ(report.end, driver::CaptureEnd::DurationReached);
    ASSERT_GE(report.samples, 1u);
    EXPECT_EQ(report.samples, samples.size());
    EXPECT_EQ(report.failedSamples, 0u);
    EXPECT_NEAR(report.lineLimitPerSecond, capturePlan.samplesPerSecondLimit(), 1e-9);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Bits 0, 14 and 15 of readWords are the three words the plan reads.
        EXPECT_EQ(samples[i].readWords, 1u << 0 | 1u << 14 | 1u << 15);
        EXPECT_EQ(samples[i].value(StatusValue::OutputPwm), 50.0);
        EXPECT_EQ(samples[i].value(StatusValue::MotorSpeed), -1500);
        // A value outside the plan is empty rather than zero.
        EXPECT_EQ(samples[i].value(StatusValue::SupplyVoltage), std::nullopt);
        if (i > 0) {
            EXPECT_GE(samples[i].time, samples[i - 1].time);
        }
        EXPECT_GE(samples[i].time, before - std::chrono::seconds(1));
        EXPECT_LE(samples[i].time, after);
    }
    const auto frames = driver.receivedFrames();
    ASSERT_EQ(frames.size(), 2 * samples.size());
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        EXPECT_EQ(frames[i], readFrame(0x0010, 1));
        EXPECT_EQ(frames[i + 1], readFrame(0x001E, 2));
    }
}

TEST_F(CaptureOnSimulator, SleepsPreciselyWhileCapturingAndGivesTheThreadItsSettingBack) {
    // Timer slack is per thread. During the capture it must be PreciseSleeps::kSlackNs, and
    // afterwards the previous value again.
    const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    // The default slack must exceed kSlackNs, or the change could not be seen.
    ASSERT_GT(before, static_cast<int>(platform::PreciseSleeps::kSlackNs));
    int during = -1;
    const driver::SampleSink look = [&](const driver::StatusSample&) {
        during = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        // Stopping at the first sample keeps the capture to one sample.
        stop = true;
    };
    driver::captureStatus(master, plan({StatusValue::MotorSpeed}), {}, stop, look);
    EXPECT_EQ(during, static_cast<int>(platform::PreciseSleeps::kSlackNs));
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
}

// stop is checked between samples. The sink sets it at the fifth, so exactly five samples are
// taken, and with the speed as one span, exactly five frames are sent.
TEST_F(CaptureOnSimulator, TheStopFlagEndsItBetweenSamples) {
    const driver::SampleSink stopAfterFive = [this](const driver::StatusSample& sample) {
        samples.push_back(sample);
        if (samples.size() == 5) stop = true;
    };
    const driver::CaptureReport report =
        driver::captureStatus(master, plan({StatusValue::MotorSpeed}), {}, stop, stopAfterFive);
    EXPECT_EQ(report.end, driver::CaptureEnd::Stopped);
    EXPECT_EQ(report.samples, 5u);
    EXPECT_EQ(driver.receivedFrames().size(), 5u);
}

// Each read times out after 30 ms, and three failures in a row end the capture before any sample.
TEST_F(CaptureOnSimulator, ADriverThatStopsAnsweringEndsIt) {
    master.setTimeout(30);
    driver.setSilent(true);
    driver::CaptureSettings settings;
    settings.failuresInARow = 3;
    const driver::CaptureReport report = driver::captureStatus(master, plan({StatusValue::MotorSpeed}), settings, stop, keep);
    EXPECT_EQ(report.end, driver::CaptureEnd::Failed);
    EXPECT_EQ(report.samples, 0u);
    EXPECT_EQ(report.failedSamples, 3u);
    EXPECT_EQ(report.lastFailure, ResponseTimeout);
    EXPECT_TRUE(samples.empty());
}

TEST_F(CaptureOnSimulator, AFailedSampleNowAndThenDoesNotEndIt) {
    // Every other read answers exception 4: after a good answer the speed's registers fail, after
    // a failure they answer again. Failures never come twice in a row, so only the stop ends it.
    int failures = 0;
    // The observer sees each exchange's result. After a success it makes registers 0x001E and
    // 0x001F answer exception 4; after a failure it clears that fault. Results thus alternate
    // success, failure, success, and failuresInARow = 2 is never reached. The third failure sets
    // stop, after three good samples.
    master.setFrameObserver([&](const CModbusRtu::FrameExchange& exchange) {
        if (exchange.result == Success) {
            driver.setRegisterFault(0x001E, 2, 4);
        } else {
            driver.clearFaults();
            if (++failures == 3) stop = true;
        }
    });
    driver::CaptureSettings settings;
    settings.failuresInARow = 2;
    const driver::CaptureReport report = driver::captureStatus(master, plan({StatusValue::MotorSpeed}), settings, stop, keep);
    // The observer captures local variables by reference, so it is removed before they go out of
    // scope.
    master.setFrameObserver({});
    EXPECT_EQ(report.end, driver::CaptureEnd::Stopped);
    EXPECT_EQ(report.failedSamples, 3u);
    EXPECT_EQ(report.lastFailure, 4);
    EXPECT_EQ(report.samples, 3u);
    EXPECT_EQ(samples.size(), 3u);
}

// On a closed port the first sample fails with PortNotOpen and ends the capture after that single
// failure.
TEST_F(CaptureOnSimulator, AClosedPortEndsItAtOnce) {
    master.closePort();
    const driver::CaptureReport report = driver::captureStatus(master, plan({StatusValue::MotorSpeed}), {}, stop, keep);
    EXPECT_EQ(report.end, driver::CaptureEnd::Failed);
    EXPECT_EQ(report.failedSamples, 1u);
    EXPECT_EQ(report.lastFailure, PortNotOpen);
}

// An empty plan has no span, so the capture ends as NothingToRead without touching the line.
TEST_F(CaptureOnSimulator, NoValuesNoFrames) {
    const driver::CaptureReport report = driver::captureStatus(master, plan({}), {}, stop, keep);
    EXPECT_EQ(report.end, driver::CaptureEnd::NothingToRead);
    EXPECT_TRUE(driver.receivedFrames().empty());
}

// An answer with fewer registers than asked for passes the master's checks; a capture must not
// take the words it lacks as values.
class CaptureOnScriptedPeer : public testsupport::MasterOnPty {};

TEST_F(CaptureOnScriptedPeer, AShortAnswerIsAFailedSampleNotAValue) {
    // Byte count 2 matches the two data bytes, so the frame is well formed but holds one register
    // where the plan asks for two.
    answerWith(testsupport::withCrc({0x01, 0x03, 0x02, 0x12, 0x34}));  // one register for two
    std::atomic<bool> stop{false};
    std::vector<driver::StatusSample> samples;
    driver::CaptureSettings settings;
    settings.duration = std::chrono::milliseconds(500);  // a bound, should short answers pass as samples
    const driver::CaptureReport report =
        driver::captureStatus(master, driver::planStatusCapture({StatusValue::MotorSpeed}, line(9600)), settings,
                              stop, [&](const driver::StatusSample& sample) { samples.push_back(sample); });
    EXPECT_EQ(report.end, driver::CaptureEnd::Failed);
    EXPECT_EQ(report.lastFailure, BadResponse);
    EXPECT_TRUE(samples.empty());
}

// ---- the step test ----

TEST(StepTestValues, TheSetPointsUnitIsAStatusValuesRawUnit) {
    // Control modes 0 to 3 map to PWM, current, commutation frequency and speed.
    EXPECT_EQ(driver::stepValueForMode(0), StatusValue::OutputPwm);
    EXPECT_EQ(driver::stepValueForMode(1), StatusValue::OutputCurrent);
    EXPECT_EQ(driver::stepValueForMode(2), StatusValue::CommutationFrequency);
    EXPECT_EQ(driver::stepValueForMode(3), StatusValue::MotorSpeed);
    // stepTarget turns a raw set-point into the status value's unit. PWM divides by 10 (-500 gives
    // -50.0) and current by 100 (150 gives 1.5). Commutation frequency takes the magnitude (-120
    // gives 120), and speed stays as given.
    EXPECT_DOUBLE_EQ(driver::stepTarget(StatusValue::OutputPwm, -500), -50.0);
    EXPECT_DOUBLE_EQ(driver::stepTarget(StatusValue::OutputCurrent, 150), 1.5);
    EXPECT_DOUBLE_EQ(driver::stepTarget(StatusValue::CommutationFrequency, -120), 120);
    EXPECT_DOUBLE_EQ(driver::stepTarget(StatusValue::MotorSpeed, -1200), -1200);
}

class StepTestOnSimulator : public testsupport::MasterOnSimulator {
protected:
    void SetUp() override {
        MasterOnSimulator::SetUp();
        // Zero motion parameters: existing line message says no ramp.
        ASSERT_EQ(master.writeMotionParams(kAddress, std::array<std::uint16_t, 8>{}.data()), Success)
            << "no ramp: the speed loop alone shapes the step";
        std::array<std::uint16_t, 16> system{};
        ASSERT_EQ(master.readSystemParamsA(kAddress, system.data()), Success);
        system[0] = 3;  // closed loop on the external sensor: RPM
        ASSERT_EQ(master.writeSystemParamsA(kAddress, system.data()), Success);
        // Clears the set-up frames, so the tests see only what runStepTest sends.
        driver.clearReceivedFrames();
    }

    // Writes the signed set-point, high byte first, with function 0x06 to register 0x0040.
    // speedCommand(0) is the frame that stops the motor.
    Bytes speedCommand(std::int16_t value) const {
        Bytes frame{1, 0x06, 0x00, 0x40, static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8),
                    static_cast<std::uint8_t>(value), 0, 0};
        appendModbusCrc(frame.data(), 6);
        return frame;
    }

    driver::StepTestSettings settings() const {
        driver::StepTestSettings s;
        s.setPoint = 1200;
        // A 1200 RPM step measured on the speed for 600 ms.
        s.duration = std::chrono::milliseconds(600);
        s.measured = StatusValue::MotorSpeed;
        return s;
    }

    std::atomic<bool> stop{false};
    std::size_t handed = 0;
    driver::SampleSink count = [this](const driver::StatusSample&) { ++handed; };
};

TEST_F(StepTestOnSimulator, RunsTheStepWithTheMotorButtonsFramesAndMeasuresIt) {
    const driver::StepTestResult result = driver::runStepTest(master, line(9600), settings(), stop, count);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.runResult, Success);
    EXPECT_EQ(result.stopResult, Success);
    EXPECT_EQ(result.capture.end, driver::CaptureEnd::DurationReached);

    const auto frames = driver.receivedFrames();
    // The run frame must come after at least one status read, appear exactly once, and be followed
    // at the end by the stop frame.
    const auto run = std::find(frames.begin(), frames.end(), speedCommand(1200));
    ASSERT_NE(run, frames.end());
    EXPECT_GE(run - frames.begin(), 1) << "a sample before the step";
    EXPECT_EQ(frames.back(), speedCommand(0)) << "stopped with the frame of 停止";
    EXPECT_EQ(std::count(frames.begin(), frames.end(), speedCommand(1200)), 1);

    // The sample taken before the step is handed to the sink but not counted by the capture, hence
    // one more. It also sits before time zero in the response.
    EXPECT_EQ(handed, result.capture.samples + 1);
    ASSERT_GE(result.response.size(), 4u);
    EXPECT_LT(result.response.front().seconds, 0);
    EXPECT_NEAR(result.figures.initialValue, 0, 1);
    EXPECT_NEAR(result.figures.stepSize, 1200, 1);
    ASSERT_TRUE(result.figures.riseTime.measured());
    EXPECT_GT(result.figures.riseTime.value, 0);
    EXPECT_TRUE(result.figures.overshoot.measured());
    // Within 60 RPM of 1200, that is 5 % of the step.
    EXPECT_NEAR(result.response.back().value, 1200, 60) << "the speed loop brought the motor near its set-point";
}

TEST_F(StepTestOnSimulator, StoppedEarlyItStillStopsTheMotor) {
    // Stops after the third sample, once the step has already been sent.
    const driver::SampleSink stopSoon = [this](const driver::StatusSample&) {
        if (++handed == 3) stop = true;
    };
    const driver::StepTestResult result = driver::runStepTest(master, line(9600), settings(), stop, stopSoon);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.capture.end, driver::CaptureEnd::Stopped);
    EXPECT_EQ(driver.receivedFrames().back(), speedCommand(0));
}

TEST_F(StepTestOnSimulator, StoppedBeforeTheStepItSendsNothing) {
    // With stop already set, no frame is sent and no figure can be measured.
    stop = true;
    const driver::StepTestResult result = driver::runStepTest(master, line(9600), settings(), stop, count);
    EXPECT_FALSE(result.started);
    EXPECT_TRUE(driver.receivedFrames().empty());
    EXPECT_EQ(result.figures.riseTime.state, driver::StepFigureState::TooFewSamples);
}

// The closed port shows as the run result, and no frame reaches the simulator.
TEST_F(StepTestOnSimulator, OnAClosedPortItSendsNothing) {
    master.closePort();
    const driver::StepTestResult result = driver::runStepTest(master, line(9600), settings(), stop, count);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.runResult, PortNotOpen);
    EXPECT_TRUE(driver.receivedFrames().empty());
}

TEST_F(StepTestOnSimulator, ADriverThatStopsAnsweringStillGetsTheStopFrame) {
    master.setTimeout(30);
    driver::StepTestSettings s = settings();
    // Registers 0x0010 to 0x002D stay silent, while 0x0040 lies outside that range. The capture
    // fails on time-outs, but the stop frame is still answered.
    driver.setRegisterFault(0x0010, 30, std::nullopt);  // the status block stays silent
    const driver::StepTestResult result = driver::runStepTest(master, line(9600), s, stop, count);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.capture.end, driver::CaptureEnd::Failed);
    EXPECT_EQ(result.stopResult, Success);
    EXPECT_EQ(driver.receivedFrames().back(), speedCommand(0));
    EXPECT_EQ(result.figures.riseTime.state, driver::StepFigureState::TooFewSamples);
}

}  // namespace
