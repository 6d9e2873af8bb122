/*
 * Keeps one word and one access mark for each of the 65536 holding-register addresses and turns
 * table fields into addresses. Every field accessor resolves its FieldSpec through requireField,
 * which looks the name up in the group and, for a constant passed in, checks that the group's
 * entry has the same word offset and kind; any mismatch prints the group and field and aborts the
 * process. Numeric writes go through setFieldValue, which chooses a word, a high-first pair or a
 * float's bit pattern from the field's kind, and text is packed two bytes per word.
 */
#include "sim/register_image.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {
// One slot per 16-bit address, so word() and setWord() can index with any uint16_t and never leave
// the vectors.
constexpr std::size_t kAddressSpace = 0x10000;

// A field misused by the simulator's own tables (misspelt, or a number for a text): a programming
// error.
[[noreturn]] void tableError(const driver::RegisterGroup& group, std::string_view name, const char* problem) {
    std::fprintf(stderr, "register group %.*s, field %.*s: %s\n", static_cast<int>(group.name.size()),
                 group.name.data(), static_cast<int>(name.size()), name.data(), problem);
    // abort ends the process at once, so a bad table entry is caught at first use and never yields
    // a wrong address.
    std::abort();
}

const driver::FieldSpec& requireField(const driver::RegisterGroup& group, std::string_view name) {
    const driver::FieldSpec* field = group.findField(name);
    if (!field) tableError(group, name, "no such field");
    return *field;
}

// The group's own entry for a named field constant (the two PID blocks share one table; the
// signal group holds system block B's fields at other words).
const driver::FieldSpec& requireField(const driver::RegisterGroup& group, const driver::FieldSpec& field) {
    const driver::FieldSpec& own = requireField(group, field.name);
    // Word and kind must both agree; a constant from another group's table with the same name but
    // another offset is refused.
    if (own.word != field.word || own.kind != field.kind) tableError(group, field.name, "not this group's field");
    return own;
}
}  // namespace

std::uint16_t fieldRegister(const driver::RegisterGroup& group, const driver::FieldSpec& field) {
    return static_cast<std::uint16_t>(group.start + requireField(group, field).word);
}

std::uint16_t fieldRegister(const driver::RegisterGroup& group, std::string_view field) {
    return static_cast<std::uint16_t>(group.start + requireField(group, field).word);
}

RegisterImage::RegisterImage() : m_words(kAddressSpace, 0), m_access(kAddressSpace, Access::None) {}

void RegisterImage::setAccess(std::uint16_t start, unsigned count, Access access) {
    // Computed in size_t and stopped at the end of the address space, so a range is cut rather
    // than wrapped: start 0xFFFE with count 4 marks only 0xFFFE and 0xFFFF; count 0 marks nothing.
    for (std::size_t address = start; address < std::size_t{start} + count && address < kAddressSpace; ++address)
        m_access[address] = access;
}

bool RegisterImage::allHave(std::uint16_t start, unsigned count, bool forWriting) const {
    // In size_t the end cannot wrap: start 0xFFFF with count 2 ends at 0x10001, beyond 0x10000, so
    // the check fails. Count 0 passes and returns true.
    if (std::size_t{start} + count > kAddressSpace) return false;
    for (std::size_t address = start; address < std::size_t{start} + count; ++address) {
        const Access access = m_access[address];
        if (access == Access::None || (forWriting && access != Access::ReadWrite)) return false;
    }
    return true;
}

bool RegisterImage::readable(std::uint16_t start, unsigned count) const {
    return allHave(start, count, false);
}

bool RegisterImage::writable(std::uint16_t start, unsigned count) const {
    return allHave(start, count, true);
}

std::uint32_t RegisterImage::pair(std::uint16_t address) const {
    // The high half comes from the lower address: words 0x1234 and 0x5678 give 0x12345678. The
    // cast wraps address + 1, so a pair at 0xFFFF takes its low half from address 0.
    return std::uint32_t{m_words[address]} << 16 | m_words[static_cast<std::uint16_t>(address + 1)];
}

void RegisterImage::setPair(std::uint16_t address, std::uint32_t value) {
    m_words[address] = static_cast<std::uint16_t>(value >> 16);
    m_words[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint16_t>(value);
}

std::uint16_t RegisterImage::field(const driver::RegisterGroup& group, const driver::FieldSpec& field) const {
    return word(fieldRegister(group, field));
}

void RegisterImage::setField(const driver::RegisterGroup& group, const driver::FieldSpec& field, std::uint16_t value) {
    setWord(fieldRegister(group, field), value);
}

std::uint32_t RegisterImage::pairField(const driver::RegisterGroup& group, const driver::FieldSpec& field) const {
    return pair(fieldRegister(group, field));
}

void RegisterImage::setPairField(const driver::RegisterGroup& group, const driver::FieldSpec& field,
                                 std::uint32_t value) {
    setPair(fieldRegister(group, field), value);
}

float RegisterImage::floatField(const driver::RegisterGroup& group, const driver::FieldSpec& field) const {
    // The pair's 32 bits are read as an IEEE-754 float, e.g. 0x3FC00000 reads as 1.5.
    return std::bit_cast<float>(pairField(group, field));
}

void RegisterImage::setFloatField(const driver::RegisterGroup& group, const driver::FieldSpec& field, float value) {
    setPairField(group, field, std::bit_cast<std::uint32_t>(value));
}

void RegisterImage::setFieldValue(const driver::RegisterGroup& group, const driver::FieldSpec& field, double value) {
    switch (requireField(group, field).kind) {
    case driver::WordKind::U16:
    // lround rounds half away from zero and the cast keeps the low 16 bits, so -1 in an S16 field
    // stores 0xFFFF.
    case driver::WordKind::S16: setField(group, field, static_cast<std::uint16_t>(std::lround(value))); return;
    case driver::WordKind::U32:
    // The same for pairs: llround, then the low 32 bits, so -2 stores 0xFFFFFFFE.
    case driver::WordKind::S32: setPairField(group, field, static_cast<std::uint32_t>(std::llround(value))); return;
    case driver::WordKind::F32: setFloatField(group, field, static_cast<float>(value)); return;
    case driver::WordKind::Text: break;
    }
    tableError(group, field.name, "holds text, not a number");
}

void RegisterImage::setTextField(const driver::RegisterGroup& group, const driver::FieldSpec& field,
                                 std::string_view bytes) {
    const driver::FieldSpec& own = requireField(group, field);
    const auto first = static_cast<std::uint16_t>(group.start + own.word);
    for (unsigned i = 0; i < own.textWords; ++i) {
        const unsigned at = 2 * i;
        // Byte 2i goes to the high half and 2i+1 to the low half; missing bytes become 0, and
        // bytes past the field's words are dropped. "ABC" in a two-word field gives 0x4142 then
        // 0x4300.
        const auto high = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
        const auto low = at + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[at + 1]) : 0;
        setWord(static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>(high << 8 | low));
    }
}

std::uint16_t RegisterImage::field(const driver::RegisterGroup& group, std::string_view name) const {
    // The name is resolved here, and the FieldSpec overload resolves it again, which always
    // matches since the entry is the group's own.
    return field(group, requireField(group, name));
}

std::uint32_t RegisterImage::pairField(const driver::RegisterGroup& group, std::string_view name) const {
    return pairField(group, requireField(group, name));
}

void RegisterImage::setFieldValue(const driver::RegisterGroup& group, std::string_view name, double value) {
    setFieldValue(group, requireField(group, name), value);
}

}  // namespace sim
