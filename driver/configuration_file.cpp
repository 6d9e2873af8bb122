/*
 * Writes a configuration as indented, ordered JSON and reads such text back into a
 * ConfigurationFile, refusing it at the first check that fails. Writing turns each group's image
 * into scaled field values, their units and a line of hexadecimal register words, and adds the
 * present PDO rows and the SYNC record. Reading goes through a Reader that walks the parsed
 * document, builds a dotted location for each check and keeps only the first failure's message. A
 * number is converted from the text the document kept for its JSON pointer, so a written decimal
 * becomes counts without passing through a double.
 */
#include "driver/configuration_file.h"

#include "driver/exact_decimal.h"
#include "driver/field_codec.h"
#include "driver/field_value_text.h"
#include "driver/json_document.h"
#include "driver/status_format.h"
#include "platform/number_scan.h"
#include "platform/str_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

using platform::strprintf;

namespace driver::configuration {
namespace {

using Json = nlohmann::ordered_json;
using driver::FieldSpec;
using driver::RegisterGroup;

// parseConfiguration refuses a file whose "format" or "version" differs from these, before it
// looks at any other key.
constexpr const char* kFormatName = "qova-tk3-configuration";
constexpr int kFormatVersion = 1;

// ---- writing ----

std::string hex32(std::uint32_t value) { return strprintf("0x%08X", value); }

// The sentinel word means "none" only for a field that allows it; in any other field the same word
// is an ordinary count.
bool holdsSentinel(const FieldSpec& field, const std::uint16_t* image) {
    return field.negativeIsSentinel && image[field.word] == driver::kSentinelWord;
}

// A count in its field's unit, digit for digit: -1 at two decimals is "-0.01".
std::string scaledCountText(std::int64_t count, unsigned decimals) {
    // Works on the magnitude and pads with zeros so a point can always be placed: count -1 at two
    // decimals gives "1", padded to "001", pointed to "0.01", then signed to "-0.01"; count 150 at
    // two decimals gives "1.50".
    std::string digits = strprintf("%llu", static_cast<unsigned long long>(count < 0 ? -count : count));
    if (decimals != 0) {
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return count < 0 ? "-" + digits : digits;
}

// The value of a field scaled into its unit, as a JSON number that reads back into the same
// count. Only the word that means "none" (a brake current of 0x8000) is written as -1; every
// other word is its count. A float that JSON cannot hold (inf, nan) is null: a load then takes
// the registers.
Json scaledValueJson(const FieldSpec& field, const std::uint16_t* image) {
    // A float field is written by fieldValueJson unless its words decode to inf or nan, which
    // become null.
    if (field.kind == driver::WordKind::F32) {
        if (!std::isfinite(driver::floatFromWords(image + field.word))) return nullptr;
        return fieldValueJson(field, image);
    }
    if (holdsSentinel(field, image)) return -1;
    const std::int64_t count = driver::fieldInteger(field, image);
    // With no decimals the count is already exact as a JSON integer; otherwise the decimal text
    // goes through strtod so that it reads back as the same count.
    if (field.decimals == 0) return count;
    // The shortest double of "1.50" prints as 1.5 and reads back as 150 counts exactly.
    return std::strtod(scaledCountText(count, field.decimals).c_str(), nullptr);
}

// The registers as one line of four-digit hexadecimal words, as a register dump shows them.
std::string registersText(const std::uint16_t* registers, unsigned count) {
    // Example: two words 0x0012 and 0xABCD give "0012 ABCD", a blank only between words.
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += strprintf(i ? " %04X" : "%04X", unsigned{registers[i]});
    return text;
}

std::string startText(const RegisterGroup& group) { return strprintf("0x%04X", static_cast<unsigned>(group.start)); }

// Every field gets a value (null for a non-finite float), but only fields with a unit appear under
// "units". The register buffer is zeroed to the largest group size, and only the group's own count
// of words is written out.
Json groupJson(const ConfigurationGroup& entry) {
    const RegisterGroup& group = *entry.group;
    Json values = Json::object();
    Json units = Json::object();
    for (const FieldSpec& field : group.fields) {
        values[std::string(field.name)] = scaledValueJson(field, entry.image.data());
        if (!field.unit.empty()) units[std::string(field.name)] = std::string(field.unit);
    }
    std::array<std::uint16_t, driver::kMaxGroupWords> registers{};
    driver::registersFromImage(group, entry.image.data(), registers.data());
    return Json{{"start", startText(group)},
                {"values", values},
                {"units", units},
                {"registers", registersText(registers.data(), group.count)}};
}

// An entry the PDO's communication object lacks is written as 0.
Json pdoJson(const PdoRecord& pdo) {
    // Absent mapping entries are skipped, so the written list holds only the present ones; reading
    // takes the list's length as the mapping count.
    Json mapping = Json::array();
    for (const std::optional<std::uint32_t>& entry : pdo.mapping)
        if (entry) mapping.push_back(hex32(*entry));
    return Json{{"cob-id", hex32(pdo.cobId.value_or(0))},
                {"transmission-type", pdo.transmissionType.value_or(0)},
                {"inhibit-time", pdo.inhibitTime.value_or(0)},
                {"event-time", pdo.eventTime.value_or(0)},
                {"mapping", mapping}};
}

// A configuration holds a complete SYNC record or none.
Json syncJson(const SyncRecord& sync) {
    return Json{{"cob-id", hex32(sync.cobId.value())},
                {"cycle-period-us", sync.cyclePeriod.value()},
                {"window-length-us", sync.windowLength.value()}};
}

// ---- reading ----

// A value as a message quotes it: never more than a line, however large the value is.
std::string quoted(const Json& value) {
    // Dumped on one line, invalid UTF-8 replaced rather than thrown, then cut to 40 characters
    // plus "...".
    constexpr std::size_t kLongest = 40;
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
}

// Joined with ", " so an unknown-key message can show every allowed key.
std::string keyList(std::initializer_list<std::string_view> keys) {
    std::string text;
    for (const std::string_view key : keys) text += (text.empty() ? "" : ", ") + std::string(key);
    return text;
}

// Every check names where in the file it failed ("groups.system-a.values.rated-current").
class Reader {
public:
    // Keeps a reference to the document, which must outlive the reader because numberText looks up
    // its kept number texts.
    explicit Reader(const JsonDocument& document) : m_document(document) {}

    const std::string& error() const { return m_error; }

    // Always returns false, so a check can end with `return fail(...)` or `|| fail(...)`. Only the
    // first message is kept, so an outer check that fails after an inner one does not hide the
    // inner, more precise message.
    bool fail(std::string message) {
        if (m_error.empty()) m_error = std::move(message);
        return false;
    }

    bool object(const Json& json, const std::string& where) {
        return json.is_object() || fail(where + ": " + quoted(json) + " is not a JSON object");
    }

    // An object whose keys are all among `keys` (a misspelt key would otherwise be ignored).
    bool knownKeys(const Json& json, const std::string& where, std::initializer_list<std::string_view> keys) {
        if (!object(json, where)) return false;
        for (const auto& item : json.items())
            if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
                return fail(where + ": unknown key '" + item.key() + "' (the keys are " + keyList(keys) + ")");
        return true;
    }

    // An optional key that is absent gives nullptr without setting an error; a required one sets
    // "'key' is missing".
    const Json* member(const Json& object, const char* key, const std::string& where, bool required = true) {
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
        // Only JSON unsigned integers are taken as numbers: a negative integer or any float, even
        // 3.0, is refused. A text must scan as a whole number with no sign, its base selected by
        // its prefix, so "0x180" gives 384. The range check against `max` comes before the cast,
        // so the cast to Value never drops bits when `max` fits Value.
        std::uint64_t number = 0;
        if (json.is_number_unsigned()) {
            number = json.get<std::uint64_t>();
        } else if (json.is_string()) {
            const std::string text = json.get<std::string>();
            const platform::NumberScan scan = platform::scanNumber(text, platform::NumberBase::PrefixSelects);
            const std::optional<std::uint64_t> magnitude =
                scan.whole(text) && !scan.signed_ ? platform::magnitudeUpTo(scan, UINT64_MAX) : std::nullopt;
            if (!magnitude) return fail(where + ": " + quoted(json) + " is not a number");
            number = *magnitude;
        } else {
            return fail(where + ": " + quoted(json) + " is not a non-negative integer");
        }
        if (number > max) return fail(where + ": " + quoted(json) + " is more than " + std::to_string(max));
        value = static_cast<Value>(number);
        return true;
    }

    // Fills the optional only when the value passes; on failure it is left as it was.
    template <typename Value>
    bool unsignedValue(const Json& json, std::uint32_t max, const std::string& where, std::optional<Value>& value) {
        Value number{};
        if (!unsignedValue(json, max, where, number)) return false;
        value = number;
        return true;
    }

    // `count` four-digit hexadecimal words separated by blanks.
    bool registerWords(const Json& json, unsigned count, const std::string& where, std::uint16_t* words) {
        // Blanks may lead, trail and repeat, but each word must be at most four hex digits
        // followed by a blank or the end. For count 2, "12  ABCD " passes; "0012ABCD" fails (too
        // large for a word), "00012" fails (five digits), "0x12" fails (stops at 'x'), and a third
        // word or a missing second word fails too.
        const std::string expected = strprintf("%u hexadecimal words expected", count);
        if (!json.is_string()) return fail(where + ": " + expected);
        const std::string text = json.get<std::string>();
        const char* at = text.data();
        const char* end = text.data() + text.size();
        for (unsigned i = 0; i < count; ++i) {
            while (at < end && *at == ' ') ++at;
            const auto [stop, ec] = std::from_chars(at, end, words[i], 16);
            if (ec != std::errc() || stop - at > 4 || (stop < end && *stop != ' ')) return fail(where + ": " + expected);
            at = stop;
        }
        while (at < end && *at == ' ') ++at;
        return at == end || fail(where + ": " + expected);
    }

    // The number as written in the file: the text the document kept, or an integer's own digits.
    std::string numberText(const Json& value, const std::string& pointer) const {
        // A number without kept text, such as an integer, falls back to its own dump.
        if (const std::string* text = m_document.numberText(pointer)) return *text;
        return value.dump();
    }

    // The whole text must convert to a float. An out-of-range text whose magnitude is below 1 (for
    // example 1e-50) would underflow to 0 and is refused with that reason; every other failure is
    // reported against the field's limits.
    bool floatField(const FieldSpec& field, const std::string& text, const std::string& where, std::uint16_t* image) {
        float value = 0;
        const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && stop == text.data() + text.size()) {
            driver::wordsFromFloat(value, image + field.word);
            return true;
        }
        if (ec == std::errc::result_out_of_range && std::fabs(std::strtod(text.c_str(), nullptr)) < 1.0)
            return fail(where + ": " + text + " is too small for a float (it would be 0)");
        const driver::FieldLimits limits = driver::fieldLimits(field);
        return fail(where + ": " + text + " is outside " + limits.min + " ... " + limits.max);
    }

    // A value is taken only when its field holds it exactly: a whole number of counts, within
    // the register's range; a field whose word 0x8000 means "none" takes any negative value as it.
    bool integerField(const FieldSpec& field, const std::string& text, const std::string& where, std::uint16_t* image) {
        using Fit = ScaledDecimal::Fit;
        // The text is scaled by the field's decimals: "1.5" at two decimals is 150 counts, while
        // "1.505" is refused for having more than 2 decimals. An exact negative value in a
        // sentinel field, -1 or -7 alike, is stored as the sentinel word. Any other exact value
        // must fit the field through fieldFromInteger; what does not fit is reported with the
        // field's limits and unit.
        const ScaledDecimal value = scaledDecimal(text, field.decimals);
        if (value.fit == Fit::NotWhole)
            return fail(where + ": " + text +
                        (field.decimals == 0 ? " is not a whole number"
                                             : strprintf(" has more than %u decimals", unsigned{field.decimals})));
        if (value.fit == Fit::NotANumber) return fail(where + ": " + text + " is not a number");
        if (value.fit == Fit::Exact && value.negative && field.negativeIsSentinel) {
            image[field.word] = driver::kSentinelWord;
            return true;
        }
        if (value.fit == Fit::Exact && driver::fieldFromInteger(field, value.counts, image)) return true;
        const driver::FieldLimits limits = driver::fieldLimits(field);
        return fail(where + ": " + text + " is outside " + limits.min + " ... " + limits.max +
                    (field.unit.empty() ? "" : " " + std::string(field.unit)));
    }

    // A null value leaves the word that registerWords already put into the image; a text or
    // boolean is refused even if it looks like a number.
    bool field(const FieldSpec& field, const Json& value, const std::string& where, const std::string& pointer,
               std::uint16_t* image) {
        if (value.is_null()) return true;  // taken from the registers
        if (!value.is_number()) return fail(where + ": " + quoted(value) + " is not a number");
        const std::string text = numberText(value, pointer);
        return field.kind == driver::WordKind::F32 ? floatField(field, text, where, image)
                                                   : integerField(field, text, where, image);
    }

    // Units are only checked against the field's own, never stored. A unit key must name a field
    // that has a unit, and its text must match exactly.
    bool units(const RegisterGroup& group, const Json& json, const std::string& where) {
        if (!object(json, where)) return false;
        for (const auto& item : json.items()) {
            const FieldSpec* spec = group.findField(item.key());
            if (!spec || spec->unit.empty())
                return fail(where + ": no field '" + item.key() + "' with a unit in group " + std::string(group.name));
            if (item.value() != std::string(spec->unit))
                return fail(where + "." + item.key() + ": " + quoted(item.value()) + " is not the field's unit \"" +
                            std::string(spec->unit) + "\"");
        }
        return true;
    }

    // The registers first (they hold every word, named or not), then each named value over them:
    // a value edited in the file is what counts.
    bool group(const RegisterGroup& group, const Json& json, const std::string& where, const std::string& pointer,
               GroupImage& image) {
        // "start" is optional but must equal the group's start when given; "units" is checked
        // before the registers. "registers" and "values" are both required, and the registers are
        // decoded into the image before any value is applied over them.
        if (!knownKeys(json, where, {"start", "values", "units", "registers"})) return false;
        if (const Json* start = member(json, "start", where, false)) {
            std::uint16_t address = 0;
            if (!unsignedValue(*start, 0xFFFF, where + ".start", address)) return false;
            if (address != group.start)
                return fail(where + ".start: " + quoted(*start) + " is not the group's start " + startText(group));
        }
        if (const Json* units = member(json, "units", where, false); units && !this->units(group, *units, where + ".units"))
            return false;
        const Json* registers = member(json, "registers", where);
        const Json* values = member(json, "values", where);
        if (!registers || !values) return false;
        std::array<std::uint16_t, driver::kMaxGroupWords> words{};
        if (!registerWords(*registers, group.count, where + ".registers", words.data())) return false;
        driver::imageFromRegisters(group, words.data(), image.data());
        if (!object(*values, where + ".values")) return false;
        // Each field's JSON pointer is built under the group's "values" so numberText finds the
        // text written for that field.
        const std::string valuesPointer = jsonPointer(pointer, "values");
        for (const auto& item : values->items()) {
            const std::string& name = item.key();
            const FieldSpec* spec = group.findField(name);
            if (!spec) return fail(where + ".values: no field '" + name + "' in group " + std::string(group.name));
            if (!field(*spec, item.value(), where + ".values." + name, jsonPointer(valuesPointer, name), image.data()))
                return false;
        }
        return true;
    }

    // All five keys are required. cob-id may be any 32-bit value, transmission-type 8 bits, and
    // the two times 16 bits each. Mapping entries fill pdo.mapping from index 0 in list order, at
    // most kMappingEntries of them, and the list's length becomes mappingCount.
    bool pdo(const Json& json, const std::string& where, PdoRecord& pdo) {
        if (!knownKeys(json, where, {"cob-id", "transmission-type", "inhibit-time", "event-time", "mapping"}))
            return false;
        const Json* cobId = member(json, "cob-id", where);
        const Json* type = member(json, "transmission-type", where);
        const Json* inhibit = member(json, "inhibit-time", where);
        const Json* event = member(json, "event-time", where);
        const Json* mapping = member(json, "mapping", where);
        if (!cobId || !type || !inhibit || !event || !mapping) return false;
        if (!unsignedValue(*cobId, 0xFFFFFFFF, where + ".cob-id", pdo.cobId) ||
            !unsignedValue(*type, 0xFF, where + ".transmission-type", pdo.transmissionType) ||
            !unsignedValue(*inhibit, 0xFFFF, where + ".inhibit-time", pdo.inhibitTime) ||
            !unsignedValue(*event, 0xFFFF, where + ".event-time", pdo.eventTime))
            return false;
        if (!mapping->is_array() || mapping->size() > canopen::kMappingEntries)
            return fail(where + ".mapping: a list of at most 8 entries expected");
        for (std::size_t i = 0; i < mapping->size(); ++i)
            if (!unsignedValue((*mapping)[i], 0xFFFFFFFF, strprintf("%s.mapping[%zu]", where.c_str(), i), pdo.mapping[i]))
                return false;
        pdo.mappingCount = static_cast<std::uint8_t>(mapping->size());
        return true;
    }

    // All three keys are required, each a 32-bit value, and they are checked in order so the first
    // bad one names the error.
    bool sync(const Json& json, SyncRecord& sync) {
        if (!knownKeys(json, "sync", {"cob-id", "cycle-period-us", "window-length-us"})) return false;
        const Json* cobId = member(json, "cob-id", "sync");
        const Json* period = member(json, "cycle-period-us", "sync");
        const Json* window = member(json, "window-length-us", "sync");
        return cobId && period && window && unsignedValue(*cobId, 0xFFFFFFFF, "sync.cob-id", sync.cobId) &&
               unsignedValue(*period, 0xFFFFFFFF, "sync.cycle-period-us", sync.cyclePeriod) &&
               unsignedValue(*window, 0xFFFFFFFF, "sync.window-length-us", sync.windowLength);
    }

    // identifier, firmware and model are required texts. "values" is optional; its keys must be
    // device-information fields, and the object is then kept as written, values unchecked.
    bool device(const Json& json, DeviceIdentity& device) {
        if (!knownKeys(json, "device", {"identifier", "firmware", "model", "values"})) return false;
        for (auto [key, text] : {std::pair{"identifier", &device.identifier}, std::pair{"firmware", &device.firmware},
                                 std::pair{"model", &device.model}}) {
            const Json* value = member(json, key, "device");
            if (!value) return false;
            if (!value->is_string()) return fail(std::string("device.") + key + ": a text expected");
            *text = value->get<std::string>();
        }
        if (const Json* values = member(json, "values", "device", false)) {
            if (!object(*values, "device.values")) return false;
            for (const auto& item : values->items())
                if (!driver::kDeviceInfo.findField(item.key()))
                    return fail("device.values: no device-information field '" + item.key() + "'");
            device.values = *values;
        }
        return true;
    }

    // A first pass refuses any unknown group name before any group is parsed. The second pass
    // follows configurationGroups(), so configuration.groups is in that order whatever the file's
    // order, and a group absent from the file is simply not in the configuration.
    bool groups(const Json& groups, Configuration& configuration) {
        if (!object(groups, "groups")) return false;
        const auto known = driver::configuration::configurationGroups();
        for (const auto& item : groups.items()) {
            const std::string& name = item.key();
            if (std::none_of(known.begin(), known.end(), [&](const RegisterGroup* g) { return g->name == name; }))
                return fail("groups: '" + name + "' is not a configuration group");
        }
        // In the order a load writes them, whatever the file's order.
        for (const RegisterGroup* group : known) {
            const std::string name(group->name);
            const auto json = groups.find(name);
            if (json == groups.end()) continue;
            ConfigurationGroup entry{group};
            if (!this->group(*group, *json, "groups." + name, jsonPointer(jsonPointer("", "groups"), name), entry.image))
                return false;
            configuration.groups.push_back(entry);
        }
        return true;
    }

    // Each key is matched against rowName for every row; the record is stored at its row's index,
    // so file order does not matter, and rows absent from the file stay empty.
    bool pdos(const Json& pdos, Configuration& configuration) {
        if (!object(pdos, "pdos")) return false;
        for (const auto& item : pdos.items()) {
            const std::string& name = item.key();
            int row = 0;
            while (row < canopen::kPdoRows && canopen::rowName(row) != name) ++row;
            if (row == canopen::kPdoRows) return fail("pdos: '" + name + "' is not RPDO1..RPDO4 or TPDO1..TPDO4");
            PdoRecord pdo;
            if (!this->pdo(item.value(), "pdos." + name, pdo)) return false;
            configuration.pdos[static_cast<std::size_t>(row)] = std::move(pdo);
        }
        return true;
    }

private:
    const JsonDocument& m_document;
    std::string m_error;
};

}  // namespace

// The three texts are picked from formatDeviceInfo's results by their field's index, and "values"
// holds every device-information field as groupValuesJson shows it.
DeviceIdentity deviceIdentity(const GroupImage& deviceInfo) {
    const driver::DeviceInfoTexts texts = driver::formatDeviceInfo(deviceInfo.data());
    auto text = [&texts](driver::DeviceInfoField field) { return texts[static_cast<std::size_t>(field)]; };
    return DeviceIdentity{text(driver::DeviceInfoField::DeviceId), text(driver::DeviceInfoField::Version),
                          text(driver::DeviceInfoField::Model), groupValuesJson(driver::kDeviceInfo, deviceInfo.data())};
}

// Groups are written in the configuration's order and PDO rows in row order, only rows that hold a
// record. "sync" is added only when present, and ordered_json keeps the key order as built here.
std::string configurationText(const ConfigurationFile& file) {
    const Configuration& configuration = file.configuration;
    Json groups = Json::object();
    for (const ConfigurationGroup& entry : configuration.groups) groups[std::string(entry.group->name)] = groupJson(entry);
    Json pdos = Json::object();
    for (int row = 0; row < canopen::kPdoRows; ++row)
        if (const auto& pdo = configuration.pdos[static_cast<std::size_t>(row)]) pdos[canopen::rowName(row)] = pdoJson(*pdo);
    Json json{{"format", kFormatName},
              {"version", kFormatVersion},
              {"device", Json{{"identifier", file.device.identifier},
                              {"firmware", file.device.firmware},
                              {"model", file.device.model},
                              {"values", file.device.values}}},
              {"groups", groups},
              {"pdos", pdos}};
    if (configuration.sync) json["sync"] = syncJson(*configuration.sync);
    // Model names come from the driver and may hold any byte: replaced, never an exception.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Checks run in a fixed order: a depth-limited parse, an object, the format, the version, then the
// allowed top-level keys, so a file of another format is reported as such rather than for its
// keys. "device" and "groups" are required; "pdos" and "sync" are optional.
Parsed<ConfigurationFile> parseConfiguration(const std::string& text) {
    using Result = Parsed<ConfigurationFile>;
    const Parsed<JsonDocument> document = parseJsonDocument(text, kMaxConfigurationDepth);
    if (!document) return Result::fail(document.error);
    const Json& json = document->root;
    Reader reader(*document);
    if (!reader.object(json, "the file")) return Result::fail(reader.error());
    const Json* format = reader.member(json, "format", "the file");
    if (!format) return Result::fail(reader.error());
    // The comparison is of JSON values, so a format given as a number or an object also fails
    // here.
    if (*format != kFormatName) return Result::fail("not a QOVA-TK3 configuration (format " + quoted(*format) + ")");
    const Json* version = reader.member(json, "version", "the file");
    if (!version) return Result::fail(reader.error());
    if (*version != kFormatVersion)
        return Result::fail("configuration version " + quoted(*version) + " is not known (1 is)");
    if (!reader.knownKeys(json, "the file", {"format", "version", "device", "groups", "pdos", "sync"}))
        return Result::fail(reader.error());

    ConfigurationFile file;
    Configuration& configuration = file.configuration;
    const Json* device = reader.member(json, "device", "the file");
    const Json* groups = reader.member(json, "groups", "the file");
    if (!device || !groups || !reader.device(*device, file.device) || !reader.groups(*groups, configuration))
        return Result::fail(reader.error());
    if (const Json* pdos = reader.member(json, "pdos", "the file", false); pdos && !reader.pdos(*pdos, configuration))
        return Result::fail(reader.error());
    // The SYNC record is read into a local and set only when all three values pass, so the
    // configuration never holds a partial record.
    if (const Json* sync = reader.member(json, "sync", "the file", false)) {
        SyncRecord values;
        if (!reader.sync(*sync, values)) return Result::fail(reader.error());
        configuration.sync = values;
    }
    return Result::ok(std::move(file));
}

}  // namespace driver::configuration
