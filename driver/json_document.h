#pragma once
// A JSON text read for a check that must not be fooled by it: nested no deeper than a limit
// (a deeper text is refused while it is read, before anything walks it recursively), without a
// key twice in one object, and with the text of every number that is not an integer kept as it
// was written, so that a caller can decide on its exact decimal value (1e-7 is not 0.0000001
// rounded to a double, and 100000000000000000000 is not 1e20 rounded).
#include "driver/parsed.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace driver::configuration {

struct JsonDocument {
    nlohmann::ordered_json root;
    // By JSON pointer ("/groups/signal/values/max-speed"): the text of each number that is
    // neither a signed nor an unsigned 64-bit integer, as written.
    std::map<std::string, std::string> numberTexts;

    // The text of the number at `pointer`, or null for an integer (whose value is exact).
    const std::string* numberText(const std::string& pointer) const;
};

// The JSON pointer of `key` inside the value at `pointer` ("~" and "/" escaped).
std::string jsonPointer(const std::string& pointer, std::string_view key);

// The document, or "not a JSON text (...)" / "nested deeper than N levels" / "key 'K' twice".
Parsed<JsonDocument> parseJsonDocument(std::string_view text, std::size_t maxDepth);

}  // namespace driver::configuration
