#pragma once
// The simulated driver's holding registers: one word per Modbus address, and which addresses
// exist (are "in the map") and may be written. 32-bit values keep the driver's order: the high
// half at the lower register.
#include "driver/register_map.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

// The address of a field of a group of the register table (driver/register_fields.h), and of a
// field named from outside (a test, a command line). A field that is not the group's own is a
// programming error.
std::uint16_t fieldRegister(const driver::RegisterGroup& group, const driver::FieldSpec& field);
std::uint16_t fieldRegister(const driver::RegisterGroup& group, std::string_view field);

class RegisterImage {
public:
    enum class Access : std::uint8_t { None, ReadOnly, ReadWrite };

    RegisterImage();

    void setAccess(std::uint16_t start, unsigned count, Access access);
    // True when every register of start..start+count-1 exists (and, for writable(), may be
    // written); a range running past 0xFFFF does not.
    bool readable(std::uint16_t start, unsigned count) const;
    bool writable(std::uint16_t start, unsigned count) const;

    std::uint16_t word(std::uint16_t address) const { return m_words[address]; }
    void setWord(std::uint16_t address, std::uint16_t value) { m_words[address] = value; }
    std::uint32_t pair(std::uint16_t address) const;
    void setPair(std::uint16_t address, std::uint32_t value);

    // A field of a group as the register table gives it: one word, a 32-bit pair or a float.
    std::uint16_t field(const driver::RegisterGroup& group, const driver::FieldSpec& field) const;
    void setField(const driver::RegisterGroup& group, const driver::FieldSpec& field, std::uint16_t value);
    std::uint32_t pairField(const driver::RegisterGroup& group, const driver::FieldSpec& field) const;
    void setPairField(const driver::RegisterGroup& group, const driver::FieldSpec& field, std::uint32_t value);
    float floatField(const driver::RegisterGroup& group, const driver::FieldSpec& field) const;
    void setFloatField(const driver::RegisterGroup& group, const driver::FieldSpec& field, float value);
    // A numeric field in the form the register table gives it: one word, a 32-bit pair or a float.
    void setFieldValue(const driver::RegisterGroup& group, const driver::FieldSpec& field, double value);
    // Text bytes, two per register, the first in the high byte; cut or padded with zeros to the
    // field's length.
    void setTextField(const driver::RegisterGroup& group, const driver::FieldSpec& field, std::string_view bytes);

    // The same for a field named from outside.
    std::uint16_t field(const driver::RegisterGroup& group, std::string_view name) const;
    std::uint32_t pairField(const driver::RegisterGroup& group, std::string_view name) const;
    void setFieldValue(const driver::RegisterGroup& group, std::string_view name, double value);

private:
    bool allHave(std::uint16_t start, unsigned count, bool forWriting) const;

    std::vector<std::uint16_t> m_words;
    std::vector<Access> m_access;
};

}  // namespace sim
