// The field codec's reading of typed text. The first byte picks a field of the register table,
// the rest is the text. Properties: a refused text leaves the words as they were; a stored value
// shows as a text that is stored as the same words again; exact scaling never strays more than
// one count from the binary-floating-point product of the same text.
#include "driver/field_codec.h"
#include "driver/register_map.h"
#include "fuzz_check.h"
#include "numeric_fields.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace {


// Formats that keep every count of the word: not fewer decimals than the field holds, not hex.
bool showsTheWholeValue(const driver::FieldSpec& field) {
    if (field.format.find('X') != std::string_view::npos) return false;
    const auto point = field.format.find(".");
    if (point != std::string_view::npos && point + 1 < field.format.size())
        return static_cast<unsigned>(field.format[point + 1] - '0') >= field.decimals;
    return field.kind != driver::WordKind::F32 || field.format.empty();  // "%g" of a float is not exact
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<const driver::FieldSpec*>& fields = numericFields();
    if (size == 0) return 0;
    const driver::FieldSpec& field = *fields[data[0] % fields.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    using Words = std::array<std::uint16_t, driver::kMaxGroupWords>;
    Words words;
    words.fill(0xA5A5);
    const Words before = words;
    if (!driver::fieldFromText(field, text, words.data())) {
        FUZZ_CHECK(words == before);
    } else if (showsTheWholeValue(field) && field.kind != driver::WordKind::F32) {
        const std::string shown = driver::fieldText(field, words.data());
        Words again = before;
        FUZZ_CHECK(driver::fieldFromText(field, shown, again.data()));
        FUZZ_CHECK(again == words);
    }

    for (unsigned decimals = 0; decimals <= 4; ++decimals) {
        const std::optional<std::int64_t> exact = driver::scaledIntegerFromText(text, decimals);
        const double product = driver::numberFromText(text) * std::pow(10.0, decimals);
        if (exact && std::fabs(product) < 1e15) FUZZ_CHECK(std::fabs(static_cast<double>(*exact) - std::trunc(product)) <= 1.0);
        if (!exact) FUZZ_CHECK(!(std::fabs(product) < 9e18));
    }
    return 0;
}
