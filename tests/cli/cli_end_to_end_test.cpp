// qova-tk3-cli end to end: the program run as a user runs it, against the simulator program on
// a pseudo-terminal, one test (or table) per command family, plus the exit status of each kind
// of failure.
#include "simulator_process.h"
#include "support/child_process.h"

#include "driver/register_map.h"
#include "driver/status_format.h"
#include "platform/serial_device.h"
#include "platform/str_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <regex>
#include <sstream>

namespace {

using testsupport::ProgramResult;
using clitest::SimulatorProcess;
using Json = nlohmann::ordered_json;
using Args = std::vector<std::string>;
using platform::strprintf;

// Exit status of a successful command; the table below gives one status per kind of failure, and
// the top-level help must list status 4.
constexpr int kExitOk = 0;
constexpr int kExitOpenFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr int kExitModbusFailure = 3;
constexpr int kExitSdoAbort = 4;

// Splits on '\n' with std::getline: a trailing newline adds no empty element, an unterminated last
// line is kept, and empty text gives an empty vector, so "a\nb\n" and "a\nb" both give {"a","b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// QOVA_CLI_PROGRAM becomes argv[0] and the given arguments follow unchanged; nothing adds a device
// here, so the tests without a simulator can pass bad or missing device options.
ProgramResult runCli(const Args& args) {
    Args argv = {QOVA_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(argv);
}

// Joins with single spaces and no leading space, so {"run","500"} gives "run 500"; it only names
// parameterised cases in failure messages.
std::string joined(const Args& args) {
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text;
}

// Builds the failure message used everywhere, with exit code, a time-out marker and both streams,
// so a failed expectation shows what the tool actually printed.
std::string describe(const ProgramResult& result) {
    return "exit " + std::to_string(result.exitCode) + (result.timedOut ? " (timed out)" : "") + "\nstdout:\n" +
           result.out + "stderr:\n" + result.err;
}

// A simulator on its own pseudo-terminal and the tool pointed at it with --device.
class CliAgainstSimulator : public testing::Test {
protected:
    // The options go straight to the simulator; the default empty list starts it with its own line
    // settings, and subclasses pass an address, line settings or a failure mode.
    explicit CliAgainstSimulator(const Args& simulatorOptions = {}) : m_simulator(simulatorOptions) {}

    // ASSERT in SetUp ends the test before any command runs if the simulator never came up, and
    // the simulator's startup output is shown instead.
    void SetUp() override { ASSERT_TRUE(m_simulator.ready()) << "simulator: " << m_simulator.startupOutput(); }

    // --device comes first, so any connection options in args (as CliAgainstOtherLine passes)
    // follow it on the same command line.
    ProgramResult cli(const Args& args) {
        Args all = {"--device", m_simulator.devicePath()};
        all.insert(all.end(), args.begin(), args.end());
        return runCli(all);
    }

    // Runs a command that must succeed and returns its standard output.
    std::string ok(const Args& args) {
        // EXPECT rather than ASSERT, so a failing command still returns its output and the
        // caller's own checks report too.
        const ProgramResult result = cli(args);
        EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
        EXPECT_EQ(result.err, "");
        return result.out;
    }

    Json okJson(Args args) {
        // --json goes after the command's own arguments; StatusWatchJsonPrintsOneObjectPerPoll
        // places it before the command instead, so both positions are exercised.
        args.push_back("--json");
        const std::string out = ok(args);
        // With exceptions off, nlohmann returns a discarded value on bad input instead of
        // throwing, which the next line turns into a test failure showing the raw output.
        Json parsed = Json::parse(out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << out;
        return parsed;
    }

    // The value `reg read` prints for a register: "0x%04X %d" and so on.
    std::string registerText(const std::string& address, const std::string& type = "i16") {
        // `reg read` must print exactly one line; any other count returns a marker such as "(3
        // lines)" that cannot equal an expected value, so the mismatch shows the count.
        const std::vector<std::string> out = lines(ok({"reg", "read", address, "--type", type}));
        return out.size() == 1 ? out[0] : "(" + std::to_string(out.size()) + " lines)";
    }

    // One simulator per test, started in the constructor and used through devicePath(); restart()
    // and stop() on it are how tests make the line go away.
    SimulatorProcess m_simulator;
};

// ---- status ----

// What each field's text looks like, in the window's order.
const std::array<const char*, driver::kStatusFieldCount> kStatusPatterns = {
    R"(输出PWM:-?\d+\.\d%)",
    R"(输出电流:\d+\.\d\dA)",
    R"(IN1电压:\d+\.\d\dV)",
    R"(IN2电压:\d+\.\d\dV)",
    R"(IN3电压:\d+\.\d\dV)",
    R"(差分电压:-?\d+\.\d\dV)",
    R"(SQ1电平:(高|低))",
    R"(SQ2电平:(高|低))",
    R"(IN3电平:(高|低))",
    R"(换向频率:\d+次/秒)",
    R"(IN1脉冲:\d+\.\d%\(-?\d+Hz\))",
    R"(IN2脉冲:\d+\.\d%\(-?\d+Hz\))",
    R"(电机转速:-?\d+)",
    R"(输入电压:\d+\.\dV( \(\d+\.\d\dA\))?)",
    R"(内部温度:-?\d+\.\d℃)",
    R"(错误状态:(无|未学习|正转堵转|反转堵转|堵转停止|霍尔错误|达不到目标速度|线圈错误|过流关断|过热关断|过压关断|欠压关断|短路/过流关断|未知错误))",
};

// Each of the driver::kStatusFieldCount output lines is matched whole against the pattern at the
// same index, so both order and format are checked.
TEST_F(CliAgainstSimulator, StatusPrintsEachFieldAsTheWindowsLabelAndText) {
    const std::vector<std::string> out = lines(ok({"status"}));
    // The streamed message runs `status` a second time, only to show the output when the line
    // count is wrong.
    ASSERT_EQ(out.size(), driver::kStatusFieldCount) << ok({"status"});
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(std::regex_match(out[i], std::regex(kStatusPatterns[i]))) << "line " << i << ": " << out[i];
}

// `lock 500` must show as 50.0 % output PWM with the motor speed at 0 and no error.
TEST_F(CliAgainstSimulator, StatusShowsWhatTheMotorCommandsSet) {
    ok({"lock", "500"});
    const std::vector<std::string> out = lines(ok({"status"}));
    ASSERT_EQ(out.size(), driver::kStatusFieldCount);
    EXPECT_EQ(out[static_cast<std::size_t>(driver::StatusField::OutputPwm)], "输出PWM:50.0%");
    EXPECT_EQ(out[static_cast<std::size_t>(driver::StatusField::MotorSpeed)], "电机转速:0");
    EXPECT_EQ(out[static_cast<std::size_t>(driver::StatusField::ErrorState)], "错误状态:无");
}

// The JSON object carries the raw words too; the window's texts rebuilt from them must be the
// texts it carries, which checks signs, scales and the 32-bit pairs of the values.
TEST_F(CliAgainstSimulator, StatusJsonTextsAreTheTextsOfItsOwnValues) {
    // A negative setpoint first, so signed fields carry negative raw words and the sign handling
    // is exercised.
    ok({"run", "-400"});
    const Json status = okJson({"status"});
    ASSERT_TRUE(status.contains("texts") && status.contains("values")) << status.dump();

    // Zero-filled, so words the status group does not name stay 0 when the window's texts are
    // rebuilt.
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    // Each field's raw value is put back into the word image: pair kinds are split into two words
    // by wordsFromU32 starting at field.word, and other kinds keep only their low 16 bits, so -400
    // becomes 0xFE70.
    for (const driver::FieldSpec& field : driver::kRealtimeStatus.fields) {
        ASSERT_TRUE(status["values"].contains(std::string(field.name))) << field.name;
        const std::int64_t value = status["values"][std::string(field.name)].get<std::int64_t>();
        if (driver::isPair(field.kind))
            driver::wordsFromU32(static_cast<std::uint32_t>(value), words.data() + field.word);
        else
            words[field.word] = static_cast<std::uint16_t>(value);
    }
    // The texts are rebuilt with the same formatter the tool uses, from the words the JSON
    // reported, and must equal the JSON's own texts.
    const driver::StatusTexts texts = driver::formatRealtimeStatus(words.data());
    ASSERT_EQ(status["texts"].size(), driver::kStatusFieldCount);
    std::size_t i = 0;
    // ordered_json keeps the members in the order the tool wrote them, so the i-th key must be the
    // i-th field's label.
    for (const auto& [key, text] : status["texts"].items()) {
        std::string label(driver::statusFieldLabel(static_cast<driver::StatusField>(i)));
        // The labels end in an ASCII ':', one byte, so pop_back removes exactly that character
        // even though the labels hold multibyte characters.
        label.pop_back();  // the trailing colon
        EXPECT_EQ(key, label);
        EXPECT_EQ(text.get<std::string>(), texts[i]) << key;
        ++i;
    }
}

// Run once per signal number from the instantiation below.
class StatusWatch : public CliAgainstSimulator, public testing::WithParamInterface<int> {};

TEST_P(StatusWatch, PollsUntilSignalledThenExitsZero) {
    // Started as a ChildProcess rather than through runCli, because it must be signalled while it
    // is still running.
    testsupport::ChildProcess watch({QOVA_CLI_PROGRAM, "--device", m_simulator.devicePath(), "status", "--watch"});
    ASSERT_TRUE(watch.started());
    // Two polls: sixteen lines and a blank one each.
    ASSERT_TRUE(watch.waitForLines(2 * (driver::kStatusFieldCount + 1), std::chrono::seconds(10)))
        << watch.outputSoFar();
    // Sent only after two full polls, so the signal arrives while the watch loop is running.
    watch.sendSignal(GetParam());
    // finish waits up to five seconds; the exit code must be 0, and nothing may be on standard
    // error.
    const ProgramResult result = watch.finish(std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> out = lines(result.out);
    ASSERT_GE(out.size(), 2 * (driver::kStatusFieldCount + 1));
    // Steps one block of kStatusFieldCount lines plus a blank at a time; the condition needs the
    // block's blank line to exist, so with 16 fields and 35 lines only the blocks at 0 and 17 are
    // checked and the partial one at 34 is skipped.
    for (std::size_t i = 0; i + driver::kStatusFieldCount < out.size(); i += driver::kStatusFieldCount + 1) {
        EXPECT_TRUE(std::regex_match(out[i], std::regex(kStatusPatterns[0]))) << out[i];
        EXPECT_EQ(out[i + driver::kStatusFieldCount], "") << "block at line " << i;
    }
}

// Both SIGINT and SIGTERM must end the watch with status 0.
INSTANTIATE_TEST_SUITE_P(Signals, StatusWatch, testing::Values(SIGINT, SIGTERM));

TEST_F(CliAgainstSimulator, StatusWatchJsonPrintsOneObjectPerPoll) {
    testsupport::ChildProcess watch(
        {QOVA_CLI_PROGRAM, "--device", m_simulator.devicePath(), "--json", "status", "--watch"});
    // Three lines mean three polls when each poll is one JSON line, which the loop below checks
    // line by line.
    ASSERT_TRUE(watch.waitForLines(3, std::chrono::seconds(10))) << watch.outputSoFar();
    watch.sendSignal(SIGINT);
    const ProgramResult result = watch.finish(std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    const std::vector<std::string> out = lines(result.out);
    ASSERT_GE(out.size(), 3u);
    for (const std::string& line : out) {
        const Json poll = Json::parse(line, nullptr, false);
        ASSERT_FALSE(poll.is_discarded()) << line;
        EXPECT_EQ(poll["texts"].size(), driver::kStatusFieldCount);
    }
}

// ---- info, ident ----

TEST_F(CliAgainstSimulator, InfoShowsTheDeviceInformationRegistersAsTheWindowDoes) {
    const std::vector<std::string> out = lines(ok({"info"}));
    // The raw register values of the device-info group, from which the expected `info` lines are
    // rebuilt by hand.
    const Json raw = okJson({"read", "device-info"})["values"];
    const auto value = [&raw](const char* name) { return raw[name].get<unsigned>(); };
    // The expected model text keeps only the first 15 characters of the model string.
    const std::string model = raw["model"].get<std::string>().substr(0, 15);
    // Firmware prints as high byte, '.', then low byte in two digits, so 0x0103 gives "1.03";
    // frequency times 0.001 gives kHz and max current times 0.01 gives amps, so 20000 gives
    // "20.0kHz" and 1500 gives "15.0A".
    const std::vector<std::string> expected = {
        strprintf("设备标识:0x%04X", value("device-id")),
        strprintf("版本号:%u.%02u", value("firmware") >> 8, value("firmware") & 0xFF),
        "设备型号:" + model,
        strprintf("PWM分辨率:1/%u", value("pwm-resolution")),
        strprintf("PWM频率:%.1fkHz", value("pwm-frequency") * 0.001),
        strprintf("最大电流:%.1fA", value("max-current") * 0.01),
        strprintf("电流分辨率:%umA", value("current-resolution")),
    };
    // The whole vector is compared, so the line count and order are checked as well.
    EXPECT_EQ(out, expected);
    // And the identifier is register 0x0000 itself.
    EXPECT_EQ(registerText("0x0000").substr(0, 6), expected[0].substr(std::string("设备标识:").size()));
}

TEST_F(CliAgainstSimulator, IdentPrintsOneCaptionedLinePerObject) {
    const std::vector<std::string> out = lines(ok({"ident"}));
    ASSERT_FALSE(out.empty());
    // rfind(x, 0) == 0 is a starts-with test: the first object's caption is the company-name
    // caption.
    EXPECT_EQ(out[0].rfind("公司名称:", 0), 0u) << out[0];
    // No carriage returns may reach the printed lines.
    for (const std::string& line : out) EXPECT_EQ(line.find('\r'), std::string::npos) << line;

    // The JSON form must hold one object per printed line, and caption ':' value must rebuild each
    // line exactly.
    const Json ident = okJson({"ident"});
    ASSERT_EQ(ident["objects"].size(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(ident["objects"][i]["caption"].get<std::string>() + ":" +
                      ident["objects"][i]["value"].get<std::string>(),
                  out[i]);
}

// ---- read, write ----

TEST_F(CliAgainstSimulator, WriteChangesTheNamedFieldsAndKeepsTheOthers) {
    const Json before = okJson({"read", "signal"})["values"];
    // A write prints nothing on success; w22 names a field by its word index, and it is the pulse
    // multiplier, as the checks below show.
    EXPECT_EQ(ok({"write", "signal", "max-speed=-3000", "feedback-voltage-ratio=1.25", "w22=0.1"}), "");
    const Json after = okJson({"read", "signal"})["values"];

    EXPECT_EQ(after["max-speed"], -3000);
    EXPECT_EQ(after["feedback-voltage-ratio"], 1.25);
    EXPECT_EQ(after["pulse-multiplier"], 0.1);
    // Every field other than the three written must read back unchanged, so writing part of a
    // group must not disturb the rest.
    for (const auto& [name, value] : before.items()) {
        if (name == "max-speed" || name == "feedback-voltage-ratio" || name == "pulse-multiplier") continue;
        EXPECT_EQ(after[name], value) << name;
    }
    // On the wire the high word is at the lower register.
    EXPECT_EQ(registerText("0x006C", "i32"), "0xFFFFF448 -3000");
    // Read as i16, 0x006C gives only the high half of 0xFFFFF448, which is 0xFFFF, or -1.
    EXPECT_EQ(registerText("0x006C"), "0xFFFF -1");
    // 1.25 as an IEEE single is 0x3FA00000, read as f32 starting at the register that holds the
    // ratio.
    EXPECT_EQ(registerText("0x006A", "f32"), "0x3FA00000 1.25");

    // The text form shows the word index, the field name, the value and its unit, such as "w4
    // max-speed = -3000 RPM".
    const std::vector<std::string> text = lines(ok({"read", "signal"}));
    EXPECT_NE(std::find_if(text.begin(), text.end(),
                           [](const std::string& line) {
                               return std::regex_match(line, std::regex(R"(w4 +max-speed += -3000 RPM)"));
                           }),
              text.end())
        << ok({"read", "signal"});
}

TEST_F(CliAgainstSimulator, WriteOfSystemAReachesBothRangesAndLeavesTheWordsBetween) {
    // Saved first, so the test can show the write leaves this word untouched while it changes
    // words on both sides of it.
    const std::string between = registerText("0x008E");  // communication block A, inside the image
    EXPECT_EQ(ok({"write", "system-a", "stall-delay=33", "w15=44"}), "");
    // stall-delay=33 lands at 0x0081 as 0x0021, and w15=44 lands at 0x008F as 0x002C.
    EXPECT_EQ(registerText("0x0081"), "0x0021 33");
    EXPECT_EQ(registerText("0x008F"), "0x002C 44");
    EXPECT_EQ(registerText("0x008E"), between);
    const Json values = okJson({"read", "system-a"})["values"];
    // Reading the group back gives the same values by name, and w15 turns out to be
    // deceleration-buffer.
    EXPECT_EQ(values["stall-delay"], 33);
    EXPECT_EQ(values["deceleration-buffer"], 44);
}

TEST_F(CliAgainstSimulator, ANegativeBrakeCurrentIsSentAs8000AndShownAsMinusOne) {
    // brake-current=-1 goes to the register as 0x8000, which `reg read` shows as -32768.
    EXPECT_EQ(ok({"write", "system-a", "brake-current=-1"}), "");
    EXPECT_EQ(registerText("0x0088"), "0x8000 -32768");
    // Reading the group turns 0x8000 back into -1 in JSON, and the text form must hold exactly one
    // matching line.
    EXPECT_EQ(okJson({"read", "system-a"})["values"]["brake-current"], -1);
    const std::vector<std::string> text = lines(ok({"read", "system-a"}));
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](const std::string& line) {
                                return std::regex_match(line, std::regex(R"(w8 +brake-current += -1)"));
                            }),
              1)
        << ok({"read", "system-a"});
    // A non-negative value is written as is: 250 becomes 0x00FA.
    EXPECT_EQ(ok({"write", "system-a", "brake-current=250"}), "");
    EXPECT_EQ(registerText("0x0088"), "0x00FA 250");
}

// ---- reg read / reg write ----

struct RegisterCase {
    const char* type;
    const char* address;
    const char* value;
    // For 32-bit types this is the full 8-digit hex value followed by the decimal value.
    const char* readBack;    // what `reg read` of the same type prints
    // The 16-bit word at ADDR alone, which for 32-bit types is the high half.
    const char* highWord;    // what `reg read` (i16) of ADDR prints
};

// Used by googletest to name a case in failure output, as type, address and value.
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.type << " " << c.address << " " << c.value; }

class RegisterReadWrite : public CliAgainstSimulator, public testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterReadWrite, ValueReadsBackWithTheHighWordAtTheAddress) {
    const RegisterCase& c = GetParam();
    EXPECT_EQ(ok({"reg", "write", c.address, c.value, "--type", c.type}), "");
    // The first read-back is in the case's own type and the second is the single i16 word at the
    // address, which proves the high word sits at the lower address.
    EXPECT_EQ(registerText(c.address, c.type), c.readBack);
    EXPECT_EQ(registerText(c.address), c.highWord);
    const Json json = okJson({"reg", "read", c.address, "--type", c.type});
    EXPECT_EQ(json["type"], c.type);
    // The JSON raw field is printed as 8 hex digits for 32-bit types or values above 0xFFFF,
    // otherwise as 4, and must equal the hex part of readBack, so i16 -2 gives "0xFFFE".
    EXPECT_EQ(strprintf(json["raw"].get<std::uint32_t>() > 0xFFFF || std::string(c.type) != "i16" ? "0x%08X" : "0x%04X",
                        json["raw"].get<std::uint32_t>()),
              std::string(c.readBack).substr(0, std::string(c.readBack).find(' ')));
}

// Addresses are accepted in hex or decimal (162 is 0x00A2), and values in hex or decimal; for
// example -1500 is 0xFFFFFA24, whose high word 0xFFFF is -1, and -0.1 as f32 is 0xBDCCCCCD, whose
// high word 0xBDCC is -16948.
INSTANTIATE_TEST_SUITE_P(Table, RegisterReadWrite, testing::Values(
    RegisterCase{"i16", "0x00A2", "-2", "0xFFFE -2", "0xFFFE -2"},
    RegisterCase{"i16", "162", "0x8000", "0x8000 -32768", "0x8000 -32768"},
    RegisterCase{"i32", "0x0060", "0x12345678", "0x12345678 305419896", "0x1234 4660"},
    RegisterCase{"i32", "0x0064", "-1500", "0xFFFFFA24 -1500", "0xFFFF -1"},
    RegisterCase{"f32", "0x0090", "1.5", "0x3FC00000 1.5", "0x3FC0 16320"},
    RegisterCase{"f32", "0x0092", "-0.1", "0xBDCCCCCD -0.1", "0xBDCC -16948"}));

// ---- sdo ----

TEST_F(CliAgainstSimulator, SdoDownloadThenUploadGivesTheValueBack) {
    // Writes 4 bytes of 250000 to index 0x1006 subindex 0; the first printed line is the reply's
    // command byte.
    const std::vector<std::string> download = lines(ok({"sdo", "download", "0x1006", "0", "250000", "--size", "4"}));
    ASSERT_FALSE(download.empty());
    EXPECT_EQ(download[0], "command=0x60");

    // Reads it back: the reply's command byte marks 4 data bytes, and 250000 is printed as
    // 0x0003D090.
    const std::vector<std::string> upload = lines(ok({"sdo", "upload", "0x1006", "0"}));
    EXPECT_EQ(upload, (std::vector<std::string>{"command=0x43 (4 bytes)", "index=0x1006", "subindex=0",
                                                "data=0x0003D090 (250000)"}));
    // The index may also be given in decimal: 4102 is 0x1006.
    const Json json = okJson({"sdo", "upload", "4102", "0"});
    EXPECT_EQ(json["command"], 0x43);
    EXPECT_EQ(json["index"], 0x1006);
    EXPECT_EQ(json["data"], 250000);
    EXPECT_EQ(json["size"], 4);
}

// One SDO command that the simulator answers with an abort.
struct AbortCase {
    Args command;
    // The whole of standard error apart from its final newline, ending in the abort code in hex.
    const char* message;  // what standard error must hold
    std::uint32_t code;
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << joined(c.command); }

class SdoAbort : public CliAgainstSimulator, public testing::WithParamInterface<AbortCase> {};

TEST_P(SdoAbort, ExitsFourWithTheAbortTextOnStandardError) {
    const AbortCase& c = GetParam();
    const ProgramResult result = cli(c.command);
    EXPECT_EQ(result.exitCode, kExitSdoAbort) << describe(result);
    EXPECT_EQ(result.err, std::string(c.message) + "\n");
    // The abort reply is still printed on standard output, with its command byte 0x80.
    EXPECT_NE(result.out.find("command=0x80"), std::string::npos) << result.out;

    Args json = c.command;
    json.push_back("--json");
    // With --json the same command must still exit 4 and print one object carrying the numeric
    // abort code.
    const ProgramResult jsonResult = cli(json);
    EXPECT_EQ(jsonResult.exitCode, kExitSdoAbort);
    const Json reply = Json::parse(jsonResult.out, nullptr, false);
    ASSERT_FALSE(reply.is_discarded()) << jsonResult.out;
    EXPECT_EQ(reply["abortCode"], c.code);
}

// Four causes of abort: a missing object, a missing subindex, a write to a read-only object and a
// size that does not match the object.
INSTANTIATE_TEST_SUITE_P(Table, SdoAbort, testing::Values(
    AbortCase{{"sdo", "upload", "0x2FFF", "0"},
              "访问对象(索引号:0x2FFF,子索引:0)传送终止：对象字典中对象不存在 (0x06020000)", 0x06020000},
    AbortCase{{"sdo", "upload", "0x1018", "9"}, "访问对象(索引号:0x1018,子索引:9)传送终止：子索引不存在 (0x06090011)",
              0x06090011},
    AbortCase{{"sdo", "download", "0x1000", "0", "1", "--size", "4"},
              "访问对象(索引号:0x1000,子索引:0)传送终止：试图写只读对象 (0x06010002)", 0x06010002},
    AbortCase{{"sdo", "download", "0x1006", "0", "1", "--size", "2"},
              "访问对象(索引号:0x1006,子索引:0)传送终止：数据类型不匹配，服务参数长度不匹配 (0x06070010)",
              0x06070010}));

// ---- run, stop, lock, release ----

struct MotorCase {
    // Run in order, and each one must succeed and print nothing.
    std::vector<Args> commands;
    const char* address;
    const char* expected;  // `reg read` of that register afterwards
};

void PrintTo(const MotorCase& c, std::ostream* os) {
    for (const Args& command : c.commands) *os << joined(command) << "; ";
}

class MotorCommands : public CliAgainstSimulator, public testing::WithParamInterface<MotorCase> {};

TEST_P(MotorCommands, WriteTheirCommandRegister) {
    // All commands are run before the single register check, so the register must show the last
    // one's effect.
    for (const Args& command : GetParam().commands) EXPECT_EQ(ok(command), "");
    EXPECT_EQ(registerText(GetParam().address), GetParam().expected);
}

// run writes its signed setpoint to 0x0040 (-300 is 0xFED4), stop writes 0 there, lock writes its
// PWM to 0x0042 (999 is 0x03E7), and release writes 1 to 0x0044.
INSTANTIATE_TEST_SUITE_P(Table, MotorCommands, testing::Values(
    MotorCase{{{"run", "500"}}, "0x0040", "0x01F4 500"},
    MotorCase{{{"run", "-300"}}, "0x0040", "0xFED4 -300"},
    MotorCase{{{"run", "500"}, {"stop"}}, "0x0040", "0x0000 0"},
    MotorCase{{{"lock", "999"}}, "0x0042", "0x03E7 999"},
    MotorCase{{{"release"}}, "0x0044", "0x0001 1"}));

// ---- --json on every reading command ----

struct JsonCase {
    Args command;
    // A member the command's JSON object must contain.
    const char* key;  // a member the object must have
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << joined(c.command); }

class JsonOutput : public CliAgainstSimulator, public testing::WithParamInterface<JsonCase> {};

TEST_P(JsonOutput, IsOneObject) {
    // okJson adds --json and also requires exit 0 and an empty standard error.
    const Json object = okJson(GetParam().command);
    ASSERT_TRUE(object.is_object()) << object.dump();
    EXPECT_TRUE(object.contains(GetParam().key)) << object.dump();
}

// One reading command from each family, each with the member its JSON object must contain.
INSTANTIATE_TEST_SUITE_P(Table, JsonOutput, testing::Values(
    JsonCase{{"status"}, "texts"},
    JsonCase{{"info"}, "texts"},
    JsonCase{{"ident"}, "objects"},
    JsonCase{{"read", "pid-a"}, "values"},
    JsonCase{{"read", "comm-b"}, "values"},
    JsonCase{{"reg", "read", "0x0090", "--type", "f32"}, "value"},
    JsonCase{{"sdo", "upload", "0x1000", "0"}, "data"}));

TEST_F(CliAgainstSimulator, JsonValuesOfAGroupAreTheRegisters) {
    // The JSON values of a group must equal the JSON values of the same registers read singly,
    // here an f32 at 0x0090 and an i32 at 0x0096.
    const Json pid = okJson({"read", "pid-a"})["values"];
    const Json kp = okJson({"reg", "read", "0x0090", "--type", "f32"});
    EXPECT_EQ(pid["kp"], kp["value"]);
    const Json td = okJson({"reg", "read", "0x0096", "--type", "i32"});
    EXPECT_EQ(pid["td"], td["value"]);
}

// ---- connection options ----

class CliAgainstOtherLine : public CliAgainstSimulator {
protected:
    // The simulator answers only at address 5, at 19200 baud with the n2 setting, so the tool must
    // pass the same options to reach it.
    CliAgainstOtherLine() : CliAgainstSimulator({"--address", "5", "--baud", "19200", "--parity", "n2"}) {}
};

TEST_F(CliAgainstOtherLine, AddressBaudAndParityOptionsReachTheDriver) {
    // A successful `info` prints one line per device-info field.
    EXPECT_EQ(lines(ok({"--address", "5", "--baud", "19200", "--parity", "n2", "info"})).size(),
              driver::kDeviceInfoFieldCount);
    // The --com N=DEVICE form maps a port number to the device.
    const ProgramResult mapped = runCli({"--com", "7=" + m_simulator.devicePath(), "--address", "5", "--baud",
                                         "19200", "--parity", "n2", "info"});
    EXPECT_EQ(mapped.exitCode, kExitOk) << describe(mapped);
}

TEST_F(CliAgainstOtherLine, AnotherAddressGetsNoAnswer) {
    // The simulator answers only address 5, so a request to address 1 gets no reply and ends as a
    // time-out with exit 3.
    const ProgramResult result = cli({"--address", "1", "--baud", "19200", "--parity", "n2", "info"});
    EXPECT_EQ(result.exitCode, kExitModbusFailure) << describe(result);
    EXPECT_EQ(result.err, "通讯超时\n");
}

// ---- failures ----

class SilentDriver : public CliAgainstSimulator {
protected:
    // The --silent simulator never answers, so every request times out.
    SilentDriver() : CliAgainstSimulator({"--silent"}) {}
};

TEST_F(SilentDriver, TimeOutExitsThreeWithTheTimeOutText) {
    // Both a register read and an SDO upload must turn a time-out into exit 3 with the same
    // one-line text and no standard output.
    for (const Args& command : {Args{"status"}, Args{"sdo", "upload", "0x1000", "0"}}) {
        const ProgramResult result = cli(command);
        EXPECT_EQ(result.exitCode, kExitModbusFailure) << describe(result);
        EXPECT_EQ(result.err, "通讯超时\n");
        EXPECT_EQ(result.out, "");
    }
}

class DriverWithoutBlockB : public CliAgainstSimulator {
protected:
    // The simulator started this way answers block B with a Modbus exception.
    DriverWithoutBlockB() : CliAgainstSimulator({"--no-block-b"}) {}
};

TEST_F(DriverWithoutBlockB, ExceptionResponseExitsThreeWithItsText) {
    const ProgramResult result = cli({"read", "system-b"});
    EXPECT_EQ(result.exitCode, kExitModbusFailure) << describe(result);
    // The exception's text is all that standard error holds, and a write to the group fails with
    // the same exit 3.
    EXPECT_EQ(result.err, "非法寄存器地址\n");
    const ProgramResult write = cli({"write", "system-b", "four-quadrant=1"});
    EXPECT_EQ(write.exitCode, kExitModbusFailure) << describe(write);
}

// ---- status --watch across a line that goes and comes back ----

// Waits until the watch has printed `text` after the first `from` bytes of its output.
bool watchPrints(testsupport::ChildProcess& watch, const std::string& text, std::size_t from) {
    // Polls for up to 15 seconds; each waitForLines asks for one more line than is already
    // printed, so it returns when a line arrives or after 200 ms, and the search is repeated.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (watch.outputSoFar().find(text, from) != std::string::npos) return true;
        watch.waitForLines(lines(watch.outputSoFar()).size() + 1, std::chrono::milliseconds(200));
    }
    // One last search after the deadline, so text that arrived during the final wait still counts.
    return watch.outputSoFar().find(text, from) != std::string::npos;
}

// The simulator restarted on its link is a driver whose adapter was pulled and plugged in again:
// the watch must reach the new one (a fresh driver shows 0 % PWM where the old one showed 50 %).
TEST_F(CliAgainstSimulator, StatusWatchReopensALineThatCameBack) {
    // Sets 50 % first so the old simulator's output can be told apart from a freshly started one
    // showing 0 %.
    ok({"lock", "500"});
    testsupport::ChildProcess watch({QOVA_CLI_PROGRAM, "--device", m_simulator.devicePath(), "status", "--watch"});
    ASSERT_TRUE(watchPrints(watch, "输出PWM:50.0%", 0)) << watch.outputSoFar();

    m_simulator.restart();
    ASSERT_TRUE(m_simulator.ready()) << m_simulator.startupOutput();
    // Only output after this point counts, so the 0.0% must come from a poll of the restarted
    // simulator.
    const std::size_t restartedAt = watch.outputSoFar().size();
    EXPECT_TRUE(watchPrints(watch, "输出PWM:0.0%", restartedAt)) << watch.outputSoFar().substr(restartedAt);

    watch.sendSignal(SIGINT);
    const ProgramResult result = watch.finish(std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
    // Standard error must report both that the line went away and that the port was open again.
    EXPECT_NE(result.err.find("the line hung up"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the port is open again"), std::string::npos) << result.err;
}

// While it waits for the device to come back, Ctrl-C still ends the watch.
TEST_F(CliAgainstSimulator, StatusWatchWaitingForTheLineEndsOnSigint) {
    testsupport::ChildProcess watch({QOVA_CLI_PROGRAM, "--device", m_simulator.devicePath(), "status", "--watch"});
    // Waits until one full poll has been printed, so the watch is running before the line goes
    // away.
    ASSERT_TRUE(watchPrints(watch, "错误状态:", 0)) << watch.outputSoFar();
    m_simulator.stop();
    // Nothing more should arrive once the simulator is stopped; the half-second wait lets the
    // watch notice the line is gone before the signal.
    watch.waitForLines(lines(watch.outputSoFar()).size() + 1, std::chrono::milliseconds(500));  // nothing comes
    watch.sendSignal(SIGINT);
    const ProgramResult result = watch.finish(std::chrono::seconds(5));
    // Not timing out proves the signal ended the wait for the line, rather than finish killing the
    // program.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
}

TEST(CliWithoutDriver, PortThatCannotBeOpenedExitsOne) {
    const ProgramResult result = runCli({"--device", "/nonexistent/qova-tty", "status"});
    EXPECT_EQ(result.exitCode, kExitOpenFailed) << describe(result);
    // Only the prefix is checked here; CliOpenFailure below checks the whole message.
    EXPECT_EQ(result.err.rfind("打开串口失败", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
}

// The open failure names the device and the system's reason, whichever step refused it: the
// open itself, the line settings on something that is not a terminal, or another program's lock.
struct OpenFailureCase {
    // An empty string is the marker for a regular file the test creates itself.
    const char* device;  // empty: a regular file made by the test
    const char* reason;
};

// *c.device is the first character, so an empty device names the case "(a regular file)".
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << (*c.device ? c.device : "(a regular file)"); }

class CliOpenFailure : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(CliOpenFailure, NamesTheDeviceAndTheSystemsReason) {
    std::string device = GetParam().device;
    std::string regularFile;
    // An empty device is replaced by an empty regular file created in googletest's temporary
    // directory.
    if (device.empty()) {
        regularFile = testing::TempDir() + "qova-open-failure-file";
        std::FILE* file = std::fopen(regularFile.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        device = regularFile;
    }
    const ProgramResult result = runCli({"--device", device, "status"});
    // Removed as soon as the tool has run, before the checks below can stop the test.
    if (!regularFile.empty()) std::remove(regularFile.c_str());
    EXPECT_EQ(result.exitCode, kExitOpenFailed) << describe(result);
    // Its last line: the port's watcher may have complained about a regular file before it.
    const std::vector<std::string> errLines = lines(result.err);
    ASSERT_FALSE(errLines.empty()) << describe(result);
    // The message is "打开串口失败: DEVICE: REASON", where the reason is the system's error text.
    EXPECT_EQ(errLines.back(), "打开串口失败: " + device + ": " + GetParam().reason);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Reasons, CliOpenFailure,
                         testing::Values(OpenFailureCase{"/nonexistent/qova-tty", "No such file or directory"},
                                         OpenFailureCase{"/", "Is a directory"},
                                         OpenFailureCase{"", "Inappropriate ioctl for device"}));

TEST_F(CliAgainstSimulator, PortHeldByAnotherProgramIsReportedBusy) {
    platform::SerialDevice holder;
    // The holder keeps the port open for the rest of the test, so the tool's own open must fail.
    ASSERT_TRUE(holder.open(m_simulator.devicePath()));
    const ProgramResult result = cli({"status"});
    EXPECT_EQ(result.exitCode, kExitOpenFailed) << describe(result);
    // Exit 1, and standard error names the device and reports it as busy.
    EXPECT_EQ(result.err, "打开串口失败: " + m_simulator.devicePath() + ": Device or resource busy\n");
}

struct BadArgumentsCase {
    Args args;
    const char* messagePart;
};

void PrintTo(const BadArgumentsCase& c, std::ostream* os) { *os << joined(c.args); }

class BadArguments : public testing::TestWithParam<BadArgumentsCase> {};

// Checked before the port is opened: /dev/null stands in for a device that must not be touched.
TEST_P(BadArguments, ExitTwoWithAMessage) {
    // No simulator and no fixture: every case must be rejected before any device is used.
    const ProgramResult result = runCli(GetParam().args);
    EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
    EXPECT_NE(result.err.find(GetParam().messagePart), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, BadArguments, testing::Values(
    BadArgumentsCase{{"status"}, "one of --device PATH or --com N is required"},
    BadArgumentsCase{{"--device", "/dev/null", "--com", "1", "status"}, "excludes"},
    BadArgumentsCase{{"--com", "0", "status"}, "--com: '0' is out of range 1..1024"},
    BadArgumentsCase{{"--com", "1=", "status"}, "--com"},
    BadArgumentsCase{{"--device", "/dev/null", "--address", "248", "status"}, "--address: '248' is out of range"},
    BadArgumentsCase{{"--device", "/dev/null", "--address", "0", "status"}, "--address"},
    BadArgumentsCase{{"--device", "/dev/null", "--baud", "fast", "status"}, "--baud: 'fast' is not an integer"},
    BadArgumentsCase{{"--device", "/dev/null", "--parity", "e2", "status"}, "--parity"},
    BadArgumentsCase{{"--device", "/dev/null"}, "A subcommand is required"},
    BadArgumentsCase{{"--device", "/dev/null", "spin"}, "Commands: status"},
    BadArgumentsCase{{"--device", "/dev/null", "run", "32768"}, "SETPOINT: '32768' is out of range -32768..32767"},
    BadArgumentsCase{{"--device", "/dev/null", "run"}, "SETPOINT is required"},
    BadArgumentsCase{{"--device", "/dev/null", "lock", "1000"}, "PWM: '1000' is out of range 0..999"},
    BadArgumentsCase{{"--device", "/dev/null", "lock", "-1"}, "PWM"},
    BadArgumentsCase{{"--device", "/dev/null", "read", "nosuch"}, "unknown register group 'nosuch'"},
    BadArgumentsCase{{"--device", "/dev/null", "write", "status", "output-pwm=1"}, "is read-only"},
    BadArgumentsCase{{"--device", "/dev/null", "write", "device-info", "device-id=1"}, "is read-only"},
    BadArgumentsCase{{"--device", "/dev/null", "write", "motion"}, "is required"},
    BadArgumentsCase{{"--device", "/dev/null", "write", "motion", "w3=1"}, "low half of deceleration"},
    BadArgumentsCase{{"--device", "/dev/null", "write", "pid-a", "kp=fast"}, "kp: 'fast' is not a number"},
    BadArgumentsCase{{"--device", "/dev/null", "reg", "read", "0x10000"}, "ADDR: '0x10000' is out of range"},
    BadArgumentsCase{{"--device", "/dev/null", "reg", "read", "0xFFFF", "--type", "i32"}, "out of range 0..65534"},
    BadArgumentsCase{{"--device", "/dev/null", "reg", "read", "1", "--type", "u8"}, "--type"},
    BadArgumentsCase{{"--device", "/dev/null", "reg", "write", "1", "40000"}, "VALUE: '40000' is out of range"},
    BadArgumentsCase{{"--device", "/dev/null", "reg", "write", "1", "1e50", "--type", "f32"}, "VALUE"},
    BadArgumentsCase{{"--device", "/dev/null", "sdo", "upload", "0x10000", "0"}, "INDEX"},
    BadArgumentsCase{{"--device", "/dev/null", "sdo", "upload", "0x1000", "256"}, "SUB"},
    BadArgumentsCase{{"--device", "/dev/null", "sdo", "download", "0x1000", "0", "1"}, "--size is required"},
    BadArgumentsCase{{"--device", "/dev/null", "sdo", "download", "0x1000", "0", "256", "--size", "1"},
                     "VALUE: '256' is out of range -128..255 for --size 1"},
    BadArgumentsCase{{"--device", "/dev/null", "sdo", "download", "0x1000", "0", "1", "--size", "5"}, "--size"}));

// Help at the top level and on subcommands must exit 0 and print "Usage:" on standard output.
TEST(CliWithoutDriver, HelpOnEveryLevelExitsZero) {
    for (const Args& args : {Args{"--help"}, Args{"read", "--help"}, Args{"reg", "write", "--help"},
                             Args{"sdo", "--help"}, Args{"status", "--help"}}) {
        const ProgramResult result = runCli(args);
        EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
        EXPECT_NE(result.out.find("Usage:"), std::string::npos) << result.out;
    }
    // The group names are listed where a group is asked for.
    EXPECT_NE(runCli({"read", "--help"}).out.find("pid-b"), std::string::npos);
    EXPECT_NE(runCli({"--help"}).out.find("4  SDO transfer aborted"), std::string::npos);
}

}  // namespace
