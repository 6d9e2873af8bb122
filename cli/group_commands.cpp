// read GROUP and write GROUP WORD=VALUE...: any register group of the driver by its name, through
// the master's group read and write over the group's descriptor.
#include "cli/commands.h"
#include "cli/field_values.h"
#include "cli/group_assignment.h"
#include "cli/output.h"
#include "driver/modbus_master.h"
#include "platform/str_format.h"

#include <array>
#include <memory>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Builds the group table shown in the help footers and in the unknown-group error.
std::string groupListText() {
    std::string text = "Register groups:\n";
    for (const driver::RegisterGroup* group : driver::allRegisterGroups())
        text += platform::strprintf("  %-13s 0x%04X, %2u words%s  %s\n", std::string(group->name).c_str(),
                                    static_cast<unsigned>(group->start), static_cast<unsigned>(group->count),
                                    group->writable ? "           " : ", read-only",
                                    std::string(group->description).c_str());
    return text;
}

// The group, or a message that lists the names.
Parsed<const driver::RegisterGroup*> findGroup(const std::string& name) {
    using Result = Parsed<const driver::RegisterGroup*>;
    const driver::RegisterGroup* group = driver::findRegisterGroup(name);
    // The unknown name is reported together with the full group table, so the user sees the valid
    // names.
    if (!group) return Result::fail("unknown register group '" + name + "'\n" + groupListText());
    return Result::ok(group);
}

void printGroup(const CommandContext& context, const driver::RegisterGroup& group, const GroupWords& words) {
    // JSON output holds the group name, its start register and the raw values keyed by field name.
    if (context.json)
        printJson(Json{{"group", std::string(group.name)},
                       {"start", group.start},
                       {"values", groupValuesJson(group, words.data())}});
    else
        printLines(groupTextLines(group, words.data()));
}

int runRead(CommandContext& context, const driver::RegisterGroup& group) {
    GroupWords words;
    // A failed read returns the exit status of reportModbusFailure, and nothing is printed.
    if (const ModbusResult result = readGroupWords(context, group, words); result != Success)
        return reportModbusFailure(result);
    printGroup(context, group, words);
    return kExitOk;
}

// Read, change the named fields, write back: the fields not named keep the driver's values.
int runWrite(CommandContext& context, const driver::RegisterGroup& group, const std::vector<Assignment>& assignments) {
    // The whole group is read first, so the fields not named are written back with the values the
    // driver holds now.
    GroupWords words;
    if (const ModbusResult result = readGroupWords(context, group, words); result != Success)
        return reportModbusFailure(result);
    // Only the named fields are changed in the image, in the order the arguments gave them.
    applyAssignments(assignments, words.data());
    // The whole image goes back in a single group write, named and unnamed fields alike.
    if (const ModbusResult result = context.master.writeGroup(context.address, group, words.data()); result != Success)
        return reportModbusFailure(result);
    return kExitOk;
}

struct GroupArguments {
    std::string group;
    std::vector<std::string> assignments;
};

Invocation prepareRead(const GroupArguments& arguments) {
    const Parsed<const driver::RegisterGroup*> group = findGroup(arguments.group);
    // The group is looked up while the command line is parsed, so an unknown name fails before any
    // run, and the lambda captures only the group pointer.
    if (!group) return Invocation::failed(group.error);
    Invocation invocation;
    invocation.run = [group = *group](CommandContext& context) { return runRead(context, *group); };
    return invocation;
}

Invocation prepareWrite(const GroupArguments& arguments) {
    const Parsed<const driver::RegisterGroup*> found = findGroup(arguments.group);
    if (!found) return Invocation::failed(found.error);
    const driver::RegisterGroup* group = *found;
    // A read-only group is refused before its assignments are parsed, so its message comes first.
    if (!group->writable) return Invocation::failed("register group '" + arguments.group + "' is read-only");
    Parsed<std::vector<Assignment>> assignments = parseAssignments(*group, arguments.assignments);
    if (!assignments) return Invocation::failed(assignments.error);
    Invocation invocation;
    // The parsed assignments are copied into the lambda, so they outlive this call's locals.
    invocation.run = [group, values = *assignments.value](CommandContext& context) {
        return runWrite(context, *group, values);
    };
    return invocation;
}

}  // namespace

ModbusResult readGroupWords(CommandContext& context, const driver::RegisterGroup& group, GroupWords& words) {
    // The image is zeroed first so that no value from an earlier use stays in it, and a short
    // answer is refused.
    words.fill(0);
    return context.master.readGroup(context.address, group, words.data(), CModbusMaster::ShortAnswer::Refuse);
}

void addGroupCommands(CLI::App& app, Invocation& invocation) {
    // The arguments live in a shared_ptr held by the callback, so the storage CLI11 writes into
    // stays alive until the callback runs.
    auto readArguments = std::make_shared<GroupArguments>();
    CLI::App* read = app.add_subcommand("read", "Read a register group and print each field");
    read->add_option("GROUP", readArguments->group, "Register group name (listed below)")->required();
    read->footer(groupListText());
    // The callback runs once the subcommand has been parsed and replaces the caller's invocation;
    // invocation is held by reference, so it must outlive app.
    read->callback([&invocation, readArguments] { invocation = prepareRead(*readArguments); });

    auto writeArguments = std::make_shared<GroupArguments>();
    CLI::App* write = app.add_subcommand(
        "write", "Read a register group, change the named fields, write the group back");
    write->add_option("GROUP", writeArguments->group, "Register group name (listed below)")->required();
    // Every remaining positional argument is gathered into the assignments vector, and at least
    // one is required.
    write->add_option("WORD=VALUE", writeArguments->assignments,
                      "Field name or word index wN of the field's first word, = and the value: a count "
                      "(decimal, or 0x hex for the raw bits; a negative brake-current sends 0x8000) or, for "
                      "float fields, a float")
        ->required();
    write->footer(groupListText());
    write->callback([&invocation, writeArguments] { invocation = prepareWrite(*writeArguments); });
}

}  // namespace cli
