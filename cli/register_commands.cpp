// reg read ADDR and reg write ADDR VALUE: one holding register (i16) or a pair of them (i32, f32,
// high word at ADDR), straight through the Modbus transactions.
#include "cli/commands.h"
#include "cli/field_values.h"
#include "cli/output.h"
#include "cli/value_parse.h"
#include "driver/failure.h"
#include "driver/modbus_master.h"
#include "platform/str_format.h"

#include <cstring>
#include <memory>

using platform::strprintf;

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Picks the branch in printRegisterValue that turns the read bits into a JSON value and a text
// line.
enum class RegisterType { I16, I32, F32 };

// One row per --type name; `registers` sets how many registers are read or written, the upper
// bound of ADDR (0x10000 - registers) and the byte count a read must return (two per register).
struct RegisterTypeInfo {
    const char* name;
    RegisterType type;
    driver::FieldSpec value;  // how a VALUE argument of this type is checked
    std::uint16_t registers;
};

// The names here must match the IsMember list in addTypeOption, since typeInfo falls back to the
// first row for any other name.
constexpr RegisterTypeInfo kTypes[] = {
    {"i16", RegisterType::I16, {0, driver::WordKind::S16, "VALUE"}, 1},
    {"i32", RegisterType::I32, {0, driver::WordKind::S32, "VALUE"}, 2},
    {"f32", RegisterType::F32, {0, driver::WordKind::F32, "VALUE"}, 2},
};

// Returns a reference into the static table, so the run lambdas below can capture `&type` and
// still use it after the prepare function has returned.
const RegisterTypeInfo& typeInfo(const std::string& name) {
    for (const RegisterTypeInfo& info : kTypes)
        if (name == info.name) return info;
    return kTypes[0];  // the option's own check admits only the names above
}

// Filled in by CLI11 through the option bindings before the subcommand's callback runs; held by
// shared_ptr so the bound members outlive addRegisterCommands.
struct RegisterArguments {
    std::string address;
    std::string value;
    std::string type = "i16";
};

// The start register; a pair needs its second register below 0x10000 too.
Parsed<std::uint16_t> parseRegisterAddress(const std::string& text, const RegisterTypeInfo& type) {
    // For i32 or f32 the upper bound is 0xFFFE: ADDR 0xFFFE reads 0xFFFE and 0xFFFF, while ADDR
    // 0xFFFF is refused because its pair would need register 0x10000.
    const Parsed<std::int64_t> address = parseInteger(text, 0, 0x10000 - type.registers, "ADDR");
    if (!address) return Parsed<std::uint16_t>::fail(address.error);
    return Parsed<std::uint16_t>::ok(static_cast<std::uint16_t>(*address));
}

void printRegisterValue(const CommandContext& context, std::uint16_t address, const RegisterTypeInfo& type,
                        std::uint32_t bits) {
    Json value;
    std::string valueText;
    switch (type.type) {
    case RegisterType::I16:
        value = static_cast<std::int16_t>(bits);
        // The raw bits are shown in hex and as a signed value: 0xFFFF prints as "0xFFFF -1".
        valueText = strprintf("0x%04X %d", bits, static_cast<int>(static_cast<std::int16_t>(bits)));
        break;
    case RegisterType::I32:
        value = static_cast<std::int32_t>(bits);
        valueText = strprintf("0x%08X %d", bits, static_cast<int>(static_cast<std::int32_t>(bits)));
        break;
    case RegisterType::F32: {
        float number;
        std::memcpy(&number, &bits, sizeof number);
        // The JSON number is the decimal text of floatText read back with strtod, so it equals the
        // value the text line shows rather than the float widened to double.
        value = std::strtod(floatText(number).c_str(), nullptr);
        valueText = strprintf("0x%08X %s", bits, floatText(number).c_str());
        break;
    }
    }
    if (context.json)
        printJson(Json{{"address", address}, {"type", type.name}, {"raw", bits}, {"value", value}});
    else
        printLines({valueText});
}

int runRegisterRead(CommandContext& context, std::uint16_t address, const RegisterTypeInfo& type) {
    std::uint8_t bytes[4] = {};
    // In: the buffer size asked for (2 or 4 bytes). Out: the number of data bytes the answer held,
    // which the check below compares.
    unsigned capacity = 2u * type.registers;
    const ModbusResult result =
        context.master.readHoldingRegisters(context.address, address, type.registers, bytes, &capacity);
    if (result != Success) return reportModbusFailure(result);
    // An answer with fewer data bytes than asked for would leave part of the value unread; printing
    // zeros for it would be a wrong value, so it counts as a bad response.
    if (capacity != 2u * type.registers) {
        printError(driver::failureText(BadResponse) +
                   strprintf(" (%u data bytes for %u registers)", capacity, static_cast<unsigned>(type.registers)));
        return kExitModbusFailure;
    }
    // Registers travel high byte first, and a pair's high word is at the lower register.
    std::uint32_t bits = 0;
    // Bytes 12 34 56 78 become 0x12345678; for i16, bytes 12 34 become 0x1234.
    for (unsigned i = 0; i < capacity; ++i) bits = (bits << 8) | bytes[i];
    printRegisterValue(context, address, type, bits);
    return kExitOk;
}

int runRegisterWrite(CommandContext& context, std::uint16_t address, const RegisterTypeInfo& type, std::uint32_t bits) {
    ModbusResult result;
    if (type.registers == 1) {
        // A single register goes out with function 06; the cast keeps the low 16 bits of the
        // parsed value.
        result = context.master.writeSingleRegister(context.address, address, static_cast<std::uint16_t>(bits));
    } else {
        // Same word order as a read: bits 0x12345678 go out as {0x1234, 0x5678}, high word at
        // ADDR.
        const std::uint16_t words[2] = {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits)};
        result = context.master.writeMultipleRegisters(context.address, address, words, 2);
    }
    return result == Success ? kExitOk : reportModbusFailure(result);
}

Invocation prepareRegisterRead(const RegisterArguments& arguments) {
    const RegisterTypeInfo& type = typeInfo(arguments.type);
    const Parsed<std::uint16_t> address = parseRegisterAddress(arguments.address, type);
    if (!address) return Invocation::failed(address.error);
    Invocation invocation;
    invocation.run = [address = *address, &type](CommandContext& context) {
        return runRegisterRead(context, address, type);
    };
    return invocation;
}

Invocation prepareRegisterWrite(const RegisterArguments& arguments) {
    const RegisterTypeInfo& type = typeInfo(arguments.type);
    const Parsed<std::uint16_t> address = parseRegisterAddress(arguments.address, type);
    if (!address) return Invocation::failed(address.error);
    // VALUE is checked against this type's field spec, and the result is the raw bits the
    // registers receive.
    const Parsed<std::uint32_t> bits = parseFieldValue(arguments.value, type.value);
    if (!bits) return Invocation::failed(bits.error);
    Invocation invocation;
    invocation.run = [address = *address, &type, bits = *bits](CommandContext& context) {
        return runRegisterWrite(context, address, type, bits);
    };
    return invocation;
}

void addTypeOption(CLI::App& command, std::string& type) {
    command
        .add_option("--type", type,
                    "i16: one register; i32, f32: two registers, high word at ADDR")
        ->check(CLI::IsMember({"i16", "i32", "f32"}))
        ->capture_default_str();
}

}  // namespace

void addRegisterCommands(CLI::App& app, Invocation& invocation) {
    CLI::App* reg = app.add_subcommand("reg", "Read or write holding registers directly");
    // Exactly one of read or write must follow "reg".
    reg->require_subcommand(1);

    auto readArguments = std::make_shared<RegisterArguments>();
    CLI::App* read = reg->add_subcommand("read", "Read one register (i16) or a pair (i32, f32); prints hex and value");
    read->add_option("ADDR", readArguments->address, "Register address, decimal or 0x hex")->required();
    addTypeOption(*read, readArguments->type);
    // Parsing happens at callback time: a bad ADDR leaves a failed invocation carrying the error,
    // and no port work follows.
    read->callback([&invocation, readArguments] { invocation = prepareRegisterRead(*readArguments); });

    auto writeArguments = std::make_shared<RegisterArguments>();
    CLI::App* write = reg->add_subcommand("write", "Write one register (function 06) or a pair (function 16)");
    write->add_option("ADDR", writeArguments->address, "Register address, decimal or 0x hex")->required();
    write->add_option("VALUE", writeArguments->value,
                      "i16/i32: signed decimal, or 0x hex for the raw bits; f32: a float")
        ->required();
    addTypeOption(*write, writeArguments->type);
    write->callback([&invocation, writeArguments] { invocation = prepareRegisterWrite(*writeArguments); });
}

}  // namespace cli
