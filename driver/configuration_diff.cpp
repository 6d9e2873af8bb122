/*
 * Lists how a configuration read back from a driver differs from the intended one, each Difference
 * naming a field, a stray word, a PDO entry or a SYNC entry with both values as text. It walks the
 * expected configuration: each group the actual side also holds is compared field by field, then
 * word by word where a transferred word has no field. PDO and SYNC objects are compared only where
 * both sides hold them. Link fields are left out unless withLink is set.
 */
#include "driver/configuration_diff.h"

#include "platform/str_format.h"

#include <algorithm>
#include <utility>

using platform::strprintf;

namespace driver::configuration {
namespace {

bool fieldCompared(const RegisterGroup& group, const FieldSpec& field, bool withLink) {
    // Without the link, the driver keeps its own link fields, so they are expected to differ from
    // the file.
    return withLink || !isLinkField(group, field);
}

// The words a group's read and write carry (system block A leaves five out).
bool wordTransferred(const RegisterGroup& group, unsigned word) {
    // A group with no transfer ranges carries every word below its count.
    if (group.transfers.empty()) return word < group.count;
    for (const WordRange& range : group.transfers)
        if (word >= range.first && word < range.first + range.count) return true;
    return false;
}

bool wordNamed(const RegisterGroup& group, unsigned word) {
    for (const FieldSpec& field : group.fields)
        if (word == field.word || (isPair(field.kind) && word == field.word + 1u)) return true;
    return false;
}

void groupDifferences(const RegisterGroup& group, const GroupImage& expected, const GroupImage& actual, bool withLink,
                      const FieldText& fieldText, std::vector<Difference>& found) {
    const std::string prefix = std::string(group.name) + ".";
    for (const FieldSpec& field : group.fields) {
        if (!fieldCompared(group, field, withLink)) continue;
        const unsigned words = isPair(field.kind) ? 2 : 1;
        // Both words of a pair are compared together; fieldText then renders the field from each
        // whole image.
        if (std::equal(expected.begin() + field.word, expected.begin() + field.word + words, actual.begin() + field.word))
            continue;
        found.push_back({prefix + std::string(field.name), fieldText(field, expected.data()), fieldText(field, actual.data())});
    }
    // Words carried but named by no field are reported by number, such as "name.w7", with both
    // values as four hex digits.
    for (unsigned word = 0; word < group.count; ++word)
        if (wordTransferred(group, word) && !wordNamed(group, word) && expected[word] != actual[word])
            found.push_back({strprintf("%sw%u", prefix.c_str(), word), strprintf("0x%04X", unsigned{expected[word]}),
                             strprintf("0x%04X", unsigned{actual[word]})});
}

// The entries a record holds, in order.
std::string mappingText(const std::array<std::optional<std::uint32_t>, canopen::kMappingEntries>& mapping) {
    std::string text = "[";
    for (const std::optional<std::uint32_t>& entry : mapping)
        if (entry) text += strprintf(text.size() > 1 ? " 0x%08X" : "0x%08X", *entry);
    return text + "]";
}

// Compares the entries of one object, each shown with its printf format.
class EntryComparer {
public:
    EntryComparer(std::string prefix, std::vector<Difference>& found) : m_prefix(std::move(prefix)), m_found(found) {}
    void operator()(const char* entry, std::uint32_t expected, std::uint32_t actual, const char* format) const {
        if (expected != actual)
            m_found.push_back({m_prefix + entry, strprintf(format, expected), strprintf(format, actual)});
    }
    // An entry a record lacks (its object has fewer entries) counts as 0.
    template <typename Value>
    void operator()(const char* entry, const std::optional<Value>& expected, const std::optional<Value>& actual,
                    const char* format) const {
        (*this)(entry, std::uint32_t{expected.value_or(0)}, std::uint32_t{actual.value_or(0)}, format);
    }

private:
    std::string m_prefix;
    std::vector<Difference>& m_found;
};

void pdoDifferences(int row, const PdoRecord& expected, const PdoRecord& actual,
                    std::vector<Difference>& found) {
    const EntryComparer compare(canopen::rowName(row) + ".", found);
    compare("cob-id", expected.cobId, actual.cobId, "0x%08X");
    compare("transmission-type", expected.transmissionType, actual.transmissionType, "%u");
    compare("inhibit-time", expected.inhibitTime, actual.inhibitTime, "%u");
    compare("event-time", expected.eventTime, actual.eventTime, "%u");
    // The mapping is compared whole, as optionals, so unlike the entries above, a missing entry
    // against a 0 does count as a difference here.
    if (expected.mapping != actual.mapping)
        found.push_back({canopen::rowName(row) + ".mapping", mappingText(expected.mapping), mappingText(actual.mapping)});
}

void syncDifferences(const SyncRecord& expected, const SyncRecord& actual, std::vector<Difference>& found) {
    const EntryComparer compare(canopen::rowName(canopen::kSyncRow) + ".", found);
    compare("cob-id", expected.cobId, actual.cobId, "0x%08X");
    compare("cycle-period", expected.cyclePeriod, actual.cyclePeriod, "%u us");
    compare("window-length", expected.windowLength, actual.windowLength, "%u us");
}

}  // namespace

std::vector<Difference> differences(const Configuration& expected, const Configuration& actual, bool withLink,
                                    const FieldText& fieldText) {
    std::vector<Difference> found;
    // Groups that only the actual side holds are ignored, and an expected group the actual side
    // lacks is not reported.
    for (const ConfigurationGroup& entry : expected.groups)
        if (const ConfigurationGroup* read = actual.find(*entry.group))
            groupDifferences(*entry.group, entry.image, read->image, withLink, fieldText, found);
    for (int row = 0; row < canopen::kPdoRows; ++row) {
        const auto& want = expected.pdos[static_cast<std::size_t>(row)];
        const auto& have = actual.pdos[static_cast<std::size_t>(row)];
        // A PDO that either side does not hold is skipped without a report.
        if (want && have) pdoDifferences(row, *want, *have, found);
    }
    if (expected.sync && actual.sync) syncDifferences(*expected.sync, *actual.sync, found);
    return found;
}

}  // namespace driver::configuration
