// config save, load and diff run in process, as the tool runs them (its command line parsed, the
// command run on a master), against simulated drivers in process: a test can set any register
// word and look at the registers a load left.
#include "cli/command_line.h"
#include "cli/command.h"
#include "driver/configuration.h"
#include "driver/modbus_master.h"
#include "driver/register_map.h"
#include "platform/port_names.h"
#include "sim/simulated_driver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using driver::FieldSpec;
using driver::RegisterGroup;
using driver::WordKind;

constexpr int kExitOk = 0;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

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
    Outcome run(const std::vector<std::string>& command) {
        std::vector<std::string> arguments = {"qova-tk3-cli", "--device", "/dev/null"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        cli::CommandLine commandLine;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const cli::ParsedCommandLine parsed = commandLine.parse(static_cast<int>(argv.size()), argv.data());
        int exitCode = parsed.exitNow.value_or(-1);
        if (!parsed.exitNow) {
            cli::CommandContext context{master, parsed.connection.address, parsed.json};
            exitCode = parsed.invocation.run(context);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        return {exitCode, out, testing::internal::GetCapturedStderr()};
    }

    sim::SimulatedDriver driver;
    CModbusMaster master;

private:
    unsigned m_port;
    bool m_ready = false;
};

class ConfigInProcess : public testing::Test {
protected:
    void SetUp() override {
        m_directory = std::filesystem::temp_directory_path() /
                      ("qova-config-ip-" + std::to_string(::getpid()) + "-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override {
        platform::clearPortMappings();
        std::filesystem::remove_all(m_directory);
    }
    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    std::filesystem::path m_directory;
};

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

}  // namespace
