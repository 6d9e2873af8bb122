// config save, load and diff end to end: the tool run as a user runs it against simulator
// programs on pseudo-terminals, one of them standing for the driver a configuration comes from
// and others for the drivers it is cloned onto.
#include "cli_run.h"
#include "simulator_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::ProgramResult;
using clitest::SimulatorProcess;
using Json = nlohmann::ordered_json;
using clitest::Args;
using clitest::describe;
using clitest::lines;

constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitDifferences = 5;

ProgramResult runCli(const std::string& device, const Args& args) {
    Args all = {"--device", device};
    all.insert(all.end(), args.begin(), args.end());
    return clitest::runCli(all);
}

// "system-a.rated-current" of each line "system-a.rated-current: file ..., driver ...".
std::set<std::string> differingNames(const std::string& out) {
    std::set<std::string> names;
    for (const std::string& line : lines(out)) names.insert(line.substr(0, line.find(':')));
    return names;
}

Json readJson(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in, nullptr, false);
}

void writeJson(const std::string& path, const Json& json) { std::ofstream(path) << json.dump(2); }

class ConfigFiles : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    static ProgramResult ok(const SimulatorProcess& driver, const Args& args) {
        ProgramResult result = runCli(driver.devicePath(), args);
        EXPECT_EQ(result.exitCode, kExitOk) << describe(result);
        return result;
    }

    std::string save(const SimulatorProcess& driver, const std::string& name, const Args& line = {}) {
        Args args = line;
        args.insert(args.end(), {"config", "save", path(name)});
        ok(driver, args);
        return path(name);
    }

    testsupport::ScratchDirectory m_scratch{"qova-config"};
    const std::filesystem::path& m_directory = m_scratch.path();
};

// One change a person could make on a driver after its configuration was saved, and the name
// under which diff reports it.
struct Change {
    Args command;
    std::string reported;
};

const std::vector<Change> kChanges = {
    {{"write", "system-a", "rated-current=777"}, "system-a.rated-current"},
    {{"write", "system-a", "deceleration-buffer=33"}, "system-a.deceleration-buffer"},
    {{"write", "preset-speed", "forward-speed=123"}, "preset-speed.forward-speed"},
    {{"write", "pid-a", "kp=2.75"}, "pid-a.kp"},
    {{"write", "safety", "over-voltage=555"}, "safety.over-voltage"},
    {{"write", "comm-b", "heartbeat=250"}, "comm-b.heartbeat"},
    {{"sdo", "download", "0x1801", "2", "7", "--size", "1"}, "TPDO2.transmission-type"},
    {{"sdo", "download", "0x1A00", "0", "0", "--size", "1"}, "TPDO1.mapping"},
    {{"sdo", "download", "0x1006", "0", "2500", "--size", "4"}, "SYNC.cycle-period"},
};

TEST_F(ConfigFiles, LoadPutsBackEverythingThatChangedAndDiffNamesExactlyTheChangedFields) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready()) << driver.startupOutput();
    const std::string saved = save(driver, "saved.json");
    ASSERT_EQ(runCli(driver.devicePath(), {"config", "diff", saved}).exitCode, kExitOk);

    std::set<std::string> expected;
    for (const Change& change : kChanges) {
        ok(driver, change.command);
        expected.insert(change.reported);
    }
    const ProgramResult diff = runCli(driver.devicePath(), {"config", "diff", saved});
    EXPECT_EQ(diff.exitCode, kExitDifferences) << describe(diff);
    EXPECT_EQ(differingNames(diff.out), expected) << diff.out;

    const ProgramResult load = ok(driver, {"config", "load", saved});
    EXPECT_NE(load.out.find("0 differences"), std::string::npos) << load.out;
    const ProgramResult after = runCli(driver.devicePath(), {"config", "diff", saved});
    EXPECT_EQ(after.exitCode, kExitOk) << describe(after);
    EXPECT_EQ(after.out, "");

    // Saved again, the driver gives the same groups and objects it was saved with.
    const Json first = readJson(saved);
    const Json second = readJson(save(driver, "again.json"));
    EXPECT_EQ(first["groups"], second["groups"]);
    EXPECT_EQ(first["pdos"], second["pdos"]);
    EXPECT_EQ(first["sync"], second["sync"]);
}

TEST_F(ConfigFiles, AnEditedValueInTheFileIsWhatTheDriverGetsAndTheStoreEndsTheLoad) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready());
    const std::string saved = save(driver, "saved.json");
    Json file = readJson(saved);
    file["groups"]["system-a"]["values"]["rated-current"] = 2.01;  // 201 counts exactly, never 200
    file["pdos"]["TPDO1"]["mapping"] = Json::array({"0x60410010"});
    writeJson(path("edited.json"), file);

    const ProgramResult load = ok(driver, {"config", "load", path("edited.json"), "--store"});
    EXPECT_NE(load.out.find("stored"), std::string::npos) << load.out;
    const Json read = Json::parse(ok(driver, {"read", "system-a", "--json"}).out);
    EXPECT_EQ(read["values"]["rated-current"], 201);
    const ProgramResult mapping = ok(driver, {"sdo", "upload", "0x1A00", "0"});
    EXPECT_NE(mapping.out.find("data=0x00000001"), std::string::npos) << mapping.out;
}

// A configuration cloned onto a driver at another address, speed and node id leaves those alone,
// and the PDO identifiers that follow the node id follow the clone's.
TEST_F(ConfigFiles, LoadOntoADriverAtAnotherLinkKeepsItsAddressSpeedParityAndNodeId) {
    SimulatorProcess source;
    ASSERT_TRUE(source.ready());
    const std::string saved = save(source, "source.json");

    SimulatorProcess clone({"--address", "7", "--baud", "19200", "--parity", "o1"});
    ASSERT_TRUE(clone.ready());
    const Args line = {"--address", "7", "--baud", "19200", "--parity", "o1"};
    Args write = line;
    write.insert(write.end(), {"write", "comm-b", "node-id=9"});
    ok(clone, write);
    Args load = line;
    load.insert(load.end(), {"config", "load", saved});
    ok(clone, load);

    Args read = line;
    read.insert(read.end(), {"read", "comm-b", "--json"});
    const Json values = Json::parse(ok(clone, read).out)["values"];
    EXPECT_EQ(values["rs485-address"], 7);
    EXPECT_EQ(values["rs485-baud"], 19200);
    EXPECT_EQ(values["rs485-parity"], 1);
    EXPECT_EQ(values["node-id"], 9);
    Args tpdo1 = line;
    tpdo1.insert(tpdo1.end(), {"sdo", "upload", "0x1800", "1"});
    EXPECT_NE(ok(clone, tpdo1).out.find("data=0x40000189"), std::string::npos);

    // With --with-link the file's link is written, last, and the tool says how to reach it.
    Args withLink = load;
    withLink.push_back("--with-link");
    const ProgramResult linked = ok(clone, withLink);
    EXPECT_NE(linked.out.find("--address 1 --baud 9600 --parity e1"), std::string::npos) << linked.out;
    const Json after = Json::parse(ok(clone, read).out)["values"];
    EXPECT_EQ(after["rs485-address"], 1);
    EXPECT_EQ(after["node-id"], 1);
}

// A file that a load must refuse is refused while the command line is read: the port is never
// opened (the device does not even exist), so nothing can have been sent.
struct BadFile {
    const char* name;
    void (*edit)(Json&);
    const char* named;  // what the message must name
    // Written in place of the text "@" the edit put somewhere: a number as it is to be spelt,
    // or text that no JSON value can give.
    std::string raw = {};
};

// Puts the placeholder for BadFile::raw at a field's value.
void rawValue(Json& file, const char* group, const char* field) { file["groups"][group]["values"][field] = "@"; }

const BadFile kBadFiles[] = {
    {"OutOfRange", [](Json& f) { f["groups"]["system-a"]["values"]["rated-current"] = 655.36; }, "groups.system-a.values.rated-current"},
    {"Negative", [](Json& f) { f["groups"]["safety"]["values"]["over-voltage"] = -1; }, "groups.safety.values.over-voltage"},
    {"MoreDecimals", [](Json& f) { f["groups"]["system-a"]["values"]["rated-current"] = 1.005; }, "rated-current"},
    {"NotANumber", [](Json& f) { f["groups"]["pid-a"]["values"]["kp"] = "fast"; }, "groups.pid-a.values.kp"},
    {"UnknownField", [](Json& f) { f["groups"]["motion"]["values"]["warp"] = 1; }, "warp"},
    {"UnknownGroup", [](Json& f) { f["groups"]["gpio-a"] = f["groups"]["motion"]; }, "gpio-a"},
    {"ShortRegisters", [](Json& f) { f["groups"]["comm-a"]["registers"] = "0000"; }, "groups.comm-a.registers"},
    {"BadMapping", [](Json& f) { f["pdos"]["TPDO1"]["mapping"] = Json::array({"0xZZ"}); }, "pdos.TPDO1.mapping[0]"},
    {"UnknownPdo", [](Json& f) { f["pdos"]["TPDO9"] = f["pdos"]["TPDO1"]; }, "TPDO9"},
    {"OtherFormat", [](Json& f) { f["format"] = "something-else"; }, "not a QOVA-TK3 configuration"},
    {"NotJson", nullptr, "not a JSON text"},
    // A number is taken only when its field holds it exactly, however it is spelt.
    {"MaxSpeed1e20", [](Json& f) { rawValue(f, "signal", "max-speed"); }, "groups.signal.values.max-speed: 1e20 is outside", "1e20"},
    {"MaxSpeed4e16", [](Json& f) { rawValue(f, "signal", "max-speed"); }, "groups.signal.values.max-speed: 4.2e16 is outside", "4.2e16"},
    {"MaxSpeed1e15", [](Json& f) { rawValue(f, "signal", "max-speed"); }, "groups.signal.values.max-speed: 1e15 is outside", "1e15"},
    {"MaxSpeedTwentyDigits", [](Json& f) { rawValue(f, "signal", "max-speed"); }, "groups.signal.values.max-speed: 100000000000000000000 is outside", "100000000000000000000"},
    {"MaxSpeedTenMillionth", [](Json& f) { rawValue(f, "signal", "max-speed"); }, "groups.signal.values.max-speed: 1e-7 is not a whole number", "1e-7"},
    {"MaxSpeedMinusTenMillionth", [](Json& f) { rawValue(f, "signal", "max-speed"); }, "groups.signal.values.max-speed: -1e-7 is not a whole number", "-1e-7"},
    {"CurrentBeyondADoublesDigits", [](Json& f) { rawValue(f, "system-a", "rated-current"); }, "rated-current: 2.0100000000000000001 has more than 2 decimals", "2.0100000000000000001"},
    {"FloatBeyondAFloat", [](Json& f) { rawValue(f, "pid-a", "kp"); }, "groups.pid-a.values.kp: 1e39 is outside", "1e39"},
    // A key that the format does not have is refused at every level, not ignored.
    {"MisspeltSync", [](Json& f) { f["sycn"] = f["sync"]; f.erase("sync"); }, "unknown key 'sycn'"},
    {"MisspeltPdos", [](Json& f) { f["pdo"] = f["pdos"]; f.erase("pdos"); }, "unknown key 'pdo'"},
    {"UnknownKeyInGroup", [](Json& f) { f["groups"]["motion"]["valus"] = Json::object(); }, "groups.motion: unknown key 'valus'"},
    {"UnknownKeyInPdo", [](Json& f) { f["pdos"]["TPDO1"]["cobid"] = "0x181"; }, "pdos.TPDO1: unknown key 'cobid'"},
    {"UnknownKeyInSync", [](Json& f) { f["sync"]["period"] = 1000; }, "sync: unknown key 'period'"},
    {"UnknownKeyInDevice", [](Json& f) { f["device"]["serial"] = "42"; }, "device: unknown key 'serial'"},
    {"UnknownDeviceValue", [](Json& f) { f["device"]["values"]["colour"] = 1; }, "device.values: no device-information field 'colour'"},
    {"UnknownUnitField", [](Json& f) { f["groups"]["motion"]["units"]["warp"] = "c"; }, "groups.motion.units: no field 'warp'"},
    {"OtherUnit", [](Json& f) { f["groups"]["system-a"]["units"]["rated-current"] = "mA"; }, "groups.system-a.units.rated-current: \"mA\" is not the field's unit"},
    {"OtherStart", [](Json& f) { f["groups"]["system-a"]["start"] = "0x0081"; }, "groups.system-a.start: \"0x0081\" is not the group's start 0x0080"},
    {"KeyTwice", [](Json& f) { rawValue(f, "system-a", "rated-current"); }, "groups.system-a.values: 'rated-current' is given twice", "5.0, \"rated-current\": 2.5"},
    // Nesting deep enough to overflow a recursive walk, in a value the format does not even read.
    {"NestedDeep", [](Json& f) { f["device"]["values"]["model"] = "@"; }, "nested deeper than", std::string(70000, '[') + std::string(70000, ']')},
    {"TooLarge", [](Json& f) { f["device"]["model"] = std::string(2 << 20, 'x'); }, "too large for a configuration file"},
};

class RefusedFile : public ConfigFiles, public testing::WithParamInterface<BadFile> {};

TEST_P(RefusedFile, IsRefusedBeforeThePortIsOpenedNamingWhatIsWrong) {
    static std::string goodFile;
    if (goodFile.empty()) {
        SimulatorProcess driver;
        ASSERT_TRUE(driver.ready());
        const std::string saved = save(driver, "good.json");
        std::ifstream in(saved);
        goodFile.assign(std::istreambuf_iterator<char>(in), {});
    }
    const BadFile& bad = GetParam();
    if (bad.edit) {
        Json file = Json::parse(goodFile);
        bad.edit(file);
        std::string text = file.dump(2);
        if (!bad.raw.empty()) text.replace(text.find("\"@\""), 3, bad.raw);
        std::ofstream(path("bad.json")) << text;
    } else {
        std::ofstream(path("bad.json")) << goodFile.substr(0, goodFile.size() / 2);
    }
    for (const char* command : {"load", "diff"}) {
        const ProgramResult result = runCli(path("no-such-device"), {"config", command, path("bad.json")});
        EXPECT_EQ(result.exitCode, kExitBadArguments) << command << ": " << describe(result);
        EXPECT_NE(result.err.find(bad.named), std::string::npos) << command << ": " << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(ConfigFiles, ASaveToAPlaceThatCannotBeWrittenIsRefusedBeforeThePortIsOpened) {
    const ProgramResult result =
        runCli(path("no-such-device"), {"config", "save", path("no-such-folder/saved.json")});
    EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
    EXPECT_NE(result.err.find("no-such-folder/saved.json.part: No such file or directory"), std::string::npos)
        << result.err;
}

TEST_F(ConfigFiles, AFileOfAnotherModelOrFirmwareIsRefusedWithNothingWrittenUnlessForced) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready());
    Json file = readJson(save(driver, "saved.json"));
    file["groups"]["system-a"]["values"]["rated-current"] = 1.23;
    for (const char* key : {"model", "firmware"}) {
        Json other = file;
        other["device"][key] = "QOVA-XX9";
        writeJson(path("other.json"), other);
        const ProgramResult refused = runCli(driver.devicePath(), {"config", "load", path("other.json")});
        EXPECT_EQ(refused.exitCode, kExitBadArguments) << describe(refused);
        EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
        EXPECT_EQ(Json::parse(ok(driver, {"read", "system-a", "--json"}).out)["values"]["rated-current"], 500) << key;
    }
    ok(driver, {"config", "load", path("other.json"), "--force"});
    EXPECT_EQ(Json::parse(ok(driver, {"read", "system-a", "--json"}).out)["values"]["rated-current"], 123);
}

// A driver without the extended PID block answers its registers with exception 2: the group is
// reported and left out of a save, and skipped by a load, which still does all the rest.
TEST_F(ConfigFiles, GroupsTheDriverDoesNotHaveAreReportedAndSkipped) {
    SimulatorProcess full;
    ASSERT_TRUE(full.ready());
    Json file = readJson(save(full, "full.json"));
    file["groups"]["safety"]["values"]["over-voltage"] = 44.4;
    writeJson(path("full.json"), file);

    SimulatorProcess partial({"--no-ext-pid"});
    ASSERT_TRUE(partial.ready());
    const ProgramResult saved = runCli(partial.devicePath(), {"config", "save", path("partial.json")});
    EXPECT_EQ(saved.exitCode, kExitOk) << describe(saved);
    EXPECT_NE(saved.err.find("pid-b"), std::string::npos) << saved.err;
    EXPECT_FALSE(readJson(path("partial.json"))["groups"].contains("pid-b"));

    const ProgramResult load = runCli(partial.devicePath(), {"config", "load", path("full.json")});
    EXPECT_EQ(load.exitCode, kExitOk) << describe(load);
    EXPECT_NE(load.err.find("pid-b"), std::string::npos) << load.err;
    EXPECT_EQ(Json::parse(ok(partial, {"read", "safety", "--json"}).out)["values"]["over-voltage"], 444);
}

// A number spelt with an exponent or a fraction is taken at its exact value when its field
// holds that: 1e3 RPM is 1000, 201e-2 A is 201 counts, -1E-2 at two decimals is -1.
TEST_F(ConfigFiles, ANumberWithAnExponentLoadsAsItsExactValue) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready());
    Json file = readJson(save(driver, "saved.json"));
    file["groups"]["signal"]["values"]["max-speed"] = "@max-speed";
    file["groups"]["signal"]["values"]["analog-offset"] = "@analog-offset";
    file["groups"]["system-a"]["values"]["rated-current"] = "@rated-current";
    std::string text = file.dump(2);
    for (const auto& [name, spelt] : {std::pair{"max-speed", "1e3"}, std::pair{"analog-offset", "-1E-2"},
                                      std::pair{"rated-current", "201e-2"}}) {
        const std::string placeholder = std::string("\"@") + name + "\"";
        text.replace(text.find(placeholder), placeholder.size(), spelt);
    }
    std::ofstream(path("spelt.json")) << text;
    ok(driver, {"config", "load", path("spelt.json")});
    const Json signal = Json::parse(ok(driver, {"read", "signal", "--json"}).out)["values"];
    EXPECT_EQ(signal["max-speed"], 1000);
    EXPECT_EQ(signal["analog-offset"], -1);
    EXPECT_EQ(Json::parse(ok(driver, {"read", "system-a", "--json"}).out)["values"]["rated-current"], 201);
}

// COB-IDs that carry a node id are formed from the driver's own node id, read from the driver
// before the PDOs are written, also when the file has no comm-b to say whose node id they carry.
TEST_F(ConfigFiles, PdoIdentifiersFollowTheDriversNodeIdAlsoWhenTheFileHasNoCommB) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready());
    Json file = readJson(save(driver, "saved.json"));  // node 1: TPDO1 0x40000181, RPDO1 0x00000201
    file["groups"].erase("comm-b");
    writeJson(path("no-comm-b.json"), file);
    ok(driver, {"write", "comm-b", "node-id=5"});
    ok(driver, {"config", "load", path("no-comm-b.json")});
    EXPECT_NE(ok(driver, {"sdo", "upload", "0x1800", "1"}).out.find("data=0x40000185"), std::string::npos);
    EXPECT_NE(ok(driver, {"sdo", "upload", "0x1400", "1"}).out.find("data=0x00000205"), std::string::npos);
    const ProgramResult diff = runCli(driver.devicePath(), {"config", "diff", path("no-comm-b.json")});
    EXPECT_EQ(diff.exitCode, kExitOk) << describe(diff);
}

// What cannot be a configuration file is refused before the port is opened: a link to an endless
// device (read only just past the size limit) and a folder.
TEST_F(ConfigFiles, AnEndlessFileOrAFolderIsRefusedBeforeThePortIsOpened) {
    std::filesystem::create_symlink("/dev/zero", path("zero.json"));
    std::filesystem::create_directory(path("folder.json"));
    for (const auto& [name, message] : {std::pair{"zero.json", "too large for a configuration file"},
                                        std::pair{"folder.json", "folder.json: Is a directory"}})
        for (const char* command : {"load", "diff"}) {
            const ProgramResult result = runCli(path("no-such-device"), {"config", command, path(name)});
            EXPECT_EQ(result.exitCode, kExitBadArguments) << name << " " << command << ": " << describe(result);
            EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        }
}

TEST_F(ConfigFiles, ASaveIntoAFolderIsRefusedBeforeThePortIsOpened) {
    std::filesystem::create_directory(path("folder"));
    const ProgramResult result = runCli(path("no-such-device"), {"config", "save", path("folder")});
    EXPECT_EQ(result.exitCode, kExitBadArguments) << describe(result);
    EXPECT_NE(result.err.find("folder: Is a directory"), std::string::npos) << result.err;
}

// The frame log is never one of the command's files, however the path names it: the log would
// empty the configuration before a load, or a save would replace the log it writes.
TEST_F(ConfigFiles, TheFrameLogCannotBeTheConfigurationFile) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready());
    const std::string config = save(driver, "config.json");
    std::ifstream saved(config);
    const std::string before(std::istreambuf_iterator<char>(saved), {});
    ::link(config.c_str(), path("hard-link.json").c_str());
    std::filesystem::create_symlink(config, path("soft-link.json"));
    const std::string dotted = (m_directory / "." / "config.json").string();
    struct Case {
        std::string log;
        Args command;
    };
    const Case cases[] = {
        {config, {"config", "load", config}},
        {dotted, {"config", "diff", config}},
        {path("hard-link.json"), {"config", "load", config}},
        {path("soft-link.json"), {"config", "load", config}},
        {config, {"config", "save", config}},
        {path("new.json"), {"config", "save", path("new.json")}},
    };
    for (const Case& c : cases) {
        Args args = {"--frame-log", c.log};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const ProgramResult result = runCli(path("no-such-device"), args);
        EXPECT_EQ(result.exitCode, kExitBadArguments) << c.log << ": " << describe(result);
        EXPECT_NE(result.err.find("--frame-log"), std::string::npos) << result.err;
        std::ifstream in(config);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before) << c.log << " changed the file";
    }
    EXPECT_FALSE(std::filesystem::exists(path("new.json")));
}

TEST_F(ConfigFiles, ASaveOverAFileKeepsItsModeAndALinkStaysALink) {
    SimulatorProcess driver;
    ASSERT_TRUE(driver.ready());
    std::ofstream(path("private.json")) << "old\n";
    ASSERT_EQ(::chmod(path("private.json").c_str(), 0600), 0);
    save(driver, "private.json");
    struct stat status {};
    ASSERT_EQ(::stat(path("private.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_FALSE(readJson(path("private.json")).is_discarded());

    std::filesystem::create_symlink(path("private.json"), path("current.json"));
    save(driver, "current.json");
    EXPECT_TRUE(std::filesystem::is_symlink(path("current.json")));
    ASSERT_EQ(::stat(path("private.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path("private.json.part")));
}

// SIGINT or SIGTERM ends a load between two transactions, also with a frame log, which holds
// the signals back while the command runs; the load then says what it did and did not write,
// and the signal ends the program.
TEST_F(ConfigFiles, ASignalEndsALoadBetweenTransactionsAndTheLoadSaysHowFarItGot) {
    SimulatorProcess source;
    ASSERT_TRUE(source.ready());
    const std::string saved = save(source, "source.json");
    SimulatorProcess slow({"--delay", "300"});
    ASSERT_TRUE(slow.ready());
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string log = path("frames-" + std::to_string(signal) + ".csv");
        testsupport::ChildProcess cli(
            clitest::cliArgs({"--device", slow.devicePath(), "--frame-log", log, "config", "load", saved}));
        ASSERT_TRUE(cli.started());
        // Once a write is in the log, the load is under way; a signal during the reads before it
        // stops a load that has written nothing, which says so in other words.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto logged = [&log] {
            std::ifstream in(log);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            return std::regex_search(text, std::regex(",request,[0-9A-F]{2} (06|10) "));
        };
        while (!logged() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(logged());
        cli.sendSignal(signal);
        const ProgramResult result = cli.finish(std::chrono::seconds(10));
        EXPECT_FALSE(result.timedOut) << describe(result);
        EXPECT_EQ(result.termSignal, signal) << describe(result);
        EXPECT_NE(result.err.find("the load was stopped by a signal at "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\nwritten: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\nnot written: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("running the same load again"), std::string::npos) << result.err;
    }
}

}  // namespace
