// The simulated driver's answers to single frames: register reads and writes, exceptions 1, 2
// and 3 where a real slave gives them, silence where it stays silent, and the fault options.
#include "sim/driver_model.h"
#include "driver/register_map.h"
#include "model_helpers.h"
#include "platform/text_codec.h"
#include "sim/identification_objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace simtest {
namespace {

// Each row pairs a request PDU, starting at the function code with no address or CRC, with the
// exact PDU the model must answer; the name becomes the test's suffix through the lambda in the
// instantiation.
struct PduCase {
    const char* name;
    Bytes request;
    Bytes expected;
};

class ModelExceptions : public ::testing::TestWithParam<PduCase> {};

// Each row gets a fresh default model, so no write made in one row can change what another row
// sees.
TEST_P(ModelExceptions, AnswersAsARealSlave) {
    sim::DriverModel model;
    EXPECT_EQ(answerPdu(model, GetParam().request), GetParam().expected);
}

// An exception answer is the request's function code with 0x80 set, followed by the code: 1 for an
// unknown function, 2 for an address the model does not serve, 3 for a bad quantity or a malformed
// PDU. The rows show the order of these checks. A quantity of 125 from 0x0000 is a legal count but
// crosses unserved addresses, so it gets 2, while 126 gets 3 even from 0x0010. A multiple write
// declaring 2 registers with byte count 2 (4 are needed), or with count 4 but only 2 data bytes,
// gets 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelExceptions,
    ::testing::Values(PduCase{"ReadInputRegistersIsUnknown", {0x04, 0x00, 0x00, 0x00, 0x01}, {0x84, 0x01}},
                      PduCase{"ReportSlaveIdIsUnknown", {0x11}, {0x91, 0x01}},
                      PduCase{"ReadOfZeroRegisters", {0x03, 0x00, 0x10, 0x00, 0x00}, {0x83, 0x03}},
                      PduCase{"ReadOf126Registers", {0x03, 0x00, 0x10, 0x00, 126}, {0x83, 0x03}},
                      PduCase{"ReadOf125RegistersAcrossAGap", {0x03, 0x00, 0x00, 0x00, 125}, {0x83, 0x02}},
                      PduCase{"ReadAfterTheDeviceInformation", {0x03, 0x00, 0x0E, 0x00, 0x01}, {0x83, 0x02}},
                      PduCase{"ReadBetweenTheGpioBlocks", {0x03, 0x00, 0x54, 0x00, 0x01}, {0x83, 0x02}},
                      PduCase{"ReadRunningPastTheTunnel", {0x03, 0x02, 0x05, 0x00, 0x02}, {0x83, 0x02}},
                      PduCase{"ReadWrappingPastTheLastAddress", {0x03, 0xFF, 0xFF, 0x00, 0x02}, {0x83, 0x02}},
                      PduCase{"ReadWithATruncatedPdu", {0x03, 0x00, 0x00, 0x00}, {0x83, 0x03}},
                      PduCase{"WriteToTheStatusBlock", {0x06, 0x00, 0x10, 0x00, 0x01}, {0x86, 0x02}},
                      PduCase{"WriteToTheDeviceInformation", {0x06, 0x00, 0x01, 0x00, 0x01}, {0x86, 0x02}},
                      PduCase{"WriteOutsideTheMap", {0x06, 0x03, 0x00, 0x00, 0x01}, {0x86, 0x02}},
                      PduCase{"WriteOfZeroRegisters", {0x10, 0x00, 0x60, 0x00, 0x00, 0x00}, {0x90, 0x03}},
                      PduCase{
                          "WriteWithAWrongByteCount", {0x10, 0x00, 0x60, 0x00, 0x02, 0x02, 0x00, 0x01}, {0x90, 0x03}},
                      PduCase{"WriteWithMissingData", {0x10, 0x00, 0x60, 0x00, 0x02, 0x04, 0x00, 0x01}, {0x90, 0x03}},
                      PduCase{"WriteRunningOutOfTheStatusBlock",
                              {0x10, 0x00, 0x2D, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02},
                              {0x90, 0x02}},
                      PduCase{"WriteIntoTheGapBeforeTheMotionBlock",
                              {0x10, 0x00, 0x5F, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02},
                              {0x90, 0x02}},
                      PduCase{"EncapsulatedInterfaceOtherThanIdentification", {0x2B, 0x0D, 0x01, 0x00}, {0xAB, 0x01}},
                      PduCase{"IdentificationCodeZero", {0x2B, 0x0E, 0x00, 0x00}, {0xAB, 0x03}},
                      PduCase{"IdentificationOfOneObject", {0x2B, 0x0E, 0x04, 0x00}, {0xAB, 0x03}}),
    [](const auto& info) { return std::string(info.param.name); });

// The quantity check comes before the address check. With 124 registers the answer is 3 wherever
// they would land, and only at the limit of 123 does the address range get looked at.
TEST(Model, RefusesMoreThan123RegistersInOneWrite) {
    sim::DriverModel model;
    EXPECT_EQ(answerPdu(model, writeRequest(0x0060, std::vector<std::uint16_t>(124, 0))), (Bytes{0x90, 0x03}));
    // 123 registers from 0x0060 reach past the map: the quantity is fine, the addresses are not.
    EXPECT_EQ(answerPdu(model, writeRequest(0x0060, std::vector<std::uint16_t>(123, 0))), (Bytes{0x90, 0x02}));
}

// handleFrame takes a whole RTU frame, with the address and the CRC that withCrc appends, and
// returns whether the model produced an answer. The good read proves that address 1 is answered by
// default.
TEST(Model, StaysSilentWhereARealSlaveDoes) {
    sim::DriverModel model;
    Bytes goodRead = testsupport::withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    ASSERT_TRUE(model.handleFrame(goodRead));

    Bytes badCrc = goodRead;
    // Flipping the low bit of the last CRC byte is enough to make the model stay silent.
    badCrc.back() ^= 0x01;
    EXPECT_FALSE(model.handleFrame(badCrc));
    // The frame is well formed with a valid CRC, but it is sent to address 2, which the default
    // model does not serve.
    EXPECT_FALSE(model.handleFrame(testsupport::withCrc({0x02, 0x03, 0x00, 0x00, 0x00, 0x01})));
    // A three-byte frame shaped like an exception answer, with no CRC appended, gets no answer.
    EXPECT_FALSE(model.handleFrame(Bytes{0x01, 0x83, 0x02}));
    // Empty input is simply not answered; it does not fail.
    EXPECT_FALSE(model.handleFrame(Bytes{}));
    // A broadcast read is not answered either.
    EXPECT_FALSE(model.handleFrame(testsupport::withCrc({0x00, 0x03, 0x00, 0x00, 0x00, 0x01})));
}

// The third argument of answerPdu is the slave address the request carries. The result is empty
// when the model stays silent, so EXPECT_FALSE here means "no answer".
TEST(Model, AnswersOnlyItsOwnAddress) {
    sim::SimOptions options;
    options.address = 42;
    sim::DriverModel model(options);
    EXPECT_FALSE(answerPdu(model, readRequest(0x0000, 1), 1));
    EXPECT_TRUE(answerPdu(model, readRequest(0x0000, 1), 42));
}

// Address 0 is broadcast. The write takes effect, since register 0x0086 afterwards holds 0x1234,
// yet handleFrame returns false because no answer goes out.
TEST(Model, CarriesOutABroadcastWriteWithoutAnswering) {
    sim::DriverModel model;
    EXPECT_FALSE(model.handleFrame(testsupport::withCrc({0x00, 0x06, 0x00, 0x86, 0x12, 0x34})));
    EXPECT_EQ(model.holdingRegister(0x0086), 0x1234);
}

TEST(Model, EchoesASingleWriteAndKeepsTheValue) {
    sim::DriverModel model;
    const Bytes request{0x06, 0x01, 0x09, 0xAB, 0xCD};
    // A single write is answered with the request itself, byte for byte. The following read shows
    // 0xAB 0xCD stored high byte first at 0x0109.
    EXPECT_EQ(answerPdu(model, request), request);
    EXPECT_EQ(answerPdu(model, readRequest(0x0109, 1)), (Bytes{0x03, 0x02, 0xAB, 0xCD}));
}

// The multiple-write answer echoes the function code, the start (0x0060, the motion block) and the
// quantity 8. The read answer is 0x03, then a byte count of 16 (8 words times 2 bytes), then each
// word high byte first, which the loop builds.
TEST(Model, ReadsBackWhatAMultipleWriteStored) {
    sim::DriverModel model;
    const std::vector<std::uint16_t> words{0x0001, 0x86A0, 0x0000, 0x03E8, 0xFFFF, 0xFFFE, 120, 35};
    EXPECT_EQ(answerPdu(model, writeRequest(driver::kMotionParams.start, words)),
              (Bytes{0x10, 0x00, 0x60, 0x00, 0x08}));
    Bytes expected{0x03, 16};
    for (std::uint16_t word : words) {
        expected.push_back(static_cast<std::uint8_t>(word >> 8));
        expected.push_back(static_cast<std::uint8_t>(word));
    }
    EXPECT_EQ(answerPdu(model, readRequest(driver::kMotionParams.start, 8)), expected);
}

// Every group is read whole and written back with the same words. Writable groups echo 0x10, and
// the others answer with the exception form 0x90, so this checks the table's writable flag against
// the model.
TEST(Model, ReadsAndWritesEveryGroupOfTheRegisterTable) {
    sim::DriverModel model;
    for (const driver::RegisterGroup* group : driver::allRegisterGroups()) {
        SCOPED_TRACE(std::string(group->name));
        const auto read = answerPdu(model, readRequest(group->start, group->count));
        ASSERT_TRUE(read);
        // The read answer holds two header bytes (function code and byte count) plus two bytes per
        // register.
        ASSERT_EQ(read->size(), 2u + 2 * group->count);
        EXPECT_EQ(read->at(0), 0x03);
        std::vector<std::uint16_t> words;
        // Register i starts at byte 2 + 2*i, just after the two header bytes.
        for (unsigned i = 0; i < group->count; ++i) words.push_back(wordAt(*read, 2 + 2 * i));
        const auto written = answerPdu(model, writeRequest(group->start, words));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->at(0), group->writable ? 0x10 : 0x90);
    }
}

TEST(Model, StartsWithTheDocumentedDeviceInformation) {
    sim::DriverModel model;
    const auto info = answerPdu(model, readRequest(driver::kDeviceInfo.start, driver::kDeviceInfo.count));
    ASSERT_TRUE(info);
    // Word 1 of the device information block is the firmware word, so its bytes sit at offset 2 +
    // 2*1.
    EXPECT_EQ(wordAt(*info, 2 + 2 * 1), 0x0103);  // firmware 1.03
    const driver::FieldSpec* modelText = driver::kDeviceInfo.findField("model");
    std::string text;
    // The model text spans textWords registers, that is 2*textWords bytes, taken in register order
    // (high byte first) and cut at the first NUL before it is decoded from GBK.
    for (unsigned i = 0; i < 2u * modelText->textWords; ++i)
        text.push_back(static_cast<char>(info->at(2 + 2 * modelText->word + i)));
    EXPECT_EQ(platform::gbkToUtf8(text.substr(0, text.find('\0'))), "QOVA-TK3");

    const std::uint16_t supply = sim::fieldRegister(driver::kRealtimeStatus, "supply-voltage");
    // The supply voltage comes from the status block, looked up by field name, and is read
    // straight from the model's registers rather than through a request.
    EXPECT_EQ(model.holdingRegister(supply), 240);  // 24.0 V at rest
}

// A default value lands in the form the register table gives its field: one word, or a pair
// with the high half first, or a float's bits.
struct FieldValueCase {
    const char* name;
    const driver::RegisterGroup* group;
    const char* field;
    // value is set through the field's kind; words holds the expected registers from the field's
    // first register onward.
    double value;
    std::vector<std::uint16_t> words;
};

class RegisterFieldValues : public ::testing::TestWithParam<FieldValueCase> {};

// A RegisterImage is used on its own, with no model. The final check relies on a fresh image
// holding 0 in the register just after the field.
TEST_P(RegisterFieldValues, TakeTheFieldsKind) {
    const FieldValueCase& c = GetParam();
    sim::RegisterImage image;
    image.setFieldValue(*c.group, c.field, c.value);
    const std::uint16_t at = sim::fieldRegister(*c.group, c.field);
    for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(image.word(at + i), c.words[i]) << "word " << i;
    EXPECT_EQ(image.word(at + c.words.size()), 0) << "the next field is left alone";
}

// Worked values: -5 as a 16-bit two's complement word is 0xFFFB. 3000 is 0x0BB8 in the low word of
// a pair. -1500 as 32 bits is 0xFFFFFA24, split high half first. 1.5 as an IEEE-754 single is
// 0x3FC00000.
INSTANTIATE_TEST_SUITE_P(
    Table, RegisterFieldValues,
    ::testing::Values(
        FieldValueCase{"Word", &driver::kDeviceInfo, "firmware", 0x0103, {0x0103}},
        FieldValueCase{"NegativeWord", &driver::kRealtimeStatus, "temperature", -5, {0xFFFB}},
        FieldValueCase{"Pair", &driver::kSignalParams, "max-speed", 3000, {0x0000, 0x0BB8}},
        FieldValueCase{"NegativePair", &driver::kRealtimeStatus, "motor-speed", -1500, {0xFFFF, 0xFA24}},
        FieldValueCase{"Float", &driver::kPidParamsA, "kp", 1.5, {0x3FC0, 0x0000}}),
    [](const auto& info) { return std::string(info.param.name); });

// A field constant names the word of its own group: the signal group holds system block B's
// fields eight words on, and the two PID blocks share one table.
TEST(RegisterImageFields, AFieldConstantIsPlacedInItsOwnGroup) {
    // The same register number, 0x0071, is reached through a signal-group constant and through a
    // system-B constant. The status constant and the name "motor-speed" must resolve to one and
    // the same register.
    EXPECT_EQ(sim::fieldRegister(driver::kSignalParams, driver::signal_params::kAnalogMax), 0x0071);
    EXPECT_EQ(sim::fieldRegister(driver::kSystemParamsB, driver::system_b::kAnalogMax), 0x0071);
    EXPECT_EQ(sim::fieldRegister(driver::kPidParamsB, driver::pid::kTd), 0x009E);
    EXPECT_EQ(sim::fieldRegister(driver::kRealtimeStatus, driver::status::kMotorSpeed),
              sim::fieldRegister(driver::kRealtimeStatus, "motor-speed"));
    sim::RegisterImage image;
    // A field constant from the shared PID table is placed by the group passed in. Writing 2.0
    // through block B reads back exactly, since 2.0 is exact as a float, and block A's first word
    // stays 0.
    image.setFieldValue(driver::kPidParamsB, driver::pid::kKp, 2.0);
    EXPECT_EQ(image.floatField(driver::kPidParamsB, driver::pid::kKp), 2.0f);
    EXPECT_EQ(image.word(0x0090), 0) << "pid-a is left alone";
}

TEST(RegisterImageFieldsDeathTest, AFieldOfAnotherGroupIsAProgrammingError) {
    sim::RegisterImage image;
    // The second argument of EXPECT_DEATH is matched as a regular expression against the output of
    // the process that dies.
    EXPECT_DEATH(image.setFieldValue(driver::kSignalParams, driver::system_b::kAnalogMax, 1), "not this group's field");
    EXPECT_DEATH(image.field(driver::kMotionParams, driver::status::kOutputPwm), "no such field");
}

// The line settings passed in options are written into communication block B. The address reads
// back as 7, the baud rate as a pair, and parity None as 0.
TEST(Model, CommunicationBlockDescribesTheLineItServes) {
    sim::SimOptions options;
    options.address = 7;
    options.line = {115200, platform::Parity::None, 8, platform::StopBits::Two};
    sim::DriverModel model(options);
    const auto& image = model.registers();
    EXPECT_EQ(image.field(driver::kCommParamsB, "rs485-address"), 7);
    EXPECT_EQ(image.pairField(driver::kCommParamsB, "rs485-baud"), 115200u);
    EXPECT_EQ(image.field(driver::kCommParamsB, "rs485-parity"), 0);  // n/2
}

struct FaultCase {
    const char* name;
    // set switches off one group in the options; group is the group expected to disappear.
    std::function<void(sim::SimOptions&)> set;
    const driver::RegisterGroup* group;
};

class ModelFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ModelFaults, TheMissingGroupAnswersException2) {
    const driver::RegisterGroup& group = *GetParam().group;
    sim::DriverModel healthy;
    // A healthy model reads the group normally first, so the later exception comes from the option
    // and not from an address that was never served.
    EXPECT_EQ(answerPdu(healthy, readRequest(group.start, group.count))->at(0), 0x03);

    sim::SimOptions options;
    GetParam().set(options);
    sim::DriverModel faulty(options);
    EXPECT_EQ(answerPdu(faulty, readRequest(group.start, group.count)), (Bytes{0x83, 0x02}));
    EXPECT_EQ(answerPdu(faulty, writeRequest(group.start, std::vector<std::uint16_t>(group.count, 0))),
              (Bytes{0x90, 0x02}));
    // Reading only the group's last register also fails, so the whole range is removed and not
    // just its start.
    EXPECT_EQ(answerPdu(faulty, readRequest(static_cast<std::uint16_t>(group.start + group.count - 1), 1)),
              (Bytes{0x83, 0x02}));
    // The other groups stay.
    EXPECT_EQ(answerPdu(faulty, readRequest(driver::kMotionParams.start, driver::kMotionParams.count))->at(0), 0x03);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelFaults,
    ::testing::Values(FaultCase{"NoBlockB", [](sim::SimOptions& o) { o.noBlockB = true; }, &driver::kSystemParamsB},
                      FaultCase{"NoExtPid", [](sim::SimOptions& o) { o.noExtPid = true; }, &driver::kPidParamsB},
                      FaultCase{"NoGpioB", [](sim::SimOptions& o) { o.noGpioB = true; }, &driver::kGpioB}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing 0 to 0x0080 selects duty-cycle control. 0xFE0C is -500 as a signed word, that is -50.0 %
// in units of 0.1 %, and -500 * 3000 / 1000 gives -1500 RPM. At 1000 rpm/s the 1500 RPM change
// takes 1.5 s, so 3 s is enough.
TEST(Model, MotorFollowsTheSetPointInTheStatusBlock) {
    sim::DriverModel model;
    const auto& status = driver::kRealtimeStatus;
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x80, 0x00, 0x00}));  // duty-cycle control
    // -50.0 % duty as the set-point: -1500 RPM of the 3000 RPM maximum.
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x40, 0xFE, 0x0C}));
    model.advance(std::chrono::seconds(3));  // 1000 rpm/s: long enough to settle

    const auto read = answerPdu(model, readRequest(status.start, status.count));
    ASSERT_TRUE(read);
    const unsigned speedWord = status.findField("motor-speed")->word;
    EXPECT_EQ(wordAt(*read, 2 + 2 * speedWord), 0xFFFF);      // high half first
    EXPECT_EQ(wordAt(*read, 2 + 2 * speedWord + 2), 0xFA24);  // -1500
    const auto pwm = static_cast<std::int16_t>(wordAt(*read, 2 + 2 * status.findField("output-pwm")->word));
    EXPECT_EQ(pwm, -500);  // half of the 3000 RPM maximum, in 0.1 %
    // 1500 RPM is 25 turns per second, and 25 * 12 gives 300. The word holds the magnitude,
    // without the sign.
    EXPECT_EQ(wordAt(*read, 2 + 2 * status.findField("commutation-frequency")->word), 300);  // 12 per turn
    EXPECT_GT(wordAt(*read, 2 + 2 * status.findField("output-current")->word), 0);

    // Release: the motor coasts down at the deceleration.
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x44, 0x00, 0x01}));
    // Writing 1 to 0x0044 releases the motor. The output PWM drops to 0 at once, with no time
    // advanced.
    EXPECT_EQ(model.holdingRegister(sim::fieldRegister(status, "output-pwm")), 0);
    model.advance(std::chrono::milliseconds(500));
    // 500 ms of coasting takes 500 RPM off the -1500 magnitude, leaving -1000 within 1 RPM.
    EXPECT_NEAR(model.motor().speedRpm(), -1000, 1);
}

// The closed-loop modes run the speed loop with their own PID block: A with the driver's own
// speed measurement (mode 2), B with an external sensor (mode 3). A block without integral gain
// leaves the motor short of its set-point; the other block's defaults bring it there.
struct PidBlockCase {
    const char* name;
    // mode is the value written to 0x0080.
    std::uint16_t mode;
    std::uint16_t setPoint;  // 1500 RPM in the mode's unit
    // This group gets Kp only; the other PID block keeps its defaults.
    const driver::RegisterGroup* proportionalOnly;
    // true means the speed must land within 1 RPM of 1500; false means it must stay below 1300.
    bool reachesTheSetPoint;
};

// Lets gtest show a failing case by its name instead of by its raw bytes.
void PrintTo(const PidBlockCase& c, std::ostream* out) { *out << c.name; }

class ModelSpeedLoop : public ::testing::TestWithParam<PidBlockCase> {};

TEST_P(ModelSpeedLoop, UsesThePidBlockOfItsMode) {
    const PidBlockCase& c = GetParam();
    sim::DriverModel model;
    // Kp 1.5 (0x3FC00000), Ki 0, Kd 0, Td 10 ms.
    ASSERT_TRUE(answerPdu(model, writeRequest(c.proportionalOnly->start, {0x3FC0, 0, 0, 0, 0, 0, 0, 10})));
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x80, 0x00, static_cast<std::uint8_t>(c.mode)}));
    ASSERT_TRUE(answerPdu(model, writeRequest(driver::kSpeedCommandRegister, {c.setPoint})));
    // Five seconds is the time the block left on its defaults is expected to reach the set-point
    // in. The Kp-only block must still be short of it by then.
    model.advance(std::chrono::seconds(5));
    if (c.reachesTheSetPoint)
        EXPECT_NEAR(model.motor().speedRpm(), 1500, 1);
    else
        EXPECT_LT(model.motor().speedRpm(), 1300);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelSpeedLoop,
    ::testing::Values(PidBlockCase{"OwnMeasurementWithBlockA", 2, 300, &driver::kPidParamsA, false},
                      PidBlockCase{"OwnMeasurementIgnoresBlockB", 2, 300, &driver::kPidParamsB, true},
                      PidBlockCase{"ExternalSensorWithBlockB", 3, 1500, &driver::kPidParamsB, false},
                      PidBlockCase{"ExternalSensorIgnoresBlockA", 3, 1500, &driver::kPidParamsA, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The words of the status block that the motor moves, read through the model's answer.
std::vector<std::uint16_t> motorWords(sim::DriverModel& model) {
    namespace status = driver::status;
    // The whole status block is read through the model's answer, so the read path itself runs
    // between steps. An empty vector means the model gave no answer.
    const auto read = answerPdu(model, readRequest(driver::kRealtimeStatus.start, driver::kRealtimeStatus.count));
    std::vector<std::uint16_t> words;
    if (!read) return words;
    // One of these five fields is a pair, motor-speed with its high half first, which is why the
    // caller expects 6 words.
    for (const driver::FieldSpec* field : {&status::kOutputPwm, &status::kOutputCurrent, &status::kCommutationFrequency,
                                           &status::kMotorSpeed, &status::kSupplyCurrent})
        for (unsigned w = 0; w < (driver::isPair(field->kind) ? 2u : 1u); ++w)
            words.push_back(wordAt(*read, 2 + 2 * (field->word + w)));
    return words;
}

// Two models get the same setup. One is advanced in twenty 5 ms steps and read after each step,
// the other in one 100 ms step. Their motor words must match at every 100 ms, so neither the step
// size nor the reads in between may change the result.
TEST(Model, TheStatusShowsTheSameResponseWhetherReadEvery5OrEvery100Ms) {
    sim::DriverModel often;
    sim::DriverModel seldom;
    for (sim::DriverModel* model : {&often, &seldom}) {
        ASSERT_TRUE(answerPdu(*model, writeRequest(driver::kMotionParams.start, {0, 0})));  // no ramp: a true step
        // Mode 3 selects closed-loop speed control using the external sensor.
        ASSERT_TRUE(answerPdu(*model, Bytes{0x06, 0x00, 0x80, 0x00, 0x03}));
        ASSERT_TRUE(answerPdu(*model, Bytes{0x06, 0x00, 0x40, 0x04, 0xB0}));  // 1200 RPM
    }
    for (int tenth = 1; tenth <= 10; ++tenth) {
        for (int i = 0; i < 20; ++i) {
            often.advance(std::chrono::milliseconds(5));
            // The answer is thrown away; the read is there only to happen between steps.
            motorWords(often);
        }
        seldom.advance(std::chrono::milliseconds(100));
        const std::vector<std::uint16_t> expected = motorWords(seldom);
        ASSERT_EQ(expected.size(), 6u);
        EXPECT_EQ(motorWords(often), expected) << "after " << tenth * 100 << " ms";
    }
    // After 1 s with no ramp, the speed has settled within 2 RPM of 1200.
    EXPECT_NEAR(seldom.motor().speedRpm(), 1200, 2);
}

TEST(Model, LockPwmHoldsTheMotorWithThatDuty) {
    sim::DriverModel model;
    // 0x0042 locks the motor with a PWM duty.
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x42, 0x01, 0x2C}));  // 300 = 30.0 %
    model.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(model.holdingRegister(sim::fieldRegister(driver::kRealtimeStatus, "output-pwm")), 300);
    // Motor-speed is a pair with its high half first, so +1 is its low half. A value of 0 there
    // means the locked shaft does not turn.
    EXPECT_EQ(model.holdingRegister(sim::fieldRegister(driver::kRealtimeStatus, "motor-speed") + 1), 0);
}

// Writing 0 to the release register leaves the lock in place; only the value 1 releases it.
TEST(Model, ReleaseNeedsTheReleaseValue) {
    sim::DriverModel model;
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x42, 0x01, 0x2C}));
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x44, 0x00, 0x00}));
    EXPECT_EQ(model.motor().command(), sim::MotorCommand::Lock);
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x44, 0x00, 0x01}));
    EXPECT_EQ(model.motor().command(), sim::MotorCommand::Released);
}

TEST(Model, AStatusWordSetByATestStaysAsSet) {
    sim::DriverModel model;
    const std::uint16_t temperature = sim::fieldRegister(driver::kRealtimeStatus, "temperature");
    // -55 as a 16-bit word is 0xFFC9. Lock duty 0x03E7, which is 999, would normally heat the
    // motor over 5 minutes, yet the word set by the test must read back unchanged.
    model.setHoldingRegister(temperature, static_cast<std::uint16_t>(-55));
    ASSERT_TRUE(answerPdu(model, Bytes{0x06, 0x00, 0x42, 0x03, 0xE7}));  // full lock current heats
    model.advance(std::chrono::minutes(5));
    EXPECT_EQ(answerPdu(model, readRequest(temperature, 1)), (Bytes{0x03, 0x02, 0xFF, 0xC9}));
}

// Read Device Identification: all objects, three per response, by following "more follows".
TEST(ModelIdentification, StreamsAllObjectsOverSeveralResponses) {
    sim::DriverModel model;
    std::vector<std::pair<std::uint8_t, std::string>> objects;
    std::uint8_t next = 0;
    int responses = 0;
    // Each request asks for the basic objects (read code 0x01) from the object id named in next.
    // The answer echoes 0x2B 0x0E 0x01 and conformity 0x01; byte 4 is "more follows" (0xFF), byte
    // 5 the next object id, byte 6 the object count. The cap of 10 responses stops the loop if
    // "more follows" never clears.
    for (bool more = true; more && responses < 10; ++responses) {
        const auto answer = answerPdu(model, Bytes{0x2B, 0x0E, 0x01, next});
        ASSERT_TRUE(answer);
        ASSERT_GE(answer->size(), 7u);
        EXPECT_EQ((Bytes{answer->begin(), answer->begin() + 4}), (Bytes{0x2B, 0x0E, 0x01, 0x01}));
        more = answer->at(4) == 0xFF;
        next = answer->at(5);
        std::size_t at = 7;
        // Each object is an id byte, a length byte and that many bytes. The asserts keep every
        // index inside the answer before it is read.
        for (unsigned i = 0; i < answer->at(6); ++i) {
            ASSERT_LT(at + 1, answer->size());
            const std::size_t length = answer->at(at + 1);
            ASSERT_LE(at + 2 + length, answer->size());
            objects.emplace_back(answer->at(at),
                                 std::string(answer->begin() + at + 2, answer->begin() + at + 2 + length));
            at += 2 + length;
        }
        // The objects must fill the answer exactly, with no trailing bytes.
        EXPECT_EQ(at, answer->size());
        EXPECT_LE(answer->at(6), sim::kObjectsPerResponse);
    }
    EXPECT_GE(responses, 2);
    ASSERT_EQ(objects.size(), 7u);
    // All seven objects arrive, with ids 0 to 6 in order.
    for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].first, i);
    // The product name travels as GBK: not its UTF-8 bytes, and decoding gives the text back.
    EXPECT_NE(objects[4].second, "直流有刷电机驱动器");
    EXPECT_EQ(platform::gbkToUtf8(objects[4].second), "直流有刷电机驱动器");
}

TEST(ModelIdentification, AnUnknownObjectRestartsAtTheFirst) {
    sim::DriverModel model;
    // 0x50 is not one of the ids 0 to 6, so the stream restarts and the first object in the
    // answer, at byte 7, has id 0.
    const auto answer = answerPdu(model, Bytes{0x2B, 0x0E, 0x01, 0x50});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at(7), 0x00);
}

TEST(ModelIdentification, TheLastResponseSaysNoMoreFollow) {
    sim::DriverModel model;
    // Object 6 is the last. Starting there gives one object, id 6, with "more follows" cleared to
    // 0.
    const auto answer = answerPdu(model, Bytes{0x2B, 0x0E, 0x01, 0x06});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at(4), 0x00);
    EXPECT_EQ(answer->at(6), 1);
    EXPECT_EQ(answer->at(7), 0x06);
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// A register fault answers every request that overlaps its range, and only those; a silent one
// leaves the request undone.
TEST(ModelFaults, RegisterRangeAnswersItsExceptionOrNothing) {
    // setRegisterFault takes a start, a count and an exception code, where nullopt means stay
    // silent. 0x0068 + 24 covers up to 0x007F and overlaps 0x0070 to 0x0073, so it fails. 0x0068 +
    // 8 stops at 0x006F, just before the fault, and 0x0080 + 10 stays below 0x008F. clear()
    // removes both faults.
    sim::DriverModel model;
    model.faults().setRegisterFault(0x0070, 4, 2);   // block B, inside the signal block
    model.faults().setRegisterFault(0x008F, 1, std::nullopt);
    EXPECT_EQ(answerPdu(model, readRequest(0x0070, 4)), (Bytes{0x83, 0x02}));
    EXPECT_EQ(answerPdu(model, readRequest(0x0073, 1)), (Bytes{0x83, 0x02}));
    EXPECT_EQ(answerPdu(model, readRequest(0x0068, 24)), (Bytes{0x83, 0x02}));  // overlaps
    EXPECT_EQ(answerPdu(model, readRequest(0x0068, 8))->at(0), 0x03);            // ends before it
    EXPECT_EQ(answerPdu(model, readRequest(0x0080, 10))->at(0), 0x03);
    const std::uint16_t before = model.holdingRegister(0x008F);
    // The silent fault gives no answer, and the register keeps its old value, so the write was not
    // carried out either.
    EXPECT_FALSE(answerPdu(model, writeRequest(0x008F, {static_cast<std::uint16_t>(before + 1)})).has_value());
    EXPECT_EQ(model.holdingRegister(0x008F), before);
    model.faults().clear();
    EXPECT_EQ(answerPdu(model, readRequest(0x0070, 4))->at(0), 0x03);
}

TEST(ModelFaults, ObjectAbortsWithItsCodeOrLeavesTheRequestUnanswered) {
    sim::DriverModel model;
    // setObjectFault takes an index, a subindex and an abort code, where nullopt means no answer.
    // sdoExchange sends the SDO request through the tunnel and returns the parsed reply, in which
    // an abort carries its code in data.
    model.faults().setObjectFault(0x1400, 1, 0x08000020u);
    model.faults().setObjectFault(0x1800, 2, std::nullopt);
    const SdoBlock aborted = sdoExchange(model, sdo::kUploadRequest, 0x1400, 1);
    EXPECT_EQ(aborted.command, sdo::kAbort);
    EXPECT_EQ(aborted.index, 0x1400);
    EXPECT_EQ(aborted.subindex, 1);
    EXPECT_EQ(aborted.data, 0x08000020u);
    // Only the faulted subindex aborts; subindex 2 of the same index still gets a normal upload
    // reply.
    EXPECT_EQ(sdoExchange(model, sdo::kUploadRequest, 0x1400, 2).command, sdo::uploadReply(1));
    // The silent object fault is checked with a raw write into the tunnel registers, which must go
    // unanswered.
    const Bytes request = writeRequest(driver::kSdoTunnelStart, {sdo::kUploadRequest, 0x1800, 2, 0, 0, 0});
    EXPECT_FALSE(answerPdu(model, request).has_value());
}

}  // namespace
}  // namespace simtest
