// sdo upload and sdo download: one expedited SDO exchange through the driver's tunnel.
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/value_parse.h"
#include "driver/modbus_master.h"
#include "driver/sdo_service.h"
#include "platform/str_format.h"

#include <memory>

using platform::strprintf;

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Starts as an upload request with zero data; parseDownload swaps in the download command and the
// masked value.
struct SdoRequest {
    std::uint8_t command = sdo::kUploadRequest;
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    std::uint32_t data = 0;
};

// The arguments as typed; --size is limited by IsMember to "1".."4" before parseDownload reads it.
struct SdoArguments {
    std::string index;
    std::string subindex;
    std::string value;
    std::string size;
};

void printReply(const CommandContext& context, const SdoBlock& reply) {
    const bool aborted = reply.command == sdo::kAbort;
    // A data size is worked out only for a reply that is not an abort; 0 leaves out the "size" key
    // and the "(n bytes)" note.
    const unsigned size = aborted ? 0 : sdo::expeditedSize(static_cast<std::uint8_t>(reply.command));
    if (context.json) {
        Json object{{"command", reply.command}, {"index", reply.index}, {"subindex", reply.subindex},
                    {"reserved", reply.reserved}, {"data", reply.data}};
        if (size != 0) object["size"] = size;
        if (aborted) {
            object["abortCode"] = reply.data;
            // For an abort the 32-bit data field carries the abort code, which is also put into
            // words.
            object["abortText"] = driver::failureText(driver::Failure::sdoAbort(reply.data));
        }
        printJson(object);
        return;
    }
    std::vector<std::string> lines = {
        strprintf("command=0x%02X", static_cast<unsigned>(reply.command)) +
            (size != 0 ? strprintf(" (%u bytes)", size) : std::string()),
        strprintf("index=0x%04X", static_cast<unsigned>(reply.index)),
        strprintf("subindex=%u", static_cast<unsigned>(reply.subindex)),
        strprintf("data=0x%08X (%u)", reply.data, reply.data),
    };
    printLines(lines);
}

int runSdo(CommandContext& context, const SdoRequest& request) {
    SdoBlock reply;
    const ModbusResult result = context.master.sdoTransfer(context.address, request.command, request.index,
                                                           request.subindex, request.data, reply);
    if (result != Success) return reportModbusFailure(result);
    // The reply is printed before it is judged, so an aborted or mismatching reply still appears
    // on standard output next to the error.
    printReply(context, reply);
    // Compares the reply's command, index and subindex with the request, which separates success,
    // abort and a reply to something else.
    const driver::SdoResult outcome = driver::sdoResultFromReply(request.command, request.index, request.subindex, reply);
    if (outcome.aborted) {
        // The text the windows show for an aborted transfer, naming the object asked for.
        printError(strprintf("访问对象(索引号:0x%04X,子索引:%d)传送终止：%s", static_cast<unsigned>(request.index),
                             static_cast<int>(request.subindex), driver::failureText(outcome).c_str()));
        return kExitSdoAbort;
    }
    // A reply that does not answer this request (another object, an echo of the request) must not
    // pass for success: its data is not the object's value.
    if (!outcome.ok()) {
        printError(driver::failureText(outcome) + " (" +
                   driver::sdoReplyMismatch(request.command, request.index, request.subindex, reply) + ")");
        return kExitModbusFailure;
    }
    return kExitOk;
}

Parsed<SdoRequest> parseObject(const SdoArguments& arguments) {
    const Parsed<std::int64_t> index = parseInteger(arguments.index, 0, 0xFFFF, "INDEX");
    if (!index) return Parsed<SdoRequest>::fail(index.error);
    const Parsed<std::int64_t> subindex = parseInteger(arguments.subindex, 0, 0xFF, "SUB");
    if (!subindex) return Parsed<SdoRequest>::fail(subindex.error);
    SdoRequest request;
    request.index = static_cast<std::uint16_t>(*index);
    request.subindex = static_cast<std::uint8_t>(*subindex);
    return Parsed<SdoRequest>::ok(request);
}

Invocation prepare(const Parsed<SdoRequest>& request) {
    if (!request) return Invocation::failed(request.error);
    Invocation invocation;
    // The parsed request is copied into the lambda; it runs only once the port is open.
    invocation.run = [request = *request](CommandContext& context) { return runSdo(context, request); };
    return invocation;
}

Parsed<SdoRequest> parseUpload(const SdoArguments& arguments) { return parseObject(arguments); }

// VALUE must fit the number of bytes: 0..2^(8n)-1, or a negative number of n bytes.
Parsed<SdoRequest> parseDownload(const SdoArguments& arguments) {
    Parsed<SdoRequest> request = parseObject(arguments);
    if (!request) return request;
    // IsMember has already limited --size to one digit from 1 to 4, so this yields 1..4.
    const unsigned bytes = static_cast<unsigned>(arguments.size.at(0) - '0');  // checked as 1..4
    // With --size 2 the range is -32768..65535; with --size 4 it is -2147483648..4294967295, still
    // inside int64.
    const std::int64_t unsignedMax = (std::int64_t{1} << (8 * bytes)) - 1;
    const std::int64_t signedMin = -(std::int64_t{1} << (8 * bytes - 1));
    const Parsed<std::int64_t> value = parseInteger(arguments.value, signedMin, unsignedMax, "VALUE");
    if (!value) return Parsed<SdoRequest>::fail(value.error + strprintf(" for --size %u", bytes));
    SdoRequest download = *request;
    download.command = sdo::downloadCommand(bytes);
    // The mask keeps n bytes of two's complement: -1 with --size 2 becomes 0x0000FFFF, and 300
    // with --size 1 is refused before this point.
    download.data = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) & static_cast<std::uint64_t>(unsignedMax));
    return Parsed<SdoRequest>::ok(download);
}

void addObjectArguments(CLI::App& command, SdoArguments& arguments) {
    command.add_option("INDEX", arguments.index, "Object index, decimal or 0x hex (0..0xFFFF)")->required();
    command.add_option("SUB", arguments.subindex, "Subindex (0..255)")->required();
}

}  // namespace

void addSdoCommands(CLI::App& app, Invocation& invocation) {
    CLI::App* sdo = app.add_subcommand("sdo", "Expedited SDO transfers through the driver's tunnel at 0x0200");
    sdo->require_subcommand(1);

    auto uploadArguments = std::make_shared<SdoArguments>();
    CLI::App* upload = sdo->add_subcommand("upload", "Read an object; prints the reply command and data");
    addObjectArguments(*upload, *uploadArguments);
    // Upload needs only INDEX and SUB; any parse error becomes a failed invocation through
    // prepare.
    upload->callback([&invocation, uploadArguments] { invocation = prepare(parseUpload(*uploadArguments)); });

    auto downloadArguments = std::make_shared<SdoArguments>();
    CLI::App* download = sdo->add_subcommand("download", "Write an object of --size bytes; prints the reply");
    addObjectArguments(*download, *downloadArguments);
    download->add_option("VALUE", downloadArguments->value, "Value, decimal or 0x hex")->required();
    // --size is required and has no default, because the download command is chosen from it.
    download->add_option("--size", downloadArguments->size, "Data bytes of the object")
        ->check(CLI::IsMember({"1", "2", "3", "4"}))
        ->required();
    download->callback([&invocation, downloadArguments] { invocation = prepare(parseDownload(*downloadArguments)); });
}

}  // namespace cli
