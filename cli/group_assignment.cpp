/*
 * Parses the WORD=VALUE arguments of a group write into pairs of a field and its bits, then stores
 * them into a group image. Each key is looked up first as a field name of the group and then as a
 * wN word index. An index that falls on the second word of a two-word field gets its own message.
 * parseAssignments must run first, and applyAssignments then writes its result into an image
 * already read from the driver.
 */
#include "cli/group_assignment.h"

#include "platform/str_format.h"

#include <algorithm>

using platform::strprintf;

namespace cli {
namespace {

// Only a field whose first word is the index matches; a word inside a pair does not.
const driver::FieldSpec* fieldStartingAt(const driver::RegisterGroup& group, unsigned word) {
    for (const driver::FieldSpec& field : group.fields)
        if (field.word == word) return &field;
    return nullptr;
}

// Finds a two-word field whose second word is the index, so the error can point to the pair's
// first word.
const driver::FieldSpec* pairCovering(const driver::RegisterGroup& group, unsigned word) {
    for (const driver::FieldSpec& field : group.fields)
        if (driver::isPair(field.kind) && field.word + 1u == word) return &field;
    return nullptr;
}

// Only 'w' followed by at least one digit counts: "w" alone or "w4a" falls through to the
// field-name error.
bool looksLikeWordIndex(std::string_view key) {
    return key.size() >= 2 && key[0] == 'w' &&
           std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string groupName(const driver::RegisterGroup& group) { return std::string(group.name); }

// The digits after 'w' must lie in 0..count-1 of the group; the key itself names the argument in
// the range message.
Parsed<const driver::FieldSpec*> fieldByWordIndex(const driver::RegisterGroup& group, std::string_view key) {
    using Result = Parsed<const driver::FieldSpec*>;
    const Parsed<std::int64_t> index = parseInteger(key.substr(1), 0, group.count - 1, std::string(key));
    if (!index) return Result::fail(index.error + " (word index of " + groupName(group) + ")");
    const auto word = static_cast<unsigned>(*index);
    if (const driver::FieldSpec* field = fieldStartingAt(group, word)) return Result::ok(field);
    // For a pair at w4..w5, the key "w5" is refused with a message that suggests w4 or the pair's
    // name.
    if (const driver::FieldSpec* pair = pairCovering(group, word))
        return Result::fail(strprintf("%s is the low half of %s (w%u..w%u); write the whole value as w%u or %s",
                                      std::string(key).c_str(), std::string(pair->name).c_str(), pair->word,
                                      pair->word + 1u, pair->word, std::string(pair->name).c_str()));
    return Result::fail(std::string(key) + " is not transferred by group " + groupName(group));
}

Parsed<const driver::FieldSpec*> findTarget(const driver::RegisterGroup& group, std::string_view key) {
    using Result = Parsed<const driver::FieldSpec*>;
    // Names are tried before word indices, so a field whose name looks like wN is found by its
    // name.
    if (const driver::FieldSpec* field = group.findField(key)) return Result::ok(field);
    if (looksLikeWordIndex(key)) return fieldByWordIndex(group, key);
    std::string names;
    for (const driver::FieldSpec& field : group.fields) names += " " + std::string(field.name);
    // The message lists every field name of the group, so the user can pick one.
    return Result::fail("group " + groupName(group) + " has no field '" + std::string(key) + "'; its fields:" + names);
}

}  // namespace

// Stops at the first bad argument. The key ends at the first '=', so the value may itself hold
// '='; a leading '=' such as "=5" is refused.
Parsed<std::vector<Assignment>> parseAssignments(const driver::RegisterGroup& group,
                                                 const std::vector<std::string>& arguments) {
    using Result = Parsed<std::vector<Assignment>>;
    std::vector<Assignment> assignments;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0)
            return Result::fail("'" + argument + "' is not WORD=VALUE (a field name or wN, then =, then the value)");
        const std::string_view key = std::string_view(argument).substr(0, equals);
        const Parsed<const driver::FieldSpec*> target = findTarget(group, key);
        if (!target) return Result::fail(target.error);
        const driver::FieldSpec* field = *target;
        // Repeats are found by field pointer, so "kp=1" together with the wN of kp's first word is
        // refused as well.
        const bool repeated = std::any_of(assignments.begin(), assignments.end(),
                                          [field](const Assignment& a) { return a.field == field; });
        if (repeated) return Result::fail("field " + std::string(field->name) + " is given more than once");
        const Parsed<std::uint32_t> bits = parseFieldValue(std::string_view(argument).substr(equals + 1), *field);
        if (!bits) return Result::fail(bits.error);
        assignments.push_back({field, *bits});
    }
    return Result::ok(std::move(assignments));
}

// words must hold the group's full image. A pair is split over two words from its first word by
// wordsFromU32; any other field keeps only the low 16 bits.
void applyAssignments(const std::vector<Assignment>& assignments, std::uint16_t* words) {
    for (const Assignment& assignment : assignments) {
        if (driver::isPair(assignment.field->kind))
            driver::wordsFromU32(assignment.bits, words + assignment.field->word);
        else
            words[assignment.field->word] = static_cast<std::uint16_t>(assignment.bits);
    }
}

}  // namespace cli
