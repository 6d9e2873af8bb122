/*
 * Builds an ordered JSON document from nlohmann's SAX events, keeping a stack of the containers
 * still open. Each stack entry holds the container's address in the document, its JSON pointer and
 * a dotted place name used in messages. The builder refuses nesting beyond the depth limit and a
 * key repeated in one object. For every number the parser reports as a float, it keeps the text as
 * written, keyed by that number's pointer. parseJsonDocument drives the builder and returns the
 * first message it recorded.
 */
#include "driver/json_document.h"

#include <string>
#include <utility>
#include <vector>

namespace driver::configuration {
namespace {

using Json = nlohmann::ordered_json;

// Builds the document as nlohmann's parser reports it, one event at a time, without recursion.
class DocumentBuilder {
public:
    // The builder writes into the caller's document through a reference, so the document must
    // outlive the parse.
    DocumentBuilder(JsonDocument& document, std::size_t maxDepth) : m_document(document), m_maxDepth(maxDepth) {}

    const std::string& error() const { return m_error; }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const std::string& text) {
        // The pointer is taken before add, because adding grows an array and would shift the
        // index. In an array that already holds 2 items, the number is recorded under ".../2".
        m_document.numberTexts[pointerOfNext()] = text;
        return add(value);
    }
    bool string(std::string& value) { return add(std::move(value)); }
    bool binary(Json::binary_t& value) { return add(std::move(value)); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& key) {
        Json& object = *m_open.back().value;
        // A key is checked against the members already added to the innermost object. The message
        // names that object's place, such as "groups.system-a: 'x' is given twice", or "the file"
        // at the top level.
        if (object.contains(key)) return fail(placeOf(m_open.size() - 1) + ": '" + key + "' is given twice");
        m_key = key;
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t byte, const std::string&, const Exception&) {
        // fail keeps only the first message, so an earlier refusal by depth or by a repeated key
        // is not replaced by this one.
        return fail("not a JSON text (the error is at byte " + std::to_string(byte) + ")");
    }

private:
    struct Open {
        Json* value;
        std::string pointer;
        std::string place;  // "groups.system-a", for messages
    };

    bool fail(std::string message) {
        if (m_error.empty()) m_error = std::move(message);
        return false;
    }

    std::string placeOf(std::size_t level) const {
        return m_open[level].place.empty() ? std::string("the file") : m_open[level].place;
    }

    // Where the value about to be added goes.
    std::string pointerOfNext() const {
        // The root value has the empty pointer, which names the whole document.
        if (m_open.empty()) return {};
        const Json& container = *m_open.back().value;
        // An array member is named by its index, which is the current size; an object member by
        // the key just reported. With pointer "/groups" and key "signal", this gives
        // "/groups/signal".
        return jsonPointer(m_open.back().pointer, container.is_array() ? std::to_string(container.size()) : m_key);
    }
    std::string placeOfNext() const {
        if (m_open.empty()) return {};
        const Json& container = *m_open.back().value;
        const std::string& parent = m_open.back().place;
        // Array places look like "values[2]", and object places are joined with dots, so a key
        // directly under the root has no leading dot.
        if (container.is_array()) return parent + "[" + std::to_string(container.size()) + "]";
        return parent.empty() ? m_key : parent + "." + m_key;
    }

    // Adds a value to the open container (or makes it the document) and returns where it is.
    Json* place(Json value) {
        if (m_open.empty()) {
            m_document.root = std::move(value);
            return &m_document.root;
        }
        Json& container = *m_open.back().value;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        // operator[] creates the slot. The key check in key() has already ensured the slot is new,
        // so no value is overwritten.
        Json& slot = container[m_key];
        slot = std::move(value);
        return &slot;
    }

    bool add(Json value) {
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        // The depth counts open containers, including the root. With maxDepth 2, an object in an
        // object is accepted, but a container inside that is refused.
        if (m_open.size() >= m_maxDepth)
            return fail("not a configuration: nested deeper than " + std::to_string(m_maxDepth) + " levels");
        // Pointer and place are computed before place() adds the container, for the same index
        // reason as in number_float.
        std::string pointer = pointerOfNext();
        std::string where = placeOfNext();
        // Members are only ever added to the innermost open container, so the pointers to the
        // outer ones stay valid while it is open.
        m_open.push_back({place(std::move(container)), std::move(pointer), std::move(where)});
        return true;
    }

    bool close() {
        // nlohmann sends an end event only for a container it started, so the stack is never empty
        // here.
        m_open.pop_back();
        return true;
    }

    JsonDocument& m_document;
    std::size_t m_maxDepth;
    std::vector<Open> m_open;
    std::string m_key;
    std::string m_error;
};

}  // namespace

const std::string* JsonDocument::numberText(const std::string& pointer) const {
    const auto found = numberTexts.find(pointer);
    return found == numberTexts.end() ? nullptr : &found->second;
}

std::string jsonPointer(const std::string& pointer, std::string_view key) {
    // Escaping goes character by character, so the "~1" written for "/" is never escaped again.
    // The key "a/b" under "/groups" gives "/groups/a~1b".
    std::string escaped = pointer + "/";
    for (const char c : key) {
        if (c == '~') escaped += "~0";
        else if (c == '/') escaped += "~1";
        else escaped += c;
    }
    return escaped;
}

Parsed<JsonDocument> parseJsonDocument(std::string_view text, std::size_t maxDepth) {
    JsonDocument document;
    DocumentBuilder builder(document, maxDepth);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    // A failure with no recorded message is reported with the generic text.
    if (!parsed) return Parsed<JsonDocument>::fail(builder.error().empty() ? "not a JSON text" : builder.error());
    return Parsed<JsonDocument>::ok(std::move(document));
}

}  // namespace driver::configuration
