// config save, load and diff run in process, as the tool runs them (its command line parsed, the
// command run on a master), against simulated drivers in process: a test can set any register
// word, make an object abort, silence the line after a number of transactions or damage
// answers, and look at the registers a load left.
#include "cli_in_process.h"
#include "driver/configuration.h"
#include "driver/modbus_master.h"
#include "driver/register_map.h"
#include "modbus/frame_log.h"
#include "platform/port_names.h"
#include "support/scratch_directory.h"
#include "sim/simulated_driver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using driver::FieldSpec;
using driver::RegisterGroup;
using driver::WordKind;

constexpr int kExitOk = 0;
constexpr int kExitModbusFailure = 3;
constexpr int kExitSdoAbort = 4;

using Outcome = clitest::InProcessOutcome;

std::string describe(const Outcome& outcome) {
    return "exit " + std::to_string(outcome.exitCode) + "\nstdout:\n" + outcome.out + "stderr:\n" + outcome.err;
}

// A simulated driver in process and a master on its line, as the tool would open it.
class DriverOnLine {
public:
    DriverOnLine(unsigned port, sim::SimOptions options = {}) : driver(options), m_port(port) {
        m_ready = driver.startOnPseudoTerminal();
        if (!m_ready) return;
        platform::mapPort(port, driver.slavePath());
        m_ready = master.openPort(port, 9600, 2);
    }
    ~DriverOnLine() { master.closePort(); }

    bool ready() const { return m_ready; }

    // Parses the command line as the tool does and runs the command on this line's master.
    Outcome run(const std::vector<std::string>& command) { return clitest::runInProcess(master, command); }

    sim::SimulatedDriver driver;
    CModbusMaster master;

private:
    unsigned m_port;
    bool m_ready = false;
};

class ConfigInProcess : public testing::Test {
protected:
    void TearDown() override { platform::clearPortMappings(); }
    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    testsupport::ScratchDirectory m_scratch{"qova-config-ip"};
    const std::filesystem::path& m_directory = m_scratch.path();
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ---- every word of every field survives a save and a load ----

// The words a field of each kind is tried with: 0, 1, -1, the kind's minimum and maximum, 0x8000
// (the brake current's "none"), and for floats the patterns a float may hold (infinities, NaN,
// denormals, -0). Pairs are high word first, as the registers hold them.
std::vector<std::uint32_t> wordsOfKind(WordKind kind) {
    switch (kind) {
    case WordKind::U16: return {0x0000, 0x0001, 0xFFFF, 0x8000, 0x7FFF, 0x8001};
    case WordKind::S16: return {0x0000, 0x0001, 0xFFFF, 0x8000, 0x7FFF, 0x8001};
    case WordKind::U32: return {0x00000000, 0x00000001, 0xFFFFFFFF, 0x00008000, 0x80000000, 0x7FFFFFFF};
    case WordKind::S32: return {0x00000000, 0x00000001, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x00008000};
    case WordKind::F32:
        return {0x00000000, 0x3F800000, 0xBF800000, 0xFF7FFFFF, 0x7F7FFFFF, 0x80000000, 0x00008000,
                0x00000001, 0x7F800000, 0xFF800000, 0x7FC00000, 0x3DCCCCCD};
    case WordKind::Text: break;
    }
    return {};
}

unsigned wordsOf(const FieldSpec& field) { return driver::isPair(field.kind) ? 2 : 1; }

bool transferred(const RegisterGroup& group, unsigned word) {
    if (group.transfers.empty()) return word < group.count;
    for (const driver::WordRange& range : group.transfers)
        if (word >= range.first && word < range.first + range.count) return true;
    return false;
}

// Every register of a group that a load writes, with whether it holds a link field.
struct GroupRegister {
    std::uint16_t address;
    bool link;
    std::string name;
};

std::vector<GroupRegister> configurationRegisters() {
    std::vector<GroupRegister> registers;
    for (const RegisterGroup* group : driver::configuration::configurationGroups())
        for (unsigned word = 0; word < group->count; ++word) {
            if (!transferred(*group, word)) continue;
            bool link = false;
            std::string name = std::string(group->name) + ".w" + std::to_string(word);
            for (const FieldSpec& field : group->fields)
                if (word >= field.word && word < field.word + wordsOf(field)) {
                    link = driver::configuration::isLinkField(*group, field);
                    name = std::string(group->name) + "." + std::string(field.name);
                }
            registers.push_back({static_cast<std::uint16_t>(group->start + word), link, name});
        }
    return registers;
}

// Round r gives each field the r-th word of its kind's table, and a random word once the table
// is used up; the rounds go on until every table is used up and a few random rounds are done.
TEST_F(ConfigInProcess, EveryWordOfEveryFieldOfEveryGroupComesBackAfterASaveAndALoadAndDiffFindsNothing) {
    DriverOnLine source(21);
    DriverOnLine clone(22);
    ASSERT_TRUE(source.ready() && clone.ready());
    std::mt19937 random(20240501);
    std::size_t rounds = 0;
    for (const RegisterGroup* group : driver::configuration::configurationGroups())
        for (const FieldSpec& field : group->fields) rounds = std::max(rounds, wordsOfKind(field.kind).size());
    rounds += 3;
    const std::vector<GroupRegister> registers = configurationRegisters();
    const std::string file = path("round.json");

    for (std::size_t round = 0; round < rounds; ++round) {
        // Words that no field names get random values: the registers carry them too.
        for (const GroupRegister& reg : registers)
            source.driver.setHoldingRegister(reg.address, static_cast<std::uint16_t>(random()));
        for (const RegisterGroup* group : driver::configuration::configurationGroups())
            for (const FieldSpec& field : group->fields) {
                const std::vector<std::uint32_t> table = wordsOfKind(field.kind);
                const std::uint32_t value = round < table.size() ? table[round] : static_cast<std::uint32_t>(random());
                const auto address = static_cast<std::uint16_t>(group->start + field.word);
                if (wordsOf(field) == 2) {
                    source.driver.setHoldingRegister(address, static_cast<std::uint16_t>(value >> 16));
                    source.driver.setHoldingRegister(address + 1, static_cast<std::uint16_t>(value));
                } else {
                    source.driver.setHoldingRegister(address, static_cast<std::uint16_t>(value));
                }
            }
        // Every other round clones the link settings too, so that every register is compared.
        const bool withLink = round % 2 == 1;
        std::vector<std::string> load = {"config", "load", file};
        std::vector<std::string> diff = {"config", "diff", file};
        if (withLink) {
            load.push_back("--with-link");
            diff.push_back("--with-link");
        }
        const Outcome saved = source.run({"config", "save", file});
        ASSERT_EQ(saved.exitCode, kExitOk) << "round " << round << ": " << describe(saved);
        const Outcome loaded = clone.run(load);
        ASSERT_EQ(loaded.exitCode, kExitOk) << "round " << round << ": " << describe(loaded);
        for (const GroupRegister& reg : registers) {
            if (reg.link && !withLink) continue;
            EXPECT_EQ(clone.driver.holdingRegister(reg.address), source.driver.holdingRegister(reg.address))
                << "round " << round << ": " << reg.name;
        }
        const Outcome compared = clone.run(diff);
        EXPECT_EQ(compared.exitCode, kExitOk) << "round " << round << ": " << describe(compared);
        EXPECT_EQ(compared.out, "") << "round " << round;
        if (HasFailure()) return;  // one round's failures say it all
    }
}

// ---- an object that aborts ----

struct ObjectAnswer {
    const char* name;
    std::uint8_t subindex;
    std::uint32_t abortCode;
    int status;      // of save and of diff
    bool leftOut;    // the driver has no such object: listed and left out
    const char* text;
};

class ObjectAbort : public ConfigInProcess, public testing::WithParamInterface<ObjectAnswer> {};

// Only "no such object" or "no such subindex" leave an object out (listed); any other abort ends
// save and diff with status 4, and a save leaves the file it would have replaced as it was.
TEST_P(ObjectAbort, LeavesTheObjectOutOnlyWhenTheDriverHasNone) {
    const ObjectAnswer& answer = GetParam();
    DriverOnLine line(23);
    ASSERT_TRUE(line.ready());
    const std::string original = path("original.json");
    ASSERT_EQ(line.run({"config", "save", original}).exitCode, kExitOk);
    const std::string before = fileText(original);
    const std::string file = path("tpdo2.json");
    std::ofstream(file, std::ios::binary) << before;
    line.driver.setObjectFault(0x1801, answer.subindex, answer.abortCode);

    const Outcome saved = line.run({"config", "save", file});
    EXPECT_EQ(saved.exitCode, answer.status) << describe(saved);
    EXPECT_NE(saved.err.find("TPDO2"), std::string::npos) << saved.err;
    EXPECT_NE(saved.err.find(answer.text), std::string::npos) << saved.err;
    const nlohmann::json after = nlohmann::json::parse(fileText(file), nullptr, false);
    if (answer.leftOut) {
        EXPECT_NE(saved.out.find("7 PDOs"), std::string::npos) << saved.out;
        EXPECT_FALSE(after["pdos"].contains("TPDO2"));
    } else {
        EXPECT_EQ(saved.out, "");
        EXPECT_TRUE(fileText(file) == before) << "the file was changed";
    }

    const Outcome compared = line.run({"config", "diff", original});
    EXPECT_EQ(compared.exitCode, answer.status) << describe(compared);
    EXPECT_NE(compared.err.find("TPDO2"), std::string::npos) << compared.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectAbort,
    testing::Values(ObjectAnswer{"ProtocolTimeOut", 0, 0x05040000, kExitSdoAbort, false, "0x05040000"},
                    ObjectAnswer{"GeneralError", 2, 0x08000000, kExitSdoAbort, false, "0x08000000"},
                    ObjectAnswer{"NoSuchObject", 0, 0x06020000, kExitOk, true, "0x06020000"},
                    ObjectAnswer{"NoSuchSubindex", 1, 0x06090011, kExitOk, true, "0x06090011"}),
    [](const testing::TestParamInfo<ObjectAnswer>& info) { return std::string(info.param.name); });

// ---- a load that cannot finish ----

// The line goes silent after 21 transactions, in the middle of RPDO1 (switched off, its
// transmission type written): the load says what it wrote and what not, and the same load run
// again once the line is back finishes it.
TEST_F(ConfigInProcess, ALoadThatEndsMidwaySaysWhatWasWrittenAndRunningItAgainFinishesIt) {
    DriverOnLine source(24);
    ASSERT_TRUE(source.ready());
    ASSERT_EQ(source.run({"config", "save", path("source.json")}).exitCode, kExitOk);

    DriverOnLine clone(25);
    ASSERT_TRUE(clone.ready());
    clone.master.setTimeout(200);
    std::atomic<int> transactions{0};
    clone.master.setFrameObserver([&](const CModbusRtu::FrameExchange&) {
        if (++transactions == 21) clone.driver.setSilent(true);
    });
    const Outcome cut = clone.run({"config", "load", path("source.json")});
    EXPECT_EQ(cut.exitCode, kExitModbusFailure) << describe(cut);
    EXPECT_NE(cut.err.find("RPDO1: 通讯超时\n"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("written: system-a, system-b, signal, motion, pid-a, pid-b, preset-speed, safety, comm-a, "
                           "comm-b\n"),
              std::string::npos)
        << cut.err;
    EXPECT_NE(cut.err.find("not written: RPDO1 (switched off, with COB-ID 0x80000201, until it is written again), "
                           "RPDO2, RPDO3, RPDO4, TPDO1, TPDO2, TPDO3, TPDO4, SYNC\n"),
              std::string::npos)
        << cut.err;
    EXPECT_NE(cut.err.find("running the same load again"), std::string::npos) << cut.err;
    EXPECT_EQ(clone.driver.objectValue(0x1400, 1), 0x80000201u);

    clone.master.setFrameObserver(nullptr);
    clone.driver.setSilent(false);
    const Outcome again = clone.run({"config", "load", path("source.json")});
    EXPECT_EQ(again.exitCode, kExitOk) << describe(again);
    EXPECT_NE(again.out.find("0 differences"), std::string::npos) << again.out;
    EXPECT_EQ(clone.driver.objectValue(0x1400, 1), source.driver.objectValue(0x1400, 1));
    EXPECT_EQ(clone.run({"config", "diff", path("source.json")}).exitCode, kExitOk);
}

// A request per line of the frame log, with the result of its transaction.
struct LoggedRequest {
    std::string frame;
    int result;
};

std::vector<LoggedRequest> loggedRequests(const std::string& logPath) {
    std::vector<LoggedRequest> requests;
    std::istringstream log(fileText(logPath));
    for (std::string line; std::getline(log, line);) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string column; std::getline(fields, column, ',');) columns.push_back(column);
        if (columns.size() >= 4 && columns[1] == "request") requests.push_back({columns[2], std::stoi(columns[3])});
    }
    return requests;
}

// An answer with a bad CRC is no answer: the transaction times out and is sent again, which the
// frame log shows; without retries the first one ends the run.
TEST_F(ConfigInProcess, ATransactionWhoseAnswerComesDamagedIsSentAgainAndTheFrameLogShowsIt) {
    DriverOnLine source(26);
    ASSERT_TRUE(source.ready());
    ASSERT_EQ(source.run({"config", "save", path("source.json")}).exitCode, kExitOk);

    sim::SimOptions damaging;
    damaging.badCrcEvery = 50;
    DriverOnLine clone(27, damaging);
    ASSERT_TRUE(clone.ready());
    clone.master.setTimeout(200);
    std::string error;
    std::unique_ptr<FrameLog> log = FrameLog::open(path("frames.csv"), error);
    ASSERT_TRUE(log) << error;
    clone.master.setFrameObserver(log->observer());

    const Outcome loaded = clone.run({"config", "load", path("source.json")});
    EXPECT_EQ(loaded.exitCode, kExitOk) << describe(loaded);
    EXPECT_NE(loaded.out.find("0 differences"), std::string::npos) << loaded.out;
    const Outcome compared = clone.run({"config", "diff", path("source.json")});
    EXPECT_EQ(compared.exitCode, kExitOk) << describe(compared);
    clone.master.setFrameObserver(nullptr);
    ASSERT_FALSE(log->failed());

    // Every transaction that timed out is followed by the same request again (an SDO exchange is
    // sent again from its request, so its tunnel write may come first).
    const std::vector<LoggedRequest> requests = loggedRequests(path("frames.csv"));
    int retried = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].result != 130) continue;
        ++retried;
        const bool sentAgain = (i + 1 < requests.size() && requests[i + 1].frame == requests[i].frame) ||
                               (i + 2 < requests.size() && requests[i + 2].frame == requests[i].frame);
        EXPECT_TRUE(sentAgain) << "request " << i << " (" << requests[i].frame << ") was not sent again";
    }
    EXPECT_GE(retried, 5) << requests.size() << " requests";

    const Outcome once = clone.run({"config", "load", path("source.json"), "--retries", "0"});
    EXPECT_EQ(once.exitCode, kExitModbusFailure) << describe(once);
    EXPECT_NE(once.err.find("通讯超时"), std::string::npos) << once.err;
}

TEST_F(ConfigInProcess, RetriesOutsideTheirRangeAreRefusedBeforeAnythingIsSent) {
    DriverOnLine line(28);
    ASSERT_TRUE(line.ready());
    ASSERT_EQ(line.run({"config", "save", path("saved.json")}).exitCode, kExitOk);
    line.driver.clearReceivedFrames();
    for (const char* retries : {"-1", "11", "x", "2.5", ""}) {
        const Outcome outcome = line.run({"config", "load", path("saved.json"), "--retries", retries});
        EXPECT_EQ(outcome.exitCode, 2) << retries << ": " << describe(outcome);
        EXPECT_NE(outcome.err.find("--retries"), std::string::npos) << outcome.err;
    }
    EXPECT_TRUE(line.driver.receivedFrames().empty());
}

}  // namespace
