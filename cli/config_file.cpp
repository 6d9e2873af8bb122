/*
 * Turns a Configuration (the driver's identity, its register groups, PDO rows and an optional SYNC
 * setting) into a JSON text and parses such a text back. configurationText writes each group as
 * its scaled field values, units and a one-line register dump, and the PDO and SYNC numbers as
 * "0x" texts that the reader accepts again. parseConfiguration checks the format name and version.
 * A Reader then walks device, groups, pdos and sync, keeping only the first error with its path in
 * the file. Groups are rebuilt from their registers with the named values laid over them, and kept
 * in the order configurationGroups gives.
 */
#include "cli/config_file.h"

#include "cli/field_values.h"
#include "driver/field_codec.h"
#include "driver/status_format.h"
#include "platform/str_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using platform::strprintf;

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using driver::FieldSpec;
using driver::RegisterGroup;
using driver::configuration::GroupImage;
using driver::configuration::PdoConfiguration;
using driver::configuration::SyncConfiguration;
namespace canopen = driver::canopen;

// parseConfiguration accepts a file only when "format" equals this text and "version" equals this
// number, compared as JSON values.
constexpr const char* kFormatName = "qova-tk3-configuration";
constexpr int kFormatVersion = 1;

// ---- writing ----

std::string hex32(std::uint32_t value) { return strprintf("0x%08X", value); }

// The value of a field scaled into its unit, as a JSON number that reads back into the same
// count: the decimal text the tool prints ("1.50") is exact, where the double 0.01 * 150 is not.
// A float that JSON cannot hold (inf, nan) is null; a load then takes the registers.
Json scaledValueJson(const FieldSpec& field, const std::uint16_t* image) {
    const Json value = fieldValueJson(field, image);
    // Checked on the raw words before any scaling: a non-finite float gives null, which the reader
    // treats as keeping the registers.
    if (field.kind == driver::WordKind::F32 && !std::isfinite(driver::floatFromWords(image + field.word))) return nullptr;
    // Values of fields without decimals, non-integer JSON values and the value -1 are written as
    // fieldValueJson gives them; only integer values of a scaled field go on to be rewritten.
    if (field.decimals == 0 || !value.is_number_integer() || value == -1) return value;
    // Printing with exactly field.decimals digits removes the error of the scaled double: for
    // decimals 2 and a value near 1.5 the text is "1.50", which parses to the number 1.5.
    return Json::parse(strprintf("%.*f", static_cast<int>(field.decimals), driver::fieldValue(field, image)));
}

// The registers as one line of four-digit hexadecimal words, as a register dump shows them.
std::string registersText(const std::uint16_t* registers, unsigned count) {
    std::string text;
    // Words are separated by single blanks, with none before the first: the three words 1, 255 and
    // 4660 give "0001 00FF 1234".
    for (unsigned i = 0; i < count; ++i) text += strprintf(i ? " %04X" : "%04X", unsigned{registers[i]});
    return text;
}

// One group as an object with its start address, the scaled values by field name, the units of the
// fields that have one, and the raw registers; Reader::group reads this shape back.
Json groupJson(const ConfigurationGroup& entry) {
    const RegisterGroup& group = *entry.group;
    Json values = Json::object();
    Json units = Json::object();
    for (const FieldSpec& field : group.fields) {
        values[std::string(field.name)] = scaledValueJson(field, entry.image.data());
        if (!field.unit.empty()) units[std::string(field.name)] = std::string(field.unit);
    }
    // The image is turned back into register words for the dump; the buffer is sized for the
    // largest group, and only group.count words are printed.
    std::array<std::uint16_t, driver::kMaxGroupWords> registers{};
    driver::registersFromImage(group, entry.image.data(), registers.data());
    return Json{{"start", strprintf("0x%04X", static_cast<unsigned>(group.start))},
                {"values", values},
                {"units", units},
                {"registers", registersText(registers.data(), group.count)}};
}

// COB-ID and mapping entries are written as eight-digit "0x" texts and the other fields as plain
// numbers; unsignedValue reads both forms.
Json pdoJson(const PdoConfiguration& pdo) {
    Json mapping = Json::array();
    for (std::uint32_t entry : pdo.mapping) mapping.push_back(hex32(entry));
    return Json{{"cob-id", hex32(pdo.cobId)},
                {"transmission-type", pdo.transmissionType},
                {"inhibit-time", pdo.inhibitTime},
                {"event-time", pdo.eventTime},
                {"mapping", mapping}};
}

Json syncJson(const SyncConfiguration& sync) {
    return Json{{"cob-id", hex32(sync.cobId)}, {"cycle-period-us", sync.cyclePeriod}, {"window-length-us", sync.windowLength}};
}

// ---- reading ----

// Whether a value is a whole number of the field's counts (1.5 A of a 0.01 A field is, 1.505 A
// is not): the register cannot hold the rest, and dropping it silently would load another value.
bool wholeCounts(const FieldSpec& field, double value) {
    // Float fields take any value, so no rounding check applies.
    if (field.kind == driver::WordKind::F32) return true;
    // The value in counts: 1.5 with a scale of 0.01 is 150 and passes, while 1.505 is 150.5 and
    // fails. The tolerance of one millionth of the count (taken as at least 1) absorbs the error
    // of the division, about 0.00015 for 150.
    const double counts = value / field.scale();
    return std::abs(counts - std::round(counts)) <= 1e-6 * std::max(1.0, std::abs(counts));
}

// Every check names where in the file it failed ("groups.system-a.values.rated-current").
struct Reader {
    // Only the first failure is kept, so later checks in the same chain cannot overwrite the
    // message that names the first problem.
    std::string error;

    // Always returns false, so a check can end with return fail(...).
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // Returns null both for a missing key and for a parent that is not an object. A missing
    // optional key sets no error, but a non-object parent is an error even then.
    const Json* member(const Json& object, const char* key, const std::string& where, bool required = true) {
        if (!object.is_object()) {
            fail(where + ": not a JSON object");
            return nullptr;
        }
        const auto found = object.find(key);
        if (found == object.end()) {
            if (required) fail(where + ": '" + key + "' is missing");
            return nullptr;
        }
        return &*found;
    }

    // A non-negative integer up to `max`, as a JSON number or a "0x..." text.
    template <typename Value>
    bool unsignedValue(const Json& json, std::uint32_t max, const std::string& where, Value& value) {
        std::uint64_t number = 0;
        // Only unsigned JSON integers pass here; negative numbers and floats such as 5.0 go to the
        // error below.
        if (json.is_number_unsigned()) {
            number = json.get<std::uint64_t>();
        } else if (json.is_string()) {
            const std::string text = json.get<std::string>();
            // A "0x" prefix needs at least one digit after it; a bare "0x" is read as decimal and
            // fails at the x.
            const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
            const char* begin = text.data() + (hex ? 2 : 0);
            const char* end = text.data() + text.size();
            // The parse must reach the end, so trailing text ("12 ", "0x1G") fails, as does an
            // empty text; a number beyond 64 bits fails through ec.
            const auto [stop, ec] = std::from_chars(begin, end, number, hex ? 16 : 10);
            if (ec != std::errc() || stop != end) return fail(where + ": '" + text + "' is not a number");
        } else {
            return fail(where + ": " + json.dump() + " is not a non-negative integer");
        }
        // The range check runs on the 64-bit number before the narrowing cast, so 0x100 for a 0xFF
        // field fails instead of wrapping.
        if (number > max) return fail(where + ": " + json.dump() + " is more than " + std::to_string(max));
        value = static_cast<Value>(number);
        return true;
    }

    // `count` four-digit hexadecimal words separated by blanks.
    bool registerWords(const Json& json, unsigned count, const std::string& where, std::uint16_t* words) {
        const std::string expected = strprintf("%u hexadecimal words expected", count);
        if (!json.is_string()) return fail(where + ": " + expected);
        const std::string text = json.get<std::string>();
        const char* at = text.data();
        const char* end = text.data() + text.size();
        // Only spaces separate words. Each word needs one to four hex digits and must end at a
        // space or at the end of the text. std::from_chars takes no "0x" prefix, so "0x12" fails
        // at the x.
        for (unsigned i = 0; i < count; ++i) {
            while (at < end && *at == ' ') ++at;
            const auto [stop, ec] = std::from_chars(at, end, words[i], 16);
            if (ec != std::errc() || stop - at > 4 || (stop < end && *stop != ' ')) return fail(where + ": " + expected);
            at = stop;
        }
        while (at < end && *at == ' ') ++at;
        // Trailing spaces are allowed, but any word past count fails: for count 2, "0001 00FF"
        // passes and "0001 00FF 0002" does not.
        return at == end || fail(where + ": " + expected);
    }

    bool field(const FieldSpec& field, const Json& value, const std::string& where, std::uint16_t* image) {
        if (value.is_null()) return true;  // taken from the registers
        if (!value.is_number()) return fail(where + ": " + value.dump() + " is not a number");
        // Rejected before storing, so a value with a fraction of a count is never rounded into the
        // register.
        if (!wholeCounts(field, value.get<double>()))
            return fail(where + ": " + value.dump() +
                        (field.decimals == 0 ? " is not a whole number"
                                             : strprintf(" has more than %u decimals", unsigned{field.decimals})));
        // Integer-coded fields are stored from the number's JSON text. A false return from either
        // path is reported as outside the field's limits.
        const bool stored = field.kind == driver::WordKind::F32 ? driver::fieldFromFloat(field, value.get<double>(), image)
                                                                : driver::fieldFromText(field, value.dump(), image);
        if (stored) return true;
        const driver::FieldLimits limits = driver::fieldLimits(field);
        return fail(where + ": " + value.dump() + " is outside " + limits.min + " ... " + limits.max +
                    (field.unit.empty() ? "" : " " + std::string(field.unit)));
    }

    // The registers first (they hold every word, named or not), then each named value over them:
    // a value edited in the file is what counts.
    bool group(const RegisterGroup& group, const Json& json, const std::string& where, GroupImage& image) {
        const Json* registers = member(json, "registers", where);
        const Json* values = member(json, "values", where);
        // Both members are fetched before either is checked, so when both are missing the message
        // names "registers".
        if (!registers || !values) return false;
        std::array<std::uint16_t, driver::kMaxGroupWords> words{};
        // The registers are loaded first, so words without a named field keep the file's values;
        // each named value then overwrites its own words in the image.
        if (!registerWords(*registers, group.count, where + ".registers", words.data())) return false;
        driver::imageFromRegisters(group, words.data(), image.data());
        // values is checked as an object only after the registers are in the image; a failure
        // still ends the whole parse.
        if (!values->is_object()) return fail(where + ".values: not a JSON object");
        // Each key must be a field of this group. Keys are applied in the file's order, because
        // the ordered JSON type keeps insertion order.
        for (const auto& [name, value] : values->items()) {
            const FieldSpec* spec = group.findField(name);
            if (!spec) return fail(where + ".values: no field '" + name + "' in group " + std::string(group.name));
            if (!field(*spec, value, where + ".values." + name, image.data())) return false;
        }
        return true;
    }

    bool pdo(const Json& json, const std::string& where, PdoConfiguration& pdo) {
        const Json* cobId = member(json, "cob-id", where);
        const Json* type = member(json, "transmission-type", where);
        const Json* inhibit = member(json, "inhibit-time", where);
        const Json* event = member(json, "event-time", where);
        const Json* mapping = member(json, "mapping", where);
        // All five members are required; because fail keeps the first message, a file missing
        // several of them names the first missing one in the order above.
        if (!cobId || !type || !inhibit || !event || !mapping) return false;
        if (!unsignedValue(*cobId, 0xFFFFFFFF, where + ".cob-id", pdo.cobId) ||
            !unsignedValue(*type, 0xFF, where + ".transmission-type", pdo.transmissionType) ||
            !unsignedValue(*inhibit, 0xFFFF, where + ".inhibit-time", pdo.inhibitTime) ||
            !unsignedValue(*event, 0xFFFF, where + ".event-time", pdo.eventTime))
            return false;
        // The mapping may be empty, which gives a mappingCount of 0.
        if (!mapping->is_array() || mapping->size() > canopen::kMappingEntries)
            return fail(where + ".mapping: a list of at most 8 entries expected");
        pdo.mapping.resize(mapping->size());
        for (std::size_t i = 0; i < mapping->size(); ++i)
            if (!unsignedValue((*mapping)[i], 0xFFFFFFFF, strprintf("%s.mapping[%zu]", where.c_str(), i), pdo.mapping[i]))
                return false;
        // The count follows the list: three entries give mappingCount 3.
        pdo.mappingCount = static_cast<std::uint8_t>(pdo.mapping.size());
        return true;
    }

    bool sync(const Json& json, SyncConfiguration& sync) {
        const Json* cobId = member(json, "cob-id", "sync");
        const Json* period = member(json, "cycle-period-us", "sync");
        const Json* window = member(json, "window-length-us", "sync");
        // All three members are required, and each is a 32-bit number or "0x" text; the paths are
        // fixed under "sync" because a file has at most one.
        return cobId && period && window && unsignedValue(*cobId, 0xFFFFFFFF, "sync.cob-id", sync.cobId) &&
               unsignedValue(*period, 0xFFFFFFFF, "sync.cycle-period-us", sync.cyclePeriod) &&
               unsignedValue(*window, 0xFFFFFFFF, "sync.window-length-us", sync.windowLength);
    }

    bool device(const Json& json, DeviceIdentity& device) {
        // identifier, firmware and model must each be present and a JSON string, checked in that
        // order.
        for (auto [key, text] : {std::pair{"identifier", &device.identifier}, std::pair{"firmware", &device.firmware},
                                 std::pair{"model", &device.model}}) {
            const Json* value = member(json, key, "device");
            if (!value) return false;
            if (!value->is_string()) return fail(std::string("device.") + key + ": a text expected");
            *text = value->get<std::string>();
        }
        // The optional values object is copied as it is, with no check of its content.
        if (const Json* values = member(json, "values", "device", false)) device.values = *values;
        return true;
    }
};

bool readGroups(Reader& reader, const Json& groups, Configuration& configuration) {
    // A first pass rejects any unknown group name before a single group is parsed.
    if (!groups.is_object()) return reader.fail("groups: not a JSON object");
    const auto known = driver::configuration::configurationGroups();
    for (const auto& item : groups.items()) {
        const std::string& name = item.key();
        const auto found = std::find_if(known.begin(), known.end(), [&](const RegisterGroup* g) { return g->name == name; });
        if (found == known.end()) return reader.fail("groups: '" + name + "' is not a configuration group");
    }
    // In the order a load writes them, whatever the file's order.
    for (const RegisterGroup* group : driver::configuration::configurationGroups()) {
        const auto json = groups.find(std::string(group->name));
        // A group absent from the file is skipped, not an error.
        if (json == groups.end()) continue;
        ConfigurationGroup entry{group};
        if (!reader.group(*group, *json, "groups." + std::string(group->name), entry.image)) return false;
        configuration.groups.push_back(entry);
    }
    return true;
}

bool readPdos(Reader& reader, const Json& pdos, Configuration& configuration) {
    if (!pdos.is_object()) return reader.fail("pdos: not a JSON object");
    // Each name must match one of the row names exactly; rows not named in the file keep their
    // default in the Configuration.
    for (const auto& [name, json] : pdos.items()) {
        int row = 0;
        while (row < canopen::kPdoRows && canopen::rowName(row) != name) ++row;
        if (row == canopen::kPdoRows) return reader.fail("pdos: '" + name + "' is not RPDO1..RPDO4 or TPDO1..TPDO4");
        PdoConfiguration pdo;
        if (!reader.pdo(json, "pdos." + name, pdo)) return false;
        configuration.pdos[static_cast<std::size_t>(row)] = std::move(pdo);
    }
    return true;
}

}  // namespace

// Three of the formatted device-information texts become identifier, firmware and model, and the
// values of the whole block are kept as JSON.
DeviceIdentity deviceIdentity(const GroupImage& deviceInfo) {
    const driver::DeviceInfoTexts texts = driver::formatDeviceInfo(deviceInfo.data());
    auto text = [&texts](driver::DeviceInfoField field) { return texts[static_cast<std::size_t>(field)]; };
    return DeviceIdentity{text(driver::DeviceInfoField::DeviceId), text(driver::DeviceInfoField::Version),
                          text(driver::DeviceInfoField::Model), groupValuesJson(driver::kDeviceInfo, deviceInfo.data())};
}

// Matched by address, so the caller must pass the RegisterGroup object itself (such as
// driver::kCommParamsB), not a copy; returns null when the configuration lacks it.
const ConfigurationGroup* Configuration::find(const RegisterGroup& group) const {
    for (const ConfigurationGroup& entry : groups)
        if (entry.group == &group) return &entry;
    return nullptr;
}

// Groups keep the Configuration's order, PDO rows appear only when set and are keyed by row name,
// and sync is added last, only when present.
std::string configurationText(const Configuration& configuration) {
    Json groups = Json::object();
    for (const ConfigurationGroup& entry : configuration.groups) groups[std::string(entry.group->name)] = groupJson(entry);
    Json pdos = Json::object();
    for (int row = 0; row < canopen::kPdoRows; ++row)
        if (const auto& pdo = configuration.pdos[static_cast<std::size_t>(row)]) pdos[canopen::rowName(row)] = pdoJson(*pdo);
    Json file{{"format", kFormatName},
              {"version", kFormatVersion},
              {"device", Json{{"identifier", configuration.device.identifier},
                              {"firmware", configuration.device.firmware},
                              {"model", configuration.device.model},
                              {"values", configuration.device.values}}},
              {"groups", groups},
              {"pdos", pdos}};
    if (configuration.sync) file["sync"] = syncJson(*configuration.sync);
    // Model names come from the driver and may hold any byte: replaced, never an exception.
    return file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Parsed<Configuration> parseConfiguration(const std::string& text) {
    using Result = Parsed<Configuration>;
    // Parsing without exceptions: invalid JSON yields a discarded value instead of throwing.
    const Json file = Json::parse(text, nullptr, false);
    if (file.is_discarded()) return Result::fail("not a JSON text");
    Reader reader;
    const Json* format = reader.member(file, "format", "the file");
    if (!format) return Result::fail(reader.error);
    // Compared as JSON values, so a number or other non-string format also fails, and the message
    // shows it with dump.
    if (*format != kFormatName) return Result::fail("not a QOVA-TK3 configuration (format " + format->dump() + ")");
    const Json* version = reader.member(file, "version", "the file");
    if (!version) return Result::fail(reader.error);
    if (*version != kFormatVersion) return Result::fail("configuration version " + version->dump() + " is not known (1 is)");

    Configuration configuration;
    const Json* device = reader.member(file, "device", "the file");
    const Json* groups = reader.member(file, "groups", "the file");
    // Device and groups are both required. The short-circuit parses device first, and any error
    // ends the parse before pdos and sync are read.
    if (!device || !groups || !reader.device(*device, configuration.device) || !readGroups(reader, *groups, configuration))
        return Result::fail(reader.error);
    // pdos and sync are optional, but when present they must be complete.
    if (const Json* pdos = reader.member(file, "pdos", "the file", false); pdos && !readPdos(reader, *pdos, configuration))
        return Result::fail(reader.error);
    if (const Json* sync = reader.member(file, "sync", "the file", false)) {
        SyncConfiguration values;
        if (!reader.sync(*sync, values)) return Result::fail(reader.error);
        configuration.sync = values;
    }
    return Result::ok(std::move(configuration));
}

}  // namespace cli
