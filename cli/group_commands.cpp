// read GROUP and write GROUP WORD=VALUE...: any register group of the driver by its name, through
// the group's own read and write operations.
#include "cli/commands.h"
#include "cli/field_values.h"
#include "cli/group_assignment.h"
#include "cli/group_operations.h"
#include "cli/output.h"
#include "platform/str_format.h"

#include <array>
#include <memory>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using Words = std::array<std::uint16_t, kMaxGroupWords>;

std::string groupListText() {
    std::string text = "Register groups:\n";
    for (const driver::RegisterGroup* group : driver::allRegisterGroups())
        text += platform::strprintf("  %-13s 0x%04X, %2u words%s  %s\n", std::string(group->name).c_str(),
                                    static_cast<unsigned>(group->start), static_cast<unsigned>(group->count),
                                    group->writable ? "           " : ", read-only",
                                    std::string(group->description).c_str());
    return text;
}

// The group and its operations, or a message that lists the names.
Parsed<const GroupOperations*> findGroup(const std::string& name) {
    using Result = Parsed<const GroupOperations*>;
    const driver::RegisterGroup* group = driver::findRegisterGroup(name);
    if (!group) return Result::fail("unknown register group '" + name + "'\n" + groupListText());
    const GroupOperations* operations = operationsFor(*group);
    if (!operations) return Result::fail("register group '" + name + "' has no operation in this tool");
    return Result::ok(operations);
}

ModbusResult readGroup(CommandContext& context, const GroupOperations& operations, Words& words) {
    words.fill(0);  // words a group does not transfer (system-a 10..14) read as 0
    return readGroupComplete(context.master, context.address, operations, words.data());
}

void printGroup(const CommandContext& context, const driver::RegisterGroup& group, const Words& words) {
    if (context.json)
        printJson(Json{{"group", std::string(group.name)},
                       {"start", group.start},
                       {"values", groupValuesJson(group, words.data())}});
    else
        printLines(groupTextLines(group, words.data()));
}

int runRead(CommandContext& context, const GroupOperations& operations) {
    Words words;
    if (const ModbusResult result = readGroup(context, operations, words); result != Success)
        return reportModbusFailure(result);
    printGroup(context, *operations.group, words);
    return kExitOk;
}

// Read, change the named fields, write back: the fields not named keep the driver's values.
int runWrite(CommandContext& context, const GroupOperations& operations, const std::vector<Assignment>& assignments) {
    Words words;
    if (const ModbusResult result = readGroup(context, operations, words); result != Success)
        return reportModbusFailure(result);
    applyAssignments(assignments, words.data());
    if (const ModbusResult result = (context.master.*operations.write)(context.address, words.data()); result != Success)
        return reportModbusFailure(result);
    return kExitOk;
}

struct GroupArguments {
    std::string group;
    std::vector<std::string> assignments;
};

Invocation prepareRead(const GroupArguments& arguments) {
    const Parsed<const GroupOperations*> operations = findGroup(arguments.group);
    if (!operations) return Invocation::failed(operations.error);
    Invocation invocation;
    invocation.run = [ops = *operations](CommandContext& context) { return runRead(context, *ops); };
    return invocation;
}

Invocation prepareWrite(const GroupArguments& arguments) {
    const Parsed<const GroupOperations*> operations = findGroup(arguments.group);
    if (!operations) return Invocation::failed(operations.error);
    const GroupOperations* ops = *operations;
    if (!ops->write || !ops->group->writable)
        return Invocation::failed("register group '" + arguments.group + "' is read-only");
    Parsed<std::vector<Assignment>> assignments = parseAssignments(*ops->group, arguments.assignments);
    if (!assignments) return Invocation::failed(assignments.error);
    Invocation invocation;
    invocation.run = [ops, values = *assignments.value](CommandContext& context) {
        return runWrite(context, *ops, values);
    };
    return invocation;
}

}  // namespace

void addGroupCommands(CLI::App& app, Invocation& invocation) {
    auto readArguments = std::make_shared<GroupArguments>();
    CLI::App* read = app.add_subcommand("read", "Read a register group and print each field");
    read->add_option("GROUP", readArguments->group, "Register group name (listed below)")->required();
    read->footer(groupListText());
    read->callback([&invocation, readArguments] { invocation = prepareRead(*readArguments); });

    auto writeArguments = std::make_shared<GroupArguments>();
    CLI::App* write = app.add_subcommand(
        "write", "Read a register group, change the named fields, write the group back");
    write->add_option("GROUP", writeArguments->group, "Register group name (listed below)")->required();
    write->add_option("WORD=VALUE", writeArguments->assignments,
                      "Field name or word index wN of the field's first word, = and the value: an integer "
                      "(decimal, or 0x hex for the raw bits) or, for float fields, a float")
        ->required();
    write->footer(groupListText());
    write->callback([&invocation, writeArguments] { invocation = prepareWrite(*writeArguments); });
}

}  // namespace cli
