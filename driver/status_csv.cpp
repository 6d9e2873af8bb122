/*
 * Renders status samples as CSV text: a header of "time" followed by every status field's name,
 * and lines that begin with a UTC timestamp to the millisecond. Each line then gives every field's
 * raw value, leaving a cell empty where the field's words were not all read.
 */
#include "driver/status_csv.h"

#include "driver/field_codec.h"
#include "driver/register_map.h"
#include "platform/str_format.h"

#include <charconv>
#include <ctime>

namespace driver {
namespace {

// The raw value: the integer with its sign, -1 for a field's "none" word, the shortest text of a
// float that reads back the same.
std::string rawValueText(const FieldSpec& field, const std::uint16_t* words) {
    // Text fields always give an empty cell.
    if (field.kind == WordKind::Text) return {};
    if (field.kind == WordKind::F32) {
        char text[32];
        // Without a precision, to_chars writes the shortest text that reads back to the same
        // float; a conversion error leaves the cell empty.
        const auto [end, error] = std::to_chars(text, text + sizeof text, floatFromWords(words + field.word));
        return error == std::errc() ? std::string(text, end) : std::string();
    }
    if (field.negativeIsSentinel && words[field.word] == kSentinelWord) return "-1";
    return platform::strprintf("%lld", static_cast<long long>(fieldInteger(field, words)));
}

}  // namespace

std::string statusCsvHeader() {
    std::string line = "time";
    for (const FieldSpec& field : kRealtimeStatus.fields) line += "," + std::string(field.name);
    return line;
}

std::string statusCsvTime(std::chrono::system_clock::time_point time) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Rounds down for times before the epoch: -1500 ms gives -2 s and 500 ms, where plain division
    // would give -1 s and -500.
    const auto seconds = static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    std::tm utc{};
    // Uses POSIX gmtime_r, which fills the caller's own tm.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return platform::strprintf("%s.%03dZ", text, static_cast<int>(milliseconds - std::int64_t{seconds} * 1000));
}

std::string statusCsvLine(std::chrono::system_clock::time_point time, const std::uint16_t* words,
                          StatusWordMask readWords) {
    std::string line = statusCsvTime(time);
    for (const FieldSpec& field : kRealtimeStatus.fields) {
        line += ',';
        const StatusWordMask needed = fieldWordMask(field);
        // A field that is only partly read gets an empty cell rather than a value built from stale
        // words.
        if ((readWords & needed) == needed) line += rawValueText(field, words);
    }
    return line;
}

std::string statusCsvLine(const StatusSample& sample) {
    return statusCsvLine(sample.time, sample.words.data(), sample.readWords);
}

}  // namespace driver
