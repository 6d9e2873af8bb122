// The strict object dictionary: what a CiA 301 device refuses when its PDOs are changed, with
// the standard abort codes, while the default dictionary accepts the same requests.
#include "model_helpers.h"
#include "sim/command_line.h"
#include "sim/object_dictionary.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <variant>
#include <vector>

namespace simtest {
namespace {

// SDO command bytes: upload request, one-byte and four-byte expedited downloads; the two reply
// values below are the download confirmation and the abort.
constexpr std::uint8_t kUpload = 0x40;
constexpr std::uint8_t kDownload1 = 0x2F;
constexpr std::uint8_t kDownload4 = 0x23;
constexpr std::uint16_t kConfirmed = 0x60;
constexpr std::uint16_t kAbort = 0x80;

struct Step {
    std::uint8_t command;
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint32_t data;
};

struct StrictCase {
    const char* name;
    std::vector<Step> before;  // each must be confirmed by the strict dictionary
    Step request;
    std::uint32_t abortCode;  // of the strict dictionary; the lenient one confirms
};

// Prints a case by its name in gtest's failure messages instead of its raw bytes.
void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

sim::SimOptions strictOptions(bool strict) {
    sim::SimOptions options;
    options.strictCanopen = strict;
    return options;
}

class StrictDictionary : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictDictionary, RefusesWhatADeviceRefusesWhereTheDefaultAccepts) {
    const StrictCase& c = GetParam();
    // The same steps run on a fresh model twice, strict and lenient; only the strict run expects
    // the abort.
    for (bool strict : {true, false}) {
        sim::DriverModel model(strictOptions(strict));  // node ID 1
        for (const Step& step : c.before)
            ASSERT_EQ(sdoExchange(model, step.command, step.index, step.subindex, step.data).command, kConfirmed)
                << "preparing, strict " << strict << ", object " << std::hex << step.index;
        const Step& r = c.request;
        // The value before the request is kept so the strict run can show a refused download
        // leaves it unchanged.
        const std::uint32_t held = sdoExchange(model, kUpload, r.index, r.subindex).data;
        const SdoBlock reply = sdoExchange(model, r.command, r.index, r.subindex, r.data);
        if (!strict) {
            EXPECT_EQ(reply.command, kConfirmed) << "the default dictionary is lenient";
            continue;
        }
        EXPECT_EQ(reply.command, kAbort);
        EXPECT_EQ(reply.data, c.abortCode) << std::hex << reply.data;
        EXPECT_EQ(sdoExchange(model, kUpload, r.index, r.subindex).data, held) << "a refused value is not taken";
    }
}

// TPDO1 (0x1800, 0x1A00) starts valid with COB-ID 0x40000181; TPDO2 (0x1801, 0x1A01) starts
// switched off and maps two objects.
const Step kClearTpdo2Mapping{kDownload1, 0x1A01, 0, 0};

// Mapping entries follow CiA 301: index in the top 16 bits, sub-index next, bit length in the low
// byte; 0x60410010 maps 0x6041:00 as 16 bits. In CountOverMoreThan64Bits the three entries add 32
// + 32 + 16 = 80 bits, beyond the 64 a PDO holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictDictionary,
    ::testing::Values(
        StrictCase{"IdentifierOfAValidPdo", {}, {kDownload4, 0x1800, 1, 0x40000180}, 0x06090030},
        StrictCase{"IdentifierOfAValidPdoEvenWhenSwitchingItOff", {}, {kDownload4, 0x1800, 1, 0xC0000190}, 0x06090030},
        StrictCase{"MappingCountOfAValidPdo", {}, {kDownload1, 0x1A00, 0, 0}, 0x06010000},
        StrictCase{"MappingEntryOfAValidPdo", {}, {kDownload4, 0x1A00, 1, 0x60410010}, 0x06010000},
        StrictCase{"MappingEntryWhileTheCountIsNotZero", {}, {kDownload4, 0x1A01, 3, 0x60410010}, 0x06010000},
        StrictCase{
            "EntryOfAnObjectThatDoesNotExist", {kClearTpdo2Mapping}, {kDownload4, 0x1A01, 1, 0x20000010}, 0x06040041},
        StrictCase{"EntryOfAnotherLength", {kClearTpdo2Mapping}, {kDownload4, 0x1A01, 1, 0x60410020}, 0x06040041},
        StrictCase{
            "EntryOfAnObjectThatCannotBeMapped", {kClearTpdo2Mapping}, {kDownload4, 0x1A01, 1, 0x10050020}, 0x06040041},
        StrictCase{"CountOverAnEmptyEntry", {kClearTpdo2Mapping}, {kDownload1, 0x1A01, 0, 3}, 0x06040041},
        StrictCase{"CountOverMoreThan64Bits",
                   {kClearTpdo2Mapping,
                    {kDownload4, 0x1A01, 1, 0x606C0020},
                    {kDownload4, 0x1A01, 2, 0x60640020},
                    {kDownload4, 0x1A01, 3, 0x60410010}},
                   {kDownload1, 0x1A01, 0, 3},
                   0x06040042}),
    [](const auto& info) { return std::string(info.param.name); });

// What a CiA 301 device accepts: switch the PDO off with its identifier, change it, remap it with
// the count at 0, set the count, switch it on again.
TEST(StrictDictionarySequence, TheStandardWayToRemapAValidPdoIsAccepted) {
    // The first write sets bit 31 of the present identifier, switching the PDO off without
    // changing it. Only then do the new identifier, the count of 0, the entries and the count of 2
    // go in, and the last write clears bit 31 again with the new identifier.
    sim::DriverModel model(strictOptions(true));
    const std::vector<Step> steps = {
        {kDownload4, 0x1800, 1, 0xC0000181}, {kDownload4, 0x1800, 1, 0xC0000190}, {kDownload1, 0x1A00, 0, 0},
        {kDownload4, 0x1A00, 1, 0x60410010}, {kDownload4, 0x1A00, 2, 0x60640020}, {kDownload1, 0x1A00, 0, 2},
        {kDownload4, 0x1800, 1, 0x40000190},
    };
    for (const Step& step : steps)
        EXPECT_EQ(sdoExchange(model, step.command, step.index, step.subindex, step.data).command, kConfirmed)
            << std::hex << step.index << " sub " << unsigned{step.subindex} << " = " << step.data;
    EXPECT_EQ(sdoExchange(model, kUpload, 0x1A00, 2).data, 0x60640020u);
    // The upload answer to 0x6041 is a confirmation, not an abort, so the strict dictionary holds
    // the objects it lets be mapped.
    EXPECT_EQ(sdoExchange(model, kUpload, 0x6041, 0).command, 0x4B) << "the mapped objects exist";
}

TEST(StrictDictionarySequence, TheProgramTurnsItOnWithAnOption) {
    std::ostringstream out, err;
    const char* strict[] = {"qova-tk3-sim", "--strict-canopen"};
    // argv[0] is the program name, so a count of 2 covers exactly the one option.
    const auto parsed = sim::parseCommandLine(2, strict, out, err);
    ASSERT_TRUE(std::holds_alternative<sim::CommandLine>(parsed)) << err.str();
    EXPECT_TRUE(std::get<sim::CommandLine>(parsed).options.strictCanopen);
    const char* plain[] = {"qova-tk3-sim"};
    EXPECT_FALSE(std::get<sim::CommandLine>(sim::parseCommandLine(1, plain, out, err)).options.strictCanopen);
}

TEST(StrictDictionarySequence, TheDefaultDictionaryHasNoApplicationObjects) {
    sim::DriverModel model;
    // The default dictionary answers 0x6041 with the no-object abort code in the data word, which
    // is why the strict one is needed to map it.
    EXPECT_EQ(sdoExchange(model, kUpload, 0x6041, 0).data, sim::abort_code::kNoObject);
}

}  // namespace
}  // namespace simtest
