#include "cli/value_parse.h"

#include "driver/field_codec.h"
#include "platform/number_scan.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace cli {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Anything beyond 2^62 is out of every range this tool takes; keeping below it avoids overflow.
constexpr std::uint64_t kLargestMagnitude = std::uint64_t{1} << 62;

// An integer text read whole: its value, or why it has none.
struct IntegerText {
    enum class Problem { None, NotAnInteger, TooLarge };
    Problem problem = Problem::None;
    std::int64_t value = 0;
    bool rawBits = false;  // unsigned hexadecimal: a register's bit pattern
};

// The whole text as one number: decimal, or hexadecimal after "0x", with an optional sign.
IntegerText readInteger(std::string_view text) {
    const platform::NumberScan scan = platform::scanNumber(text, platform::NumberBase::PrefixSelects);
    if (!scan.whole(text)) return {IntegerText::Problem::NotAnInteger};
    const std::optional<std::uint64_t> magnitude = platform::magnitudeUpTo(scan, UINT64_MAX);
    if (!magnitude) return {IntegerText::Problem::NotAnInteger};
    if (*magnitude > kLargestMagnitude) return {IntegerText::Problem::TooLarge};
    IntegerText number;
    number.value = scan.negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    number.rawBits = scan.prefixed && !scan.signed_;
    return number;
}

std::string notAnInteger(std::string_view text, std::string_view what) {
    return std::string(what) + ": " + quoted(text) + " is not an integer";
}

std::string outOfRange(std::string_view text, std::string_view what, std::string_view min, std::string_view max) {
    return std::string(what) + ": " + quoted(text) + " is out of range " + std::string(min) + ".." + std::string(max);
}

// The field's register in counts, as the tool takes and shows every integer field.
driver::FieldSpec countsOf(const driver::FieldSpec& field) {
    driver::FieldSpec counts = field;
    counts.decimals = 0;
    return counts;
}

std::string outOfRange(std::string_view text, const driver::FieldSpec& field) {
    const driver::FieldLimits limits = driver::fieldLimits(field);
    return outOfRange(text, field.name, limits.min, limits.max);
}

// The 16 or 32 bits the codec stored for the field.
std::uint32_t storedBits(const driver::FieldSpec& field, const std::uint16_t* words) {
    return driver::isPair(field.kind) ? driver::u32FromWords(words + field.word) : words[field.word];
}

}  // namespace

Parsed<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max, std::string_view what) {
    using Result = Parsed<std::int64_t>;
    const IntegerText number = readInteger(text);
    if (number.problem == IntegerText::Problem::NotAnInteger) return Result::fail(notAnInteger(text, what));
    if (number.problem == IntegerText::Problem::TooLarge || number.value < min || number.value > max)
        return Result::fail(outOfRange(text, what, std::to_string(min), std::to_string(max)));
    return Result::ok(number.value);
}

Parsed<float> parseFloat(std::string_view text, std::string_view what) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading '+', which a user may well type.
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
    if (body.empty() || ptr != end || ec == std::errc::invalid_argument)
        return Parsed<float>::fail(std::string(what) + ": " + quoted(text) + " is not a number");
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return Parsed<float>::fail(std::string(what) + ": " + quoted(text) +
                                   " is not a finite single-precision number");
    return Parsed<float>::ok(value);
}

Parsed<std::uint32_t> parseFieldValue(std::string_view text, const driver::FieldSpec& field) {
    using driver::WordKind;
    using Result = Parsed<std::uint32_t>;
    if (field.kind == WordKind::Text) return Result::fail(std::string(field.name) + ": a text field cannot be written");
    std::array<std::uint16_t, driver::kMaxGroupWords> words{};
    if (field.kind == WordKind::F32) {
        const Parsed<float> number = parseFloat(text, field.name);
        if (!number) return Result::fail(number.error);
        driver::fieldFromFloat(field, *number, words.data());  // every finite float fits
        return Result::ok(storedBits(field, words.data()));
    }

    const IntegerText number = readInteger(text);
    if (number.problem == IntegerText::Problem::NotAnInteger) return Result::fail(notAnInteger(text, field.name));
    // Raw bits fill the register whatever its sign.
    const driver::FieldSpec target =
        number.rawBits ? driver::FieldSpec{field.word, driver::isPair(field.kind) ? WordKind::U32 : WordKind::U16, field.name}
                       : countsOf(field);
    if (number.problem == IntegerText::Problem::TooLarge) return Result::fail(outOfRange(text, target));
    // A count goes through the codec's reading of a typed count, so that the field's range and
    // its special values (a negative brake current sends 0x8000) are the ones the windows apply.
    const bool stored = number.rawBits ? driver::fieldFromInteger(target, number.value, words.data())
                                       : driver::fieldFromText(target, std::to_string(number.value), words.data());
    if (!stored) return Result::fail(outOfRange(text, target));
    return Result::ok(storedBits(field, words.data()));
}

}  // namespace cli
