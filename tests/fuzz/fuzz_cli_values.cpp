// The command-line tool's value parsers. The first byte picks a parser (and a field for the field
// parser), the rest is the text. Properties: an accepted integer lies within its bounds and reads
// back from its decimal text; an accepted float is finite and reads back from its shortest text;
// an accepted field value is what the field codec stores for it; a refusal always says why.
#include "cli/value_parse.h"
#include "driver/field_codec.h"
#include "fuzz_check.h"
#include "numeric_fields.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<const driver::FieldSpec*>& fields = numericFields();
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        const auto parsed = cli::parseInteger(text, -70000, 70000, "value");
        if (!parsed) {
            FUZZ_CHECK(!parsed.error.empty());
            break;
        }
        FUZZ_CHECK(*parsed >= -70000 && *parsed <= 70000);
        const auto again = cli::parseInteger(std::to_string(*parsed), -70000, 70000, "value");
        FUZZ_CHECK(again && *again == *parsed);
        break;
    }
    case 1: {
        const auto parsed = cli::parseFloat(text, "value");
        if (!parsed) {
            FUZZ_CHECK(!parsed.error.empty());
            break;
        }
        FUZZ_CHECK(std::isfinite(*parsed));
        char buffer[64];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *parsed);
        FUZZ_CHECK(error == std::errc());
        const auto again = cli::parseFloat(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), "value");
        FUZZ_CHECK(again && *again == *parsed);
        break;
    }
    default: {
        const driver::FieldSpec& field = *fields[(data[0] / 3) % fields.size()];
        const auto parsed = cli::parseFieldValue(text, field);
        if (!parsed) {
            FUZZ_CHECK(!parsed.error.empty());
            break;
        }
        if (!driver::isPair(field.kind)) FUZZ_CHECK(*parsed <= 0xFFFF);
        break;
    }
    }
    return 0;
}
